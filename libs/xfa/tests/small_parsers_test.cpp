// The small rules applied to single values: content areas, column widths,
// SOM expressions as data paths, repeated data writes, choice items and
// pixel layouts.
#include <gtest/gtest.h>

#include "show.h"
#include "xfa/data.h"
#include "xfa/image.h"
#include "xfa/layout.h"
#include "xfa/parse.h"

namespace tavrel::xfa {
namespace {

using testing::Row;
using testing::show;

// The attributes are pasted in as XML and must bring their own quotes. The rows show the limits:
// the size is held between 1 and the page size, whatever the position. With x='1in' and w='1000'
// on a page 612 wide the result is x 72 and width 612. An unreadable width such as '10%' gives the
// page width, an unreadable position gives 0.
std::string area(std::string_view attrs, double width = 612, double height = 792) {
  // Capturing by reference is fine here because with_element calls the lambda before it returns.
  return testing::with_element("<contentArea " + std::string(attrs) + "/>",
                               [&](xml::Node n) { return show(parse::parse_content_area(n, width, height)); });
}

// An unreadable piece is dropped while a negative one becomes 0 and keeps its column. "10mm abc -5
// 2in" thus gives three widths, the first being 10 * 72 / 25.4 = 28.34645669291339.
std::string widths(std::string_view text) {
  std::string out;
  for (double w : parse::parse_column_widths(text)) out += (out.empty() ? "" : " ") + show(w);
  return out;
}

// The parentheses make blanks inside a name visible, as in "(b , 3)", where the blank before the
// bracket is kept though the outer ones are trimmed. Occurrences are held between 0 and 100000,
// but one that cannot be read gives 0: 999999 becomes 100000, while 18446744073709551616, too
// large for 64 bits, becomes 0.
std::string path(std::string_view som) {
  std::string out;
  for (const data::Step& s : data::som_to_path(som))
    out += (out.empty() ? "(" : " (") + s.name + ", " + std::to_string(s.occurrence) + ")";
  return out;
}

// All wants carry the same value, so only path and instance flag can matter to the outcome. The
// SOM text serves as a label that tells which want survived.
data::Want want(std::string som, std::string_view path, bool instance = false) {
  return data::Want{std::move(som), data::som_to_path(path), "v", instance};
}

// The labels are joined in the order of the result, so a row checks both which wants stay and
// where they stand.
std::string kept(std::vector<data::Want> wants) {
  std::string out;
  for (const data::Want& w : data::keep_last_wants(std::move(wants))) out += w.som;
  return out;
}

std::string choices(const std::vector<std::string>& items, const std::vector<std::string>& saved) {
  // Structured bindings give the stored value first and the shown text second; "(y, Yes)" stores y
  // and displays Yes.
  std::string out;
  for (const auto& [value, text] : layout::choice_items(items, saved))
    out += (out.empty() ? "(" : " (") + value + ", " + text + ")";
  return out;
}

std::string bytes(const std::vector<std::uint8_t>& b) {
  std::string out;
  // std::to_string promotes the byte to int and gives its decimal digits; appended directly it
  // would be added as a character.
  for (std::uint8_t v : b) out += (out.empty() ? "" : " ") + std::to_string(v);
  return out;
}

TEST(XfaSmallParsers, Table) {
  // Two whole RGBA pixels and one byte left over. The first pixel gives gray 10, its first channel
  // and not a mean of 10, 20 and 30. Alpha is dropped in both conversions: the second pixel keeps
  // its 40 although its alpha is 0.
  const std::vector<std::uint8_t> pixels = {10, 20, 30, 255, 40, 40, 40, 0, 7};
  const std::vector<Row> rows = {
      // Content areas on a 612 by 792 page.
      {"wider than the page", [] { return area("x='1in' y='2' w='1000'"); }, "72 2 612 792"},
      {"w 0.2 and h 0", [] { return area("w='0.2' h='0'"); }, "0 0 1 1"},
      {"no x and y, unreadable w", [] { return area("x='left' w='10%' h='5cm'"); }, "0 0 612 141.73228346456693"},
      {"negative position kept", [] { return area("x='-10' y='-1in' w='-5'"); }, "-10 -72 1 792"},
      {"a small page", [] { return area("w='50' h='50'", 20, 30); }, "0 0 20 30"},

      // Column widths: measurable pieces, negatives raised to 0.
      {"10mm abc -5 2in", [] { return widths("10mm abc -5 2in"); }, "28.34645669291339 0 144"},
      {"blanks of any kind",
       [] {
         // The literal is split because a \x escape takes in every hex digit that follows. Written
         // in one piece, the 3 would become part of the last escape.
         return widths(
             "\t1 \n 2pt\xE3\x80\x80"
             "3 ");
       },
       "1 2 3"},
      {"none", [] { return widths("  "); }, ""},
      {"at most 256",
       [] {
         // The widths run from 0 to 299, so each equals its index and a last value of 255 proves
         // that the first 256 were kept.
         std::string text;
         for (int i = 0; i < 300; ++i) text += std::to_string(i) + " ";
         const auto w = parse::parse_column_widths(text);
         return std::to_string(w.size()) + " last " + show(w.back());
       },
       "256 last 255"},

      // SOM expressions as data paths.
      {"unnamed steps skipped", [] { return path("form1[0].#subform[0].name[2]"); }, "(form1, 0) (name, 2)"},
      {"a $ step skipped", [] { return path("xfa[0].$record.a"); }, "(xfa, 0) (a, 0)"},
      {"several closing brackets", [] { return path("a[1]]]"); }, "(a, 1)"},
      {"clamped occurrence", [] { return path("a[999999]"); }, "(a, 100000)"},
      {"negative occurrence", [] { return path("a[-1]"); }, "(a, 0)"},
      {"unreadable occurrences", [] { return path("a[*].b[ 1].c[].d[+].e[+7].f[18446744073709551616].g[1]x"); },
       "(a, 0) (b, 0) (c, 0) (d, 0) (e, 7) (f, 0) (g, 0)"},
      {"blanks and empty pieces", [] { return path(" a . .. b [3]"); }, "(a, 0) (b , 3)"},

      // Repeated data writes.
      {"the last of each path",
       [] {
         // A and C share the path p, so C replaces A. The result is "BC" and not "CB": the
         // survivor stands at its own place, not at that of the want it replaces.
         return kept({want("A", "p"), want("B", "q"), want("C", "p")});
       },
       "BC"},
      {"the instance flag keeps them apart",
       [] {
         // "p" and "p[0]" are the same path, (p, 0). C replaces A because both have the flag, B
         // stays because it lacks it, and D stays because its occurrence is 1.
         return kept({want("A", "p", true), want("B", "p"), want("C", "p[0]", true), want("D", "p[1]")});
       },
       "BCD"},

      // Choice items.
      {"saved values for the first items",
       [] {
         // Items and saved values are paired by index. "Maybe" has no saved value, so its text
         // serves as its value.
         return choices({"Yes", "No", "Maybe"}, {"y", "n"});
       },
       "(y, Yes) (n, No) (Maybe, Maybe)"},
      {"more saved values than items",
       [] {
         return choices({"Yes"}, {"y", "n"});
       },
       "(y, Yes)"},

      // Pixel layouts of RGBA pixels (a last partial pixel ignored).
      {"gray", [&] { return bytes(image::gray_samples(pixels)); }, "10 40"},
      {"colour", [&] { return bytes(image::rgb_samples(pixels)); }, "10 20 30 40 40 40"},
  };
  testing::check_rows(rows);
}

}  // namespace
}  // namespace tavrel::xfa
