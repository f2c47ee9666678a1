// One content-stream line of operands and operators, every number through
// annot::n: OneLine()({x, y}, "m")({x1, y1}, "l S").done() gives
// "x y m x1 y1 l S" and a line feed; with the placed text and the font
// resources that appearances share.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "annot/dict.h"
#include "cos/object.h"
#include "fonts/written.h"

namespace tavrel::annot {

class OneLine {
 public:
  OneLine& operator()(std::initializer_list<double> numbers, std::string_view op) {
    for (const double v : numbers) {
      if (!out_.empty()) out_ += ' ';
      out_ += n(v);
    }
    if (!out_.empty()) out_ += ' ';
    out_ += op;
    return *this;
  }
  std::string done() const { return out_ + '\n'; }

 private:
  std::string out_;
};

// A single operator with its operands: "1 0 0 rg".
inline std::string line(std::initializer_list<double> numbers, std::string_view op) {
  return OneLine()(numbers, op).done();
}

// "1 0 0 1 x y Tm (text) Tj": the text in WinAnsiEncoding, placed at (x, y).
inline std::string placed(double x, double y, std::string_view text) {
  return OneLine()({1, 0, 0, 1, x, y}, "Tm " + fonts::literal(fonts::win_ansi(text)) + " Tj").done();
}

// A standard Type 1 font in WinAnsiEncoding, as appearance resources name it.
inline cos::Dict standard_font(std::string_view base) {
  return cos::Dict{{"Type", cos::Object::name("Font")},
                   {"Subtype", cos::Object::name("Type1")},
                   {"BaseFont", cos::Object::name(base)},
                   {"Encoding", cos::Object::name("WinAnsiEncoding")}};
}

}  // namespace tavrel::annot
