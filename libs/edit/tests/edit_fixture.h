// Documents the text tests build from PDF syntax: pages whose content the
// test writes, over a few fonts with known widths.
#pragma once

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "cos/document.h"
#include "syntax.h"
#include "visual_order.h"

namespace tavrel::edit::testing {

using cos::testing::parse;

// The page resources' fonts:
//  F1  a simple font, every glyph half an em wide, WinAnsi encoding;
//  F2  a composite font with two-byte codes (Identity-H), every glyph half
//      an em wide, each code mapped to the character of the same number;
//  F3  a simple font whose code 65 (A) names a glyph without a character;
//  FB  Times-Bold without widths.
class TestDoc {
 public:
  TestDoc() {
    std::string widths;
    for (int i = 32; i <= 126; ++i) widths += "500 ";
    const std::string simple = "/Type /Font /Subtype /Type1 /FirstChar 32 /LastChar 126 /Widths [" + widths + "]";
    obj(10, "<< " + simple + " /BaseFont /Plain /Encoding /WinAnsiEncoding >>");
    doc.set(14, 0,
            stream_object("/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <0000> "
                          "<FFFF> endcodespacerange 1 beginbfrange <0000> <FFFF> <0000> endbfrange endcmap end end",
                          ""));
    obj(11,
        "<< /Type /Font /Subtype /Type0 /BaseFont /Wide /Encoding /Identity-H /DescendantFonts [<< /Type /Font "
        "/Subtype /CIDFontType2 /BaseFont /Wide /DW 500 >>] /ToUnicode 14 0 R >>");
    obj(12, "<< " + simple + " /BaseFont /Odd /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /g1] >> >>");
    obj(13, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>");
  }

  void obj(std::uint32_t num, std::string_view text) { doc.set(num, 0, parse(text)); }

  // A new stream object with the given bytes and dictionary entries.
  std::uint32_t stream(std::string_view bytes, std::string_view entries = "") {
    return doc.add(stream_object(bytes, entries));
  }
  // A Form XObject under a number of the test's choosing (above 14).
  void form(std::uint32_t num, std::string_view bytes, std::string_view entries = "") {
    doc.set(num, 0, stream_object(bytes, "/Type /XObject /Subtype /Form /BBox [0 0 612 792] " + std::string(entries)));
  }

  // Appends a page drawing the streams in turn; `resources` adds entries to
  // its /Resources (an /XObject dictionary, say), `more_fonts` to its /Font.
  void page(const std::vector<std::string>& contents, std::string_view resources = "",
            std::string_view more_fonts = "") {
    std::string refs;
    for (const std::string& c : contents) refs += std::to_string(stream(c)) + " 0 R ";
    const std::uint32_t num = doc.add(parse("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Contents [" + refs +
                                            "] /Resources << /Font << /F1 10 0 R /F2 11 0 R /F3 12 0 R /FB 13 0 R " +
                                            std::string(more_fonts) + " >> " + std::string(resources) + " >> >>"));
    kids_ += std::to_string(num) + " 0 R ";
    ++count_;
    obj(1, "<< /Type /Pages /Kids [" + kids_ + "] /Count " + std::to_string(count_) + " >>");
  }
  void page(std::string_view content, std::string_view resources = "", std::string_view more_fonts = "") {
    page(std::vector<std::string>{std::string(content)}, resources, more_fonts);
  }

  // The page resources' /Font dictionary.
  cos::Dict fonts() const { return *parse("<< /F1 10 0 R /F2 11 0 R /F3 12 0 R /FB 13 0 R >>").as_dict(); }

  cos::Document doc = cos::Document::new_empty();

 private:
  static cos::Object stream_object(std::string_view bytes, std::string_view entries) {
    const cos::Object dict = parse("<< " + std::string(entries) + " >>");
    return cos::Object(cos::Stream::from_raw(*dict.as_dict(), cos::Buffer(bytes.begin(), bytes.end())));
  }

  std::string kids_;
  int count_ = 0;
};

// How a right-to-left line is set.
enum class RightToLeft : std::uint8_t {
  GlyphPerObject,  // glyph by glyph in logical order, a text object each
  OneObject,       // the same in one text object
  WordPerObject,   // a word, a number or a mark per string, each drawing
                   // its glyphs from the left, the strings in logical order
};

// A right-to-left line (logical order) in F2 at size 10 as a word processor
// sets it, spaces included, each glyph at its place on the line ending at
// x 300, the digits' runs left to right.
inline std::string right_to_left_line(const std::u32string& logical, RightToLeft form, double y = 700) {
  const std::vector<std::size_t> order = cos::testing::seen_from_left(logical);
  const auto digit = [&](std::size_t i) { return logical[i] >= U'0' && logical[i] <= U'9'; };
  std::vector<double> x(logical.size());
  for (std::size_t v = 0; v < order.size(); ++v) x[order[v]] = 300 - 5.0 * static_cast<double>(order.size() - v);
  // The strings in logical order, each its characters' indexes.
  std::vector<std::vector<std::size_t>> strings;
  const auto letter = [&](std::size_t i) { return logical[i] >= 0x590 && logical[i] <= 0x5FF; };
  for (std::size_t i = 0; i < logical.size(); ++i) {
    const bool joins = form == RightToLeft::WordPerObject && !strings.empty() &&
                       ((letter(i) && letter(i - 1)) || (digit(i) && digit(i - 1)));
    if (joins) {
      strings.back().push_back(i);
    } else {
      strings.push_back({i});
    }
  }
  const bool one_object = form == RightToLeft::OneObject;
  std::string content = one_object ? "BT /F2 10 Tf\n" : "";
  for (std::vector<std::size_t>& string : strings) {
    std::sort(string.begin(), string.end(), [&](std::size_t a, std::size_t b) { return x[a] < x[b]; });
    std::string codes;
    for (const std::size_t i : string) codes += fmt::format("{:04X}", static_cast<std::uint32_t>(logical[i]));
    content += fmt::format("{}1 0 0 1 {} {} Tm <{}> Tj{}\n", one_object ? "" : "BT /F2 10 Tf ", x[string.front()], y,
                           codes, one_object ? "" : " ET");
  }
  return one_object ? content + "ET\n" : content;
}

}  // namespace tavrel::edit::testing
