// Rewriting a paragraph of a page's own text: rewrapped, aligned, justified,
// restyled, moved or widened in one block of operations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cos/writer.h"
#include "edit/text/rewrite.h"
#include "edit/text/type3.h"
#include "edit_fixture.h"

namespace tavrel::edit::text {
namespace {

using cos::testing::snapshot;
using testing::TestDoc;

std::string content_of(const cos::Document& doc, std::size_t page = 0) {
  const model::Page p = page_dict(doc, page).value();
  std::string out;
  for (const ContentStream& s : content_streams(doc, p.dict)) out.append(s.bytes.begin(), s.bytes.end());
  return out;
}

std::vector<const fonts::QuarnFont*> faces() { return fonts::quarn::document_faces(); }

// The content after rewriting paragraph `block` of a page drawing `content`.
std::string rewritten(std::string_view content, const std::optional<std::string>& text, const BlockStyle& style,
                      std::size_t block = 0, Notice* notice = nullptr) {
  TestDoc fixture;
  fixture.page(content);
  auto result = rewrite_block_with_limit(fixture.doc, 0, block, text, style, faces());
  EXPECT_TRUE(result) << content << ": " << result.error().display();
  if (result && notice) *notice = *result;
  return content_of(fixture.doc);
}

// The written state after BT in the paragraph's own font F1 at `size`.
std::string state(std::string_view size = "10", std::string_view scale = "100") {
  return "/F1 " + std::string(size) + " Tf\n0 Tc\n0 Tw\n" + std::string(scale) + " Tz\n0 TL\n0 Ts\n";
}
// What restores the state at the text object's BT (no font yet).
const std::string kRestore = "0 Tc\n0 Tw\n100 Tz\n0 TL\n0 Ts\n";

TEST(RewriteBlock, OwnTextInOwnFont) {
  const std::string tail = "BT /F1 10 Tf 72 700 Td  ET";
  const struct {
    std::optional<std::string> text;
    std::string_view shown;
  } cases[] = {
      {std::nullopt, "(ab cd) Tj\n"},
      {"a  b\nc", "(a b c) Tj\n"},
      {" \t\n", "() Tj\n"},
  };
  for (const auto& c : cases) {
    Notice notice = "unset";
    EXPECT_EQ(rewritten("BT /F1 10 Tf 72 700 Td (ab cd) Tj ET", c.text, {}, 0, &notice),
              "q\nBT\n" + state() + "1 0 0 1 72 700 Tm\n" + std::string(c.shown) + "ET\nQ\n" + kRestore + tail);
    EXPECT_EQ(notice, std::nullopt);
  }
}

TEST(RewriteBlock, AlignJustifyAndSpacing) {
  // F1 glyphs are half an em: 5 points at size 10.
  const std::string para = "BT /F1 10 Tf 72 700 Td (x) Tj ET";
  BlockStyle justify;
  justify.align = Align::Justify;
  justify.width = 50;
  EXPECT_EQ(rewritten(para, "aaaa bbbb cccc dddd ee", justify),
            "q\nBT\n" + state() +
                "1 0 0 1 72 700 Tm\n5 Tw\n(aaaa bbbb) Tj\n0 -12 Td\n(cccc dddd) Tj\n0 -12 Td\n"
                "0 Tw\n(ee) Tj\nET\nQ\n" +
                kRestore + "BT /F1 10 Tf 72 700 Td  ET");

  // Drawn at twice its size (k = 2): 80 of 100 points right-aligned moves 10.
  BlockStyle right;
  right.align = Align::Right;
  right.width = 100;
  const std::string out = rewritten("q 2 0 0 2 0 0 cm BT /F1 10 Tf 36 350 Td (x) Tj ET Q", "abcdefgh", right);
  EXPECT_NE(out.find("1 0 0 1 36 350 Tm\n10 0 Td\n(abcdefgh) Tj\n"), std::string::npos) << out;

  BlockStyle centre;
  centre.align = Align::Centre;
  centre.width = 100;
  EXPECT_NE(rewritten(para, "abcdefgh", centre).find("Tm\n30 0 Td\n(abcdefgh) Tj"), std::string::npos);

  // Scale limited to 10 percent; line spacing to five sizes.
  BlockStyle spaced;
  spaced.scale = 5;
  spaced.line_spacing = 9;
  spaced.width = 10;
  const std::string twenty(20, 'a');
  EXPECT_EQ(rewritten(para, twenty + " bb", spaced), "q\nBT\n" + state("10", "10") + "1 0 0 1 72 700 Tm\n(" + twenty +
                                                         ") Tj\n0 -50 Td\n(bb) Tj\nET\nQ\n" + kRestore +
                                                         "BT /F1 10 Tf 72 700 Td  ET");
  // A line spacing that is no number gives the ordinary leading.
  spaced.line_spacing = std::numeric_limits<double>::quiet_NaN();
  spaced.scale.reset();
  spaced.width = 10;
  EXPECT_NE(rewritten(para, "aa bb", spaced).find("(aa) Tj\n0 -12 Td\n(bb) Tj"), std::string::npos);
}

TEST(RewriteBlock, Widths) {
  const std::string para = "BT /F1 12 Tf 72 700 Td (x) Tj ET";
  const auto shows = [](const std::string& content) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = content.find(") Tj", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  BlockStyle narrow;
  narrow.width = 5;  // at least the displayed size, 12: "a b" measures 18
  EXPECT_EQ(shows(rewritten(para, "a b c", narrow)), 3U);
  BlockStyle wide;
  wide.width = 20000;  // at most 14400
  EXPECT_EQ(shows(rewritten(para, std::string(2000, 'a') + " b", wide)), 1U);
  EXPECT_EQ(shows(rewritten(para, std::string(2400, 'a') + " b", wide)), 2U);
  // A size beyond the largest width still wraps at one size per line.
  BlockStyle huge;
  huge.size = 20000;
  huge.width = 100;
  huge.align = Align::Right;
  const std::string out = rewritten(para, "a", huge);
  EXPECT_NE(out.find("Tm\n10000 0 Td\n(a) Tj"), std::string::npos) << out;
  // Without a width, a one-line paragraph may grow to 36 points before
  // the page's right edge: 612 - 36 - 72 = 504, 100 characters of 5 points.
  std::string words = "a";
  for (int i = 1; i < 50; ++i) words += " a";
  EXPECT_EQ(shows(rewritten("BT /F1 10 Tf 72 700 Td (x) Tj ET", words, {})), 1U);
  EXPECT_EQ(shows(rewritten("BT /F1 10 Tf 72 700 Td (x) Tj ET", words + " a", {})), 2U);
}

TEST(RewriteBlock, MovesColoursAndUnderlines) {
  BlockStyle moved;
  moved.offset = Point{10, 0};
  EXPECT_TRUE(rewritten("q 2 0 0 2 0 0 cm BT /F1 10 Tf 36 350 Td (x) Tj ET Q", "x", moved)
                  .starts_with("q 2 0 0 2 0 0 cm q\n1 0 0 1 5 0 cm\nBT\n"));

  BlockStyle underlined;
  underlined.underline = true;
  underlined.color = Rgb{1, 0, 0.5};
  underlined.align = Align::Justify;
  underlined.width = 50;
  const std::string out = rewritten("BT /F1 10 Tf 72 700 Td (x) Tj ET", "aaaa bbbb cc", underlined);
  EXPECT_NE(out.find("0 Ts\n1 0 0.5 rg\n1 0 0 1 72 700 Tm\n"), std::string::npos) << out;
  // Each line 1.2 below its baseline, the first over its added spacing.
  EXPECT_NE(
      out.find("ET\nq\n1 0 0 1 72 700 cm\n1 0 0.5 RG\n0.6 w\n0 -1.2 m\n50 -1.2 l\n0 -13.2 m\n10 -13.2 l\nS\nQ\nQ\n"),
      std::string::npos)
      << out;
}

TEST(RewriteBlock, ParagraphSharingItsTextObject) {
  // Lines 100 points apart are two paragraphs of one text object.
  EXPECT_EQ(rewritten("BT /F1 10 Tf 72 700 Td (first) Tj 0 -100 Td (second) Tj ET", "new", {}, 1),
            "BT /F1 10 Tf 72 700 Td (first) Tj 0 -100 Td ET\nq\nBT\n" + state() +
                "1 0 0 1 72 600 Tm\n(new) Tj\nET\nQ\n" + state() + "BT\n1 0 0 1 72 600 Tm\n ET");
}

TEST(RewriteBlock, TextAfterTheParagraphStaysInPlace) {
  // The paragraph's second line moves with a quote operator, and the text
  // after it in the text object moves on from there: taking the line out
  // leaves its move behind.
  TestDoc fixture;
  fixture.page("BT /F1 10 Tf 12 TL 72 700 Td (aa) Tj 2 1 (bb) \" 0 -100 Td (zz) Tj (yy) ' ET");
  ASSERT_TRUE(rewrite_block_with_limit(fixture.doc, 0, 0, "new", {}, faces()));
  const std::vector<TextLine> lines = text_lines(fixture.doc, 0).value();
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[1].text, "zz");
  EXPECT_EQ(lines[1].origin, (Point{72, 588}));
  EXPECT_EQ(lines[2].origin, (Point{72, 576}));
  EXPECT_EQ(lines[1].state.word_spacing, 2) << content_of(fixture.doc);
  EXPECT_EQ(content_of(fixture.doc).find("(bb)"), std::string::npos);
}

TEST(RewriteBlock, FontChoices) {
  // Bold alone: the source's family, bold, even where the own font could show the text.
  BlockStyle bold;
  bold.bold = true;
  Notice notice;
  std::string out = rewritten("BT /F1 10 Tf 72 700 Td (ab) Tj ET", std::nullopt, bold, 0, &notice);
  EXPECT_EQ(notice, "Helvetica-Bold");
  EXPECT_NE(out.find("/LVEdHelveticaBold 10 Tf"), std::string::npos);

  // Two paragraphs in two substitutes keep a font each.
  TestDoc fixture;
  fixture.page("BT /F1 10 Tf 72 700 Td (ab) Tj ET BT /F1 10 Tf 72 500 Td (cd) Tj ET");
  BlockStyle times;
  times.font = FontChoice{added::Family::Times, false, false};
  BlockStyle courier;
  courier.font = FontChoice{added::Family::Courier, true, false};
  ASSERT_EQ(rewrite_block_with_limit(fixture.doc, 0, 0, std::nullopt, times, faces()).value(), std::nullopt);
  ASSERT_EQ(rewrite_block_with_limit(fixture.doc, 0, 1, std::nullopt, courier, faces()).value(), std::nullopt);
  const model::Page page = page_dict(fixture.doc, 0).value();
  const cos::Dict& fonts = *page.dict.get("Resources")->as_dict()->get("Font")->as_dict();
  EXPECT_TRUE(fonts.contains("LVEdTimesRoman"));
  EXPECT_TRUE(fonts.contains("LVEdCourierBold"));
  std::vector<std::string> texts;
  const std::vector<TextLine> lines = text_lines(fixture.doc, 0).value();
  for (const TextLine& l : lines) texts.push_back(l.base_font);
  EXPECT_EQ(texts, (std::vector<std::string>{"Times-Roman", "Courier-Bold"}));

  if (faces().empty()) return;
  out = rewritten("BT /F1 10 Tf 72 700 Td (ab) Tj ET", "\xCE\xB1\xCE\xB2 \xD0\x94", {}, 0, &notice);
  EXPECT_EQ(notice, std::string(faces().front()->family) + " Type3");
  EXPECT_NE(out.find("/LVJp 10 Tf\n0 Tc"), std::string::npos) << out;
  EXPECT_NE(out.find("<01020304> Tj"), std::string::npos) << out;
}

TEST(RewriteBlock, FailuresChangeNothing) {
  const double inf = std::numeric_limits<double>::infinity();
  BlockStyle far;
  far.offset = Point{inf, 0};
  BlockStyle no_width;
  no_width.width = std::numeric_limits<double>::quiet_NaN();
  BlockStyle moved;
  moved.offset = Point{1, 0};
  const struct {
    std::string_view content;
    std::size_t block;
    std::string text;
    BlockStyle style;
    std::string error;
  } cases[] = {
      {"BT /F1 10 Tf 72 700 Td (ab) Tj ET", 5, "x", {}, "page 1 has no paragraph 6"},
      {"BT /F1 10 Tf 72 700 Td (ab) Tj ET", 0, "x", far, "the paragraph can't be moved that far"},
      {"BT /F1 10 Tf 72 700 Td (ab) Tj ET", 0, "x", no_width, "the paragraph's width must be a number"},
      {"1 0 2 0 0 0 cm BT /F1 10 Tf 72 700 Td (ab) Tj ET", 0, "x", moved,
       "the paragraph is drawn in a space it can't be moved in"},
      {"BT /F1 10 Tf 72 700 Td (ab) Tj ET", 0, "\xE6\x97\xA5", {}, no_japanese_font().display()},
  };
  const std::vector<const fonts::QuarnFont*> none;
  for (const auto& c : cases) {
    TestDoc fixture;
    fixture.page(c.content);
    const std::string before = snapshot(fixture.doc);
    auto result = rewrite_block_with_limit(fixture.doc, 0, c.block, c.text, c.style, none);
    ASSERT_FALSE(result) << c.error;
    EXPECT_EQ(result.error().display(), c.error);
    EXPECT_EQ(snapshot(fixture.doc), before);
  }
}

}  // namespace
}  // namespace tavrel::edit::text
