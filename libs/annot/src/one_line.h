// One content-stream line of operands and operators, every number through
// annot::n: OneLine()({x, y}, "m")({x1, y1}, "l S").done() gives
// "x y m x1 y1 l S" and a line feed.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "annot/dict.h"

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

}  // namespace tavrel::annot
