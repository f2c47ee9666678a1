// The RTF and HTML writers over small pages: pictures only, colours and
// their table, bold headings and cells, spans and RTF cell edges, escaping
// of both, image types, the title; and xmllint's reading of the pages.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "office/writers.h"
#include "office_fixtures.h"
#include "office_readers.h"

namespace tavrel::office {
namespace {

using testing::block;
using testing::grid;

// A result with colours starts with these bytes too, so the colour table has to come after the
// font table.
constexpr std::string_view kRtfHeader = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\n";
// Contains the title T and the whole style sheet, byte for byte, so it matches only pages written
// with html(..., "T").
constexpr std::string_view kHead =
    "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>T</title>\n<style>body{max-width:46em;margin:"
    "2em auto;font-family:sans-serif;line-height:1.45}img{max-width:100%}hr{border:0;border-top:1px solid "
    "#ccc;margin:2em 0}table{border-collapse:collapse;margin:1em 0}td,th{border:1px solid #999;padding:2px "
    "6px;vertical-align:top}</style>\n</head>\n<body>\n";

Page page(std::vector<Block> blocks, std::vector<Image> images = {}) {
  Page p;
  p.blocks = std::move(blocks);
  p.images = std::move(images);
  return p;
}

Block colored(std::string text, double top, Rgb color) {
  Block b = block(std::move(text), 50, top, 500);
  b.color = color;
  return b;
}

// Fragments that must occur in each output and fragments that must not. An empty list checks
// nothing for that writer.
struct Case {
  const char* name;
  std::vector<Page> pages;
  std::vector<std::string> rtf_has, rtf_lacks, html_has, html_lacks;
};

TEST(TextWriters, Cases) {
  // At size 20 against 300 letters of size 10 this becomes an h1. RTF counts font sizes in half
  // points, hence \fs40 here and \fs20 for the body.
  Block bold_heading = block("Big", 50, 760, 300, 20, true);
  std::vector<Block> bold_cells = grid(3, {100, 200, 300});
  // grid() goes row by row, so index 0 is r0c0 and index 1 is r0c1.
  bold_cells[0].bold = true;
  bold_cells[1].italic = true;
  // "Wide" runs from 100 to 250 and so covers the columns at 100 and 200. RTF gives right cell
  // edges in twips, 20 to the point: the merged cell ends where the third column starts, 300 * 20
  // = 6000, and the plain rows end their cells at 200 * 20 = 4000, 6000 and 364 * 20 = 7280.
  std::vector<Block> spanned = {block("Wide", 100, 730, 250)};
  for (const Block& b : grid(2, {100, 200, 300})) spanned.push_back(b);
  Block italic = block("lean", 50, 600, 300);
  italic.italic = true;
  // In the colour case the RTF table opens with an empty entry, so red is number 1 and green
  // number 2. The second red paragraph reuses number 1, which is why three coloured paragraphs
  // give no \cf3. A channel of 0.5 is 127.5 of 255 and rounds to 128, hex 80.
  const std::vector<Case> cases = {
      {"black writes no colour",
       {page({block("plain", 50, 700, 300)})},
       {"{\\pard\\fs20 plain\\par}\n"},
       {"colortbl", "\\cf"},
       {"<p>plain</p>\n"},
       {"style=\"color"}},
      {"one red shared by two paragraphs is colour 1",
       {page({colored("one", 700, {1, 0, 0}), colored("two", 650, {1, 0, 0}), colored("three", 600, {0, 0.5, 0})})},
       {"{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\n", "{\\pard\\fs20\\cf1 one\\par}",
        "{\\pard\\fs20\\cf1 two\\par}", "{\\pard\\fs20\\cf2 three\\par}"},
       {"\\cf3"},
       {"<p style=\"color:#FF0000\">one</p>\n", "<p style=\"color:#008000\">three</p>\n"},
       {}},
      {"a bold heading has no strong, a bold cell has",
       {page(std::vector<Block>{bold_heading, block(std::string(300, 'x'), 50, 100, 500)}), page(bold_cells)},
       {"{\\pard\\fs40\\b Big\\par}", "{\\intbl\\fs20\\b r0c0}\\cell{\\intbl\\fs20\\i r0c1}\\cell"},
       {},
       {"<h1>Big</h1>\n", "<hr>\n", "<tr><td><strong>r0c0</strong></td><td><em>r0c1</em></td><td>r0c2</td></tr>\n"},
       {"<h1><strong>"}},
      {"a cell over two columns",
       {page(spanned)},
       // Columns at 100, 200, 300 and x1 at 360 + 4: the cell ends at the second column.
       {"\\trowd\\trgaph108\\cellx6000{\\intbl\\fs20 Wide}\\cell\\row\n",
        "\\trowd\\trgaph108\\cellx4000\\cellx6000\\cellx7280{"},
       {},
       {"<table>\n<tr><td colspan=\"2\">Wide</td></tr>\n<tr><td>r0c0</td>"},
       {}},
      {"italic paragraphs", {page({italic})}, {"{\\pard\\fs20\\i lean\\par}"}, {}, {"<p><em>lean</em></p>"}, {}},
      {"escaping",
       {page({block("a{b}c\\d <&> \xC3\xA9 \xF0\x9F\x98\x80", 50, 700, 300)})},
       {"a\\{b\\}c\\\\d <&> \\u233? \\u-10179?\\u-8704?"},
       {},
       {"<p>a{b}c\\d &lt;&amp;&gt; \xC3\xA9 \xF0\x9F\x98\x80</p>"},
       {}},
      {"a JPEG picture is image/jpeg, anything else image/png",
       {page({}, {testing::image(0, 500, 10, 600, "jpg"), testing::image(0, 400, 10, 450, "gif")})},
       {},
       {},
       {"<p><img alt=\"\" src=\"data:image/jpeg;base64,AQID\"></p>\n<p><img alt=\"\" "
        "src=\"data:image/png;base64,AQID\"></p>\n"},
       {}},
  };
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tavrel-office-writers";
  std::filesystem::create_directories(dir);
  for (const Case& c : cases) {
    const std::string r = rtf(c.pages);
    const std::string h = html(c.pages, "T");
    EXPECT_TRUE(r.starts_with(kRtfHeader) && r.ends_with("}")) << c.name;
    EXPECT_TRUE(h.starts_with(kHead) && h.ends_with("</body>\n</html>\n")) << c.name;
    for (const auto& s : c.rtf_has) EXPECT_NE(r.find(s), std::string::npos) << c.name << ": " << s << "\n" << r;
    for (const auto& s : c.rtf_lacks) EXPECT_EQ(r.find(s), std::string::npos) << c.name << ": " << s;
    for (const auto& s : c.html_has) EXPECT_NE(h.find(s), std::string::npos) << c.name << ": " << s << "\n" << h;
    for (const auto& s : c.html_lacks) EXPECT_EQ(h.find(s), std::string::npos) << c.name << ": " << s;
    const auto file = dir / "page.html";
    // The stream is closed when this call returns, so xmllint reads a complete file. The next case
    // overwrites it.
    testing::write_file(file, h);
    // html_faults() also returns what xmllint prints when it exits with 0, so a mere warning fails
    // the case.
    EXPECT_EQ(testing::html_faults(file), "") << c.name;
  }
  std::filesystem::remove_all(dir);
}

TEST(TextWriters, PicturesOnly) {
  const std::vector<Page> pages = {page({}, {testing::image(0, 0, 5, 5)}), page({}, {testing::image(0, 0, 5, 5)})};
  // The RTF carries no trace of the pictures, just the break between the two pages. The HTML
  // embeds them: AQID is the base64 form of the fixture's bytes 1, 2, 3.
  EXPECT_EQ(rtf(pages), std::string(kRtfHeader) + "\\page\n}");
  EXPECT_EQ(html(pages, "T"), std::string(kHead) +
                                  "<p><img alt=\"\" src=\"data:image/png;base64,AQID\"></p>\n<hr>\n<p><img alt=\"\" "
                                  "src=\"data:image/png;base64,AQID\"></p>\n</body>\n</html>\n");
  EXPECT_NE(html({}, "a<b").find("<title>a&lt;b</title>"), std::string::npos);
}

// Coordinates, sizes and colours that are not finite, huge or negative, in
// columns or not: every writer still gives a whole file.
TEST(TextWriters, NumbersThatAreNotFiniteOrHuge) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  const std::vector<double> values = {nan, -nan, inf, -inf, 1e300, -1e300, 0, -0.0, 4, 100};
  Page p;
  p.width = nan;
  p.height = inf;
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (std::size_t j = 0; j < values.size(); ++j) {
      // The indices wrap round the ten values, so position, right edge and size meet in shifting
      // combinations, finite beside not finite.
      Block b = block("x" + std::to_string(i * 100 + j), values[i], values[j], values[(i + j) % values.size()],
                      values[(i * 3 + j) % values.size()]);
      b.color = {values[j], values[i], 0.5};
      p.blocks.push_back(b);
      // These line up at the left edges 0, 100 and 200 in rows 20 apart, so the right edge of
      // 1e300 also reaches paragraphs that stand in regular columns.
      p.blocks.push_back(block("g", 100.0 * static_cast<double>(i % 3), 700 - 20.0 * static_cast<double>(j), 1e300));
    }
    p.images.push_back(testing::image(values[i], values[(i + 1) % values.size()], values[(i + 2) % values.size()], 0));
  }
  const std::vector<Page> pages = {p};
  const auto made = docx(pages, "t");
  // Has to stop the test on failure, since the next line dereferences the result.
  ASSERT_TRUE(made);
  // Six parts plus one for each of the ten pictures, although their bytes are the same.
  EXPECT_EQ(testing::read_zip(*made).size(), 6 + values.size());
  EXPECT_TRUE(rtf(pages).ends_with("}"));
  EXPECT_TRUE(html(pages, "t").ends_with("</html>\n"));
}

TEST(TextWriters, RtfText) {
  EXPECT_EQ(rtf_text("a{b}c\\d"), "a\\{b\\}c\\\\d");
  EXPECT_EQ(rtf_text("\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBD"), "\\u233?\\u8364?\\u-3?");
  // U+1F600 does not fit 16 bits and goes out as the surrogates D83D and DE00: 55357 - 65536 =
  // -10179 and 56832 - 65536 = -8704.
  EXPECT_EQ(rtf_text("\xF0\x9F\x98\x80"), "\\u-10179?\\u-8704?");
  // Tab, line feed and carriage return pass through unchanged; form feed, 0x7F and U+FFFF are
  // dropped.
  EXPECT_EQ(rtf_text("t\tn\nr\rf\x0c\x7f\xEF\xBF\xBF"), "t\tn\nr\rf");
}

}  // namespace
}  // namespace tavrel::office
