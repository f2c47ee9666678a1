// Moving paragraphs of a page's own text by a rise and a sideways TJ around
// each show, every other byte of the content kept.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "edit/text/lines.h"
#include "edit/text/rewrite.h"
#include "edit_fixture.h"

namespace tavrel::edit::text {
namespace {

using testing::TestDoc;

std::string stream_text(const cos::Document& doc, std::size_t index = 0) {
  const model::Page p = page_dict(doc, 0).value();
  const std::vector<ContentStream> streams = content_streams(doc, p.dict);
  return std::string(streams.at(index).bytes.begin(), streams.at(index).bytes.end());
}

std::string moved(std::string_view content, double dx, double dy, std::vector<std::size_t> blocks = {0}) {
  TestDoc t;
  t.page(content);
  const auto result = translate_blocks(t.doc, 0, blocks, dx, dy);
  if (!result) return "error: " + result.error().display();
  return stream_text(t.doc);
}

TEST(TranslateBlocks, WrapsEachShowAndKeepsTheRest) {
  const struct {
    std::string content;
    double dx, dy;
    std::string want;
  } cases[] = {
      {"BT /F1 12 Tf 72 700 Td (Total) Tj ET", 0, 10, "BT /F1 12 Tf 72 700 Td 10 Ts\n(Total) Tj\n0 Ts\n ET"},
      {"BT /F1 12 Tf 72 700 Td (Total) Tj ET", 6, 0, "BT /F1 12 Tf 72 700 Td [-500] TJ\n(Total) Tj\n[500] TJ\n ET"},
      // Nothing to shift: the show in the writer's own form.
      {"BT /F1 12 Tf 72 700 Td [(To)-20(tal)]TJ ET", 0, 0, "BT /F1 12 Tf 72 700 Td [(To) -20 (tal)] TJ\n ET"},
      // A show right after an operator gets a line feed first.
      {"BT /F1 12 Tf 72 700 Td(Total)Tj ET", 0, 10, "BT /F1 12 Tf 72 700 Td\n10 Ts\n(Total) Tj\n0 Ts\n ET"},
      // The rise the text already had comes back after it.
      {"BT /F1 12 Tf 3 Ts 72 700 Td (Total) Tj ET", 0, 2, "BT /F1 12 Tf 3 Ts 72 700 Td 5 Ts\n(Total) Tj\n3 Ts\n ET"},
      // Turned by 90 degrees, a move to the right is a change of rise.
      {"BT /F1 12 Tf 0 1 -1 0 300 300 Tm (Up) Tj ET", 10, 0,
       "BT /F1 12 Tf 0 1 -1 0 300 300 Tm -10 Ts\n(Up) Tj\n0 Ts\n ET"},
      // Half the size and a horizontal scale of 50: four times the shift.
      {"BT /F1 6 Tf 50 Tz 72 700 Td (Total) Tj ET", 3, 0,
       "BT /F1 6 Tf 50 Tz 72 700 Td [-1000] TJ\n(Total) Tj\n[1000] TJ\n ET"},
      // Invisible text moves; a clip does not.
      {"BT 3 Tr /F1 12 Tf 72 700 Td (Total) Tj ET", 0, 10, "BT 3 Tr /F1 12 Tf 72 700 Td 10 Ts\n(Total) Tj\n0 Ts\n ET"},
      {"BT 7 Tr /F1 12 Tf 72 700 Td (Total) Tj ET", 0, 10,
       "error: text used as a clipping path cannot be moved in a group"},
      {"BT /F1 12 Tf 0 0 0 0 72 700 Tm (Total) Tj ET", 0, 10, "error: a selected paragraph has no area"},
      {"BT /F1 12 Tf 72 700 Td (Total) Tj ET", 1e300, 0, "error: the paragraph move is too large"},
      {"BT /Nope 12 Tf 72 700 Td (Total) Tj ET", 0, 10, "error: a selected paragraph has no font"},
      // A number beyond the range of a double is read as the largest real,
      // which is written back as the largest single-precision one (it was
      // once read as infinite and the move refused).
      {"BT /F1 12 Tf 72 700 Td [(To) 7e700 (tal)] TJ ET", 0, 10,
       "BT /F1 12 Tf 72 700 Td 10 Ts\n[(To) 340282346638528859811704183484516925440.0 (tal)] TJ\n0 Ts\n ET"},
      {"BT /F1 12 Tf 14 TL 72 700 Td 2 7e700 (Total) \" ET", 0, 10,
       "BT /F1 12 Tf 14 TL 72 700 Td 2 Tw\n340282346638528859811704183484516925440.0 Tc\nT*\n10 Ts\n(Total) Tj\n0 Ts\n "
       "ET"},
  };
  for (const auto& c : cases) EXPECT_EQ(moved(c.content, c.dx, c.dy), c.want) << c.content;
}

TEST(TranslateBlocks, QuotesAreSplitAndKeepTheirSpacing) {
  const std::string got = moved("BT /F1 12 Tf 14 TL 72 700 Td (a) Tj (b) ' 2 1 (c) \" ET", 0, 10);
  EXPECT_EQ(got,
            "BT /F1 12 Tf 14 TL 72 700 Td 10 Ts\n(a) Tj\n0 Ts\n T*\n10 Ts\n(b) Tj\n0 Ts\n 2 Tw\n1 Tc\nT*\n10 Ts\n(c) "
            "Tj\n0 Ts\n ET");
  // The lines after the move are where they were, 10 points up.
  TestDoc before;
  before.page("BT /F1 12 Tf 14 TL 72 700 Td (a) Tj (b) ' 2 1 (c) \" ET");
  TestDoc after;
  after.page(got);
  const auto was = text_lines(before.doc, 0).value();
  const auto now = text_lines(after.doc, 0).value();
  ASSERT_EQ(was.size(), 3u);
  ASSERT_EQ(now.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(now[i].origin.x, was[i].origin.x, 1e-9) << i;
    EXPECT_NEAR(now[i].bbox.y0, was[i].bbox.y0 + 10, 1e-9) << i;
    EXPECT_EQ(now[i].state.word_spacing, was[i].state.word_spacing) << i;
    EXPECT_EQ(now[i].state.char_spacing, was[i].state.char_spacing) << i;
  }
  EXPECT_EQ(moved("BT /F1 12 Tf 14 TL 72 700 Td (a) Tj 2 (c) \" ET", 0, 10),
            "error: a text operation has invalid spacing");
}

TEST(TranslateBlocks, MovesEachParagraphOnceAndOnlyItsStreams) {
  TestDoc t;
  t.page(std::vector<std::string>{"BT /F1 12 Tf 72 700 Td (Stay) Tj ET", "BT /F1 12 Tf 72 400 Td (Go) Tj ET"});
  const model::Page before = page_dict(t.doc, 0).value();
  const cos::Object first = before.dict.get("Contents")->as_array()->at(0);
  const std::vector<std::size_t> twice{1, 1};
  ASSERT_TRUE(translate_blocks(t.doc, 0, twice, 0, 10));
  const model::Page after = page_dict(t.doc, 0).value();
  const cos::Array& contents = *after.dict.get("Contents")->as_array();
  ASSERT_EQ(contents.size(), 2u);
  EXPECT_EQ(contents[0], first);
  EXPECT_NE(contents[1], before.dict.get("Contents")->as_array()->at(1));
  EXPECT_EQ(stream_text(t.doc, 1), "BT /F1 12 Tf 72 400 Td 10 Ts\n(Go) Tj\n0 Ts\n ET");

  // Nothing selected: nothing read, even past the last page.
  EXPECT_TRUE(translate_blocks(t.doc, 9, {}, 1, 1));
  EXPECT_EQ(translate_blocks(t.doc, 0, std::vector<std::size_t>{2}, 1, 1).error().display(),
            "a selected paragraph no longer exists");
  EXPECT_EQ(translate_blocks(t.doc, 3, std::vector<std::size_t>{0}, 1, 1).error(), EditError::page_missing(3));
}

// A composite font over the fixture's two-byte codes with this encoding.
std::string wide_font(std::string_view encoding) {
  return "/FW << /Type /Font /Subtype /Type0 /BaseFont /Wide /Encoding " + std::string(encoding) +
         " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Wide /DW 500 >>] /ToUnicode 14 0 R >>";
}

TEST(TranslateBlocks, VerticalTextIsRefused) {
  const auto cmap = [](TestDoc& t, std::uint32_t num, std::string_view entries, std::string_view program) {
    t.doc.set(num, 0,
              cos::Object(cos::Stream::from_raw(*cos::testing::parse("<< " + std::string(entries) + " >>").as_dict(),
                                                cos::Buffer(program.begin(), program.end()))));
  };
  const struct {
    std::string encoding;
    std::string want;
  } cases[] = {
      {"/Identity-H", "moved"},
      {"/Identity-V", "vertical text cannot be moved in a group"},
      {"40 0 R", "vertical text cannot be moved in a group"},  // /WMode 1 in the dictionary
      {"41 0 R", "vertical text cannot be moved in a group"},  // in the program
      {"42 0 R", "vertical text cannot be moved in a group"},  // through /UseCMap
      {"43 0 R", "moved"},                                     // /WMode 0, nothing used
      {"44 0 R", "the text encoding is cyclic"},
      {"46 0 R", "the text writing mode is invalid"},
      {"[/Identity-H]", "the text encoding is invalid"},
  };
  for (const auto& c : cases) {
    TestDoc t;
    cmap(t, 40, "/WMode 1", "");
    cmap(t, 41, "", "/WMode 1 def");
    cmap(t, 42, "/UseCMap /Identity-V", "");
    cmap(t, 43, "/WMode 0", "");
    cmap(t, 44, "/UseCMap 45 0 R", "");
    cmap(t, 45, "/UseCMap 44 0 R", "");
    cmap(t, 46, "/WMode 2", "");
    t.page("BT /FW 12 Tf 72 700 Td <00410042> Tj ET", "", wide_font(c.encoding));
    const auto result = translate_blocks(t.doc, 0, std::vector<std::size_t>{0}, 0, 10);
    EXPECT_EQ(result ? std::string("moved") : result.error().display(), c.want) << c.encoding;
  }
}

}  // namespace
}  // namespace tavrel::edit::text
