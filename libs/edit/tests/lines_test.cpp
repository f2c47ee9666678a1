// Lines and paragraphs of a page's own text, in content order and in
// reading order.
#include "edit/text/lines.h"

#include <gtest/gtest.h>

#include <cmath>

#include "edit_fixture.h"
#include "fonts/standard.h"
#include "platform/text.h"

namespace tavrel::edit::text {
namespace {

using testing::TestDoc;

using Texts = std::vector<std::string>;

// The texts of the lines or paragraphs that `list` finds on a page drawing `content`.
template <class Item>
Texts texts_of(std::string_view content, EditResult<std::vector<Item>> (*list)(const cos::Document&, std::size_t)) {
  TestDoc fixture;
  fixture.page(content);
  Texts texts;
  const std::vector<Item> listed = list(fixture.doc, 0).value();
  for (const Item& item : listed) texts.push_back(item.text);
  return texts;
}
Texts line_texts(std::string_view content) { return texts_of(content, text_lines); }
Texts block_texts(std::string_view content) { return texts_of(content, text_blocks); }

TEST(TextLines, RunsJoinIntoLines) {
  // F1 glyphs are half an em: "ab" at 10 points ends 10 points after its start.
  // clang-format off
  const struct {
    std::string_view content;
    Texts lines;
  } cases[] = {
      // Gaps of 0.3 em (a space), 0.1 em (none) and 3 em (a new line).
      {"BT /F1 10 Tf 72 700 Td (ab) Tj 13 0 Td (cd) Tj ET", {"ab cd"}},
      {"BT /F1 10 Tf 72 700 Td (ab) Tj 11 0 Td (cd) Tj ET", {"abcd"}},
      {"BT /F1 10 Tf 72 700 Td (ab) Tj 40 0 Td (cd) Tj ET", {"ab", "cd"}},
      {"BT /F1 10 Tf 72 700 Td (ab ) Tj 13 0 Td (cd) Tj ET", {"ab cd"}},
      // More than one size to the left of the previous end, on the same baseline.
      {"BT /F1 10 Tf 72 700 Td (ab) Tj -1 0 Td (cd) Tj ET", {"ab", "cd"}},
      {"BT /F1 10 Tf 72 700 Td (ab) Tj 1 0 Td (cd) Tj ET", {"abcd"}},
      // Another baseline: below the line, or lowered on its height.
      {"BT /F1 10 Tf 72 700 Td (ab) Tj 10 -10 Td (cd) Tj ET", {"ab", "cd"}},
      {"BT /F1 10 Tf 72 700 Td (ab) Tj 10 -3 Td (cd) Tj ET", {"abcd"}},
      {"BT /F1 10 Tf 72 700 Td (ab) Tj 10 -2 Td (cd) Tj ET", {"abcd"}},
      // Raised and lowered text in a smaller size joins its line; the same
      // size on the next line under a tight leading does not.
      {"BT /F1 12 Tf 72 700 Td (E = mc) Tj /F1 8 Tf 4 Ts (2) Tj ET", {"E = mc2"}},
      {"BT /F1 12 Tf 72 700 Td (H) Tj /F1 8 Tf -3 Ts (2) Tj /F1 12 Tf 0 Ts (O) Tj ET", {"H2O"}},
      // Raised so far that its box barely meets the line's: still the line
      // of its baseline without the rise, and so is the text after it.
      {"BT /F1 12 Tf 72 700 Td (E = mc) Tj /F1 8 Tf 10 Ts (2) Tj ET", {"E = mc2"}},
      {"BT /F1 12 Tf 72 700 Td (x) Tj /F1 8 Tf 12 Ts (2) Tj /F1 12 Tf 0 Ts ( + 1) Tj ET", {"x2 + 1"}},
      {"BT /F1 12 Tf 72 700 Td (x) Tj 12 Ts (2) Tj ET", {"x2"}},
      {"BT /F1 10 Tf 10 TL 72 700 Td (a) Tj T* (b) Tj ET", {"a", "b"}},
      {"BT /F1 10 Tf 72 700 Td (ab) Tj /F1 8 Tf (cd) Tj ET", {"ab", "cd"}},
      // Separate text objects never join, even touching.
      {"BT /F1 10 Tf 72 700 Td (ab) Tj ET BT /F1 10 Tf 82 700 Td (cd) Tj ET", {"ab", "cd"}},
      // Colours must be equal exactly; so must size, font and style.
      {"BT /F1 10 Tf 0.5 g 72 700 Td (ab) Tj 0.50001 g (cd) Tj ET", {"ab", "cd"}},
      {"BT /F1 10 Tf 0.5 g 72 700 Td (ab) Tj 0.5 g (cd) Tj ET", {"abcd"}},
      {"BT /F1 10 Tf 72 700 Td (ab) Tj /F1 10.02 Tf (cd) Tj ET", {"ab", "cd"}},
      {"BT /F1 10 Tf 72 700 Td (ab) Tj /FB 10 Tf (cd) Tj ET", {"ab", "cd"}},
      // Lines of white space only are dropped.
      {"BT /F1 10 Tf 72 700 Td (   ) Tj 0 -20 Td (x) Tj ET", {"x"}},
      {"BT /F2 10 Tf 72 700 Td <3000> Tj ET", {}},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(line_texts(c.content), c.lines) << c.content;
}

// A justified line set tight has a fifth of an em or less between its
// words: each such gap, in a TJ or between strings and text objects on
// the line, is a word gap for the lines, the paragraphs and the reading
// order alike; a kern of a tenth of an em is not.
TEST(TextLines, TightJustifiedLinesKeepTheirWordGaps) {
  // clang-format off
  const struct {
    std::string_view content;
    std::string_view text;
    std::size_t lines = 1;
  } cases[] = {
      {"BT /F1 8.97 Tf 72 700 Td [(is)-197(a)20(v)25(ailable,)-196(traditional)-197(compilers)-197(need)-196(to)-197"
       "(emit)-197(generic)-196(code)-197(that)-197(can)]TJ ET",
       "is available, traditional compilers need to emit generic code that can"},
      {"BT /F1 10 Tf 72 700 Td [(word;)-190(word,)-190(word)]TJ ET", "word; word, word"},
      {"BT /F1 10 Tf 72 700 Td [(ab)-100(cd)]TJ ET", "abcd"},
      // 0.19 em after the string's end, on the line and from the next text
      // object, a line of its own that the paragraph joins.
      {"BT /F1 10 Tf 72 700 Td (word;) Tj 26.9 0 Td (word) Tj ET", "word; word"},
      {"BT /F1 10 Tf 72 700 Td (word;) Tj ET BT /F1 10 Tf 98.9 700 Td (word) Tj ET", "word; word", 2},
  };
  // clang-format on
  for (const auto& c : cases) {
    const Texts lines = line_texts(c.content);
    EXPECT_EQ(lines.size(), c.lines) << c.content;
    if (c.lines == 1) {
      EXPECT_EQ(lines, Texts{std::string(c.text)}) << c.content;
    }
    EXPECT_EQ(block_texts(c.content), Texts{std::string(c.text)}) << c.content;
    EXPECT_EQ(texts_of(c.content, reading_blocks), Texts{std::string(c.text)}) << c.content;
  }
}

TEST(TextLines, RightToLeftLinesReadInLogicalOrder) {
  // F2 codes are the characters' own numbers; each line drawn left to
  // right as it is seen.
  const struct {
    std::string_view content;
    Texts lines;
  } cases[] = {
      {"BT /F2 10 Tf 72 700 Td <05D305D2002005D105D0> Tj ET", {"\u05D0\u05D1 \u05D2\u05D3"}},
      {"BT /F2 10 Tf 72 700 Td <0629> Tj <064A> Tj <0628> Tj <0631> Tj <0639> Tj <0644> Tj <0627> Tj ET",
       {"\u0627\u0644\u0639\u0631\u0628\u064A\u0629"}},
      {"BT /F2 10 Tf 72 700 Td <05D300200028003100320029002005D105D0> Tj ET", {"\u05D0\u05D1 (12) \u05D3"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line_texts(c.content), c.lines) << c.content;
    EXPECT_EQ(texts_of(c.content, reading_blocks), c.lines) << c.content;
  }
}

// Hebrew sentences with digits, brackets and closing punctuation, set from
// the right a glyph or a word at a time: one line each, in logical order,
// with the brackets as stored and no space inside a word or before the
// punctuation, whether each string is a text object of its own or all
// share one; the Latin line below stays a line of its own.
TEST(TextLines, RightToLeftLinesSetGlyphByGlyph) {
  const std::u32string sentences[] = {
      U"\u05E1\u05E2\u05D9\u05E3 15(\u05D1)(4) \u05DC\u05D7\u05D5\u05E7 \u05DE\u05D1\u05E7\u05E8 "
      U"\u05D4\u05DE\u05D3\u05D9\u05E0\u05D4.",
      U"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05DE\u05D4 \u05E9\u05DC\u05D5\u05DD "
      U"\u05DB\u05D5\u05DC\u05DD?"};
  for (const std::u32string& logical : sentences) {
    for (const auto form :
         {testing::RightToLeft::GlyphPerObject, testing::RightToLeft::OneObject, testing::RightToLeft::WordPerObject}) {
      const std::string content = testing::right_to_left_line(logical, form) + "BT /F1 10 Tf 100 680 Td (below) Tj ET";
      const Texts expected = {platform::to_utf8(logical), "below"};
      EXPECT_EQ(line_texts(content), expected) << content;
      EXPECT_EQ(texts_of(content, reading_blocks), expected) << content;
      TestDoc fixture;
      fixture.page(content);
      const TextLine line = text_lines(fixture.doc, 0).value().front();
      // It ends at x 300, 5 points a glyph, and starts that far left of
      // its first run.
      const double start = 300 - 5 * static_cast<double>(logical.size());
      EXPECT_NEAR(line.bbox.x0, start, 1e-6);
      EXPECT_NEAR(line.origin.x - line.lead, start, 1e-6);
    }
  }
}

TEST(TextLines, Type3TextReadsLikeAnyOther) {
  // Two Type 3 fonts drawing 500-unit boxes at a glyph space of a
  // thousandth: one naming its glyphs by /Differences, one mapping its
  // codes with a ToUnicode map; each draws inside a form of its own.
  TestDoc fixture;
  const std::uint32_t proc = fixture.stream("500 0 0 0 500 700 d1 0 0 500 700 re f");
  const std::string common =
      "/Type /Font /Subtype /Type3 /FontBBox [0 0 500 700] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/FirstChar 97 /LastChar 99 /Widths [500 500 500] /Resources << >> /CharProcs << /a " +
      std::to_string(proc) + " 0 R /b " + std::to_string(proc) + " 0 R /c " + std::to_string(proc) +
      " 0 R >> /Encoding << /Differences [97 /a /b /c] >>";
  const std::uint32_t map = fixture.stream(
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> <FF> "
      "endcodespacerange 3 beginbfchar <61> <00E0> <62> <00C0> <63> <00E2> endbfchar endcmap end end");
  fixture.obj(30, "<< " + common + " >>");
  fixture.obj(31, "<< " + common + " /ToUnicode " + std::to_string(map) + " 0 R >>");
  fixture.form(50, "BT /T3 10 Tf 72 700 Td (ababab) Tj ET", "/Resources << /Font << /T3 30 0 R >> >>");
  fixture.form(51, "BT /T3 10 Tf 72 600 Td (a) Tj 8 0 Td (b) Tj 8 0 Td (c) Tj ET",
               "/Resources << /Font << /T3 31 0 R >> >>");
  fixture.page("/A Do /B Do", "/XObject << /A 50 0 R /B 51 0 R >>");
  const std::vector<TextBlock> blocks = reading_blocks(fixture.doc, 0).value();
  Texts texts;
  for (const TextBlock& b : blocks) texts.push_back(b.text);
  EXPECT_EQ(texts, (Texts{"ababab", "\u00E0 \u00C0 \u00E2"}));
}

// A Type 3 glyph's box, from the d1 its procedure begins with, widens its
// line's box beyond the font's ascent and descent (here 0.5 and -0.1 em
// from an empty FontBBox) and beyond the glyphs' advances; a procedure that
// gives no box leaves them.
TEST(TextLines, Type3GlyphBoxesWidenTheLine) {
  const struct {
    std::string_view procedure;
    double y0, y1;  // of the line at size 10 on the baseline 700
    double x0 = 72, x1 = 82;
  } cases[] = {
      {"500 0 -20 -300 520 1100 d1 0 0 500 700 re f", 697, 711, 71.8, 82.2},
      {"% a comment first\n500 0 0 0 500 700 d1 0 0 500 700 re f", 699, 707},
      {"500 0 0 -50 500 300 d1", 699, 705},  // inside: the font's own lines
      {"500 0 d0 0 0 500 2000 re f", 699, 705},
      {"500 0 0 -300 500 d1", 699, 705},  // five numbers
      {"500 0 0 -300 500 x1 d1", 699, 705},
  };
  for (const auto& c : cases) {
    TestDoc fixture;
    const std::uint32_t proc = fixture.stream(c.procedure);
    fixture.obj(30,
                "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 0 0] /FontMatrix [0.001 0 0 0.001 0 0] "
                "/FirstChar 97 /LastChar 97 /Widths [500] /Resources << >> /CharProcs << /a " +
                    std::to_string(proc) + " 0 R >> /Encoding << /Differences [97 /a] >> >>");
    fixture.page("BT /T3 10 Tf 72 700 Td (aa) Tj ET", "", "/T3 30 0 R");
    const std::vector<TextLine> lines = text_lines(fixture.doc, 0).value();
    ASSERT_EQ(lines.size(), 1u) << c.procedure;
    EXPECT_NEAR(lines[0].bbox.y0, c.y0, 1e-9) << c.procedure;
    EXPECT_NEAR(lines[0].bbox.y1, c.y1, 1e-9) << c.procedure;
    EXPECT_NEAR(lines[0].bbox.x0, c.x0, 1e-9) << c.procedure;
    EXPECT_NEAR(lines[0].bbox.x1, c.x1, 1e-9) << c.procedure;
  }
}

TEST(TextLines, MembersOfALine) {
  TestDoc fixture;
  fixture.page(
      std::vector<std::string>{"q 1 0 0 1 10 20 cm 0 0 1 rg", "BT /F1 10 Tf 2 Tc 72 700 Td (ab) Tj (c) ' ET Q"});
  const std::vector<TextLine> lines = text_lines(fixture.doc, 0).value();
  ASSERT_EQ(lines.size(), 2u);
  const TextLine& l = lines[0];
  EXPECT_EQ(l.text, "ab");
  EXPECT_EQ(l.font, "F1");
  EXPECT_EQ(l.base_font, "Plain");
  EXPECT_EQ(l.ops, std::vector<std::size_t>{7});
  EXPECT_EQ(l.bt_op, 3u);
  EXPECT_EQ(l.stream, 1u);
  EXPECT_EQ(l.origin, (Point{82, 720}));
  EXPECT_EQ(l.ctm, (Matrix{1, 0, 0, 1, 10, 20}));
  EXPECT_EQ(l.tm, (Matrix{1, 0, 0, 1, 72, 700}));
  EXPECT_EQ(l.scale, 1);
  EXPECT_EQ(l.size, 10);
  EXPECT_EQ(l.color, (Rgb{0, 0, 1}));
  EXPECT_EQ(l.state.char_spacing, 2);
  EXPECT_EQ(l.start.font, std::nullopt);
  // Descent and ascent of the default metrics, from the start to the end
  // of the last glyph: 5 + 2 + 5 (the spacing after it is no ink; this
  // box once ended at 96, as pdftotext -bbox does not).
  EXPECT_DOUBLE_EQ(l.bbox.x0, 82);
  EXPECT_DOUBLE_EQ(l.bbox.x1, 94);
  EXPECT_DOUBLE_EQ(l.bbox.y0, 717.5);
  EXPECT_DOUBLE_EQ(l.bbox.y1, 729);
  EXPECT_TRUE(l.decoded);
  // The quote operator moves to the next line (leading 0: the same
  // baseline), back to the left of the line's end.
  EXPECT_EQ(lines[1].ops, std::vector<std::size_t>{8});
}

// A standard font without /Widths is measured in its face's own widths, so
// that the line's box covers the text as it is drawn.
TEST(TextLines, StandardFontsWithoutWidthsMeasureAsDrawn) {
  TestDoc fixture;
  fixture.page("BT /FB 10 Tf 72 700 Td (Hello) Tj ET");
  const std::vector<TextLine> lines = text_lines(fixture.doc, 0).value();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NEAR(lines[0].bbox.x1 - lines[0].bbox.x0, fonts::standard_width(fonts::StandardFace::TimesBold, "Hello", 10),
              1e-9);
  EXPECT_NEAR(lines[0].bbox.x1 - lines[0].bbox.x0, 22.78, 1e-9);
}

TEST(TextLines, CodesWithoutCharacters) {
  TestDoc fixture;
  // F3's code 65 names a glyph without a character.
  fixture.page("BT /F3 10 Tf 72 700 Td (bc) Tj (A) Tj ET BT /F3 10 Tf 72 600 Td (A) Tj ET");
  const std::vector<TextLine> lines = text_lines(fixture.doc, 0).value();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "bc");
  EXPECT_EQ(lines[0].ops, (std::vector<std::size_t>{3, 4}));
  EXPECT_FALSE(lines[0].decoded);
}

TEST(TextBlocks, LinesGroupIntoParagraphs) {
  // clang-format off
  const struct {
    std::string_view content;
    Texts blocks;
  } cases[] = {
      // Baselines 14, 14 and 20 apart at size 12: 20 differs from 14 by more than a fifth.
      {"BT /F1 12 Tf 72 700 Td (one) Tj 0 -14 Td (two) Tj 0 -14 Td (three) Tj 0 -20 Td (four) Tj ET",
       {"one two three", "four"}},
      // 12 points apart at size 12 group; 32 (above 2.5 sizes) and 9 (below 0.8) do not.
      {"BT /F1 12 Tf 72 700 Td (one) Tj 0 -12 Td (two) Tj ET", {"one two"}},
      {"BT /F1 12 Tf 72 700 Td (one) Tj 0 -32 Td (two) Tj ET", {"one", "two"}},
      {"BT /F1 12 Tf 72 700 Td (one) Tj 0 -9 Td (two) Tj ET", {"one", "two"}},
      // A line ending in a hyphen is followed directly; the hyphen stays.
      {"BT /F1 12 Tf 72 700 Td (exam-) Tj 0 -14 Td (ple) Tj ET", {"exam-ple"}},
      // Centred and right-aligned lines group; lines apart do not.
      {"BT /F1 10 Tf 100 700 Td (abcdef) Tj 10 -12 Td (ab) Tj ET", {"abcdef ab"}},
      {"BT /F1 10 Tf 100 700 Td (abcdef) Tj 20 -12 Td (ab) Tj ET", {"abcdef ab"}},
      {"BT /F1 10 Tf 100 700 Td (abcdef) Tj 40 -12 Td (ab) Tj ET", {"abcdef", "ab"}},
      // Lines of another font or colour start a paragraph.
      {"BT /F1 12 Tf 72 700 Td (one) Tj /FB 12 Tf 0 -14 Td (two) Tj ET", {"one", "two"}},
      {"BT /F1 12 Tf 72 700 Td (one) Tj 1 g 0 -14 Td (two) Tj ET", {"one", "two"}},
      // Lines of a script written without spaces join without one.
      {"BT /F2 12 Tf 72 700 Td <65E5672C> Tj 0 -14 Td <8A9E306730593002> Tj 0 -14 Td <00410042> Tj ET",
       {"\u65E5\u672C\u8A9E\u3067\u3059\u3002 AB"}},
      // The ideographic space is no paragraph separator: an indent stays.
      {"BT /F2 12 Tf 72 700 Td <0020300000410042> Tj 0 -14 Td <300000430020> Tj ET",
       {"\u3000AB \u3000C"}},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(block_texts(c.content), c.blocks) << c.content;
}

TEST(TextBlocks, StylesChangingInsideARowReadAsTheRow) {
  // Each style is a line of its own, as edits address them; the paragraph
  // reads the row they form: no space where one line ends and the next
  // begins, one where they stand apart. F1 glyphs are half an em.
  // clang-format off
  const struct {
    std::string_view content;
    Texts blocks;
  } cases[] = {
      // A word in another font, the punctuation after it back in the first.
      {"BT /F1 10 Tf 72 700 Td (The code ) Tj /FB 10 Tf (generation) Tj /F1 10 Tf (. General) Tj ET",
       {"The code generation. General"}},
      // Subscripts in a smaller size of another font, each placed by its own
      // text matrix.
      {"BT /F1 10 Tf 72 700 Td ({i) Tj /F3 7 Tf 1 0 0 1 82 698 Tm (2) Tj /F1 10 Tf 1 0 0 1 85.5 700 Tm (,i) Tj "
       "/F3 7 Tf 1 0 0 1 95.5 698 Tm (3) Tj /F1 10 Tf 1 0 0 1 99 700 Tm (}) Tj ET",
       {"{i2,i3}"}},
      // A superscript, then a comma.
      {"BT /F1 10 Tf 72 700 Td (Gal) Tj /F3 7 Tf 1 0 0 1 87 704 Tm (+) Tj /F1 10 Tf 1 0 0 1 90.5 700 Tm (, which) Tj ET",
       {"Gal+, which"}},
      // Apart by more than a fifth of the size: a space.
      {"BT /F1 10 Tf 72 700 Td (one) Tj /FB 10 Tf 1 0 0 1 95 700 Tm (two) Tj ET", {"one two"}},
      // The next row goes on in the paragraph's style.
      {"BT /F1 10 Tf 72 700 Td (alpha ) Tj /FB 10 Tf (beta) Tj /F1 10 Tf 1 0 0 1 72 688 Tm (gamma) Tj ET",
       {"alpha beta gamma"}},
      // Text far along the baseline (another column) stays apart.
      {"BT /F1 10 Tf 72 700 Td (left) Tj /FB 10 Tf 1 0 0 1 300 700 Tm (right) Tj ET", {"left", "right"}},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(block_texts(c.content), c.blocks) << c.content;
}

TEST(TextBlocks, MembersOfAParagraph) {
  TestDoc fixture;
  fixture.page("BT /F1 12 Tf 1 0 0 rg 72 700 Td (one) Tj 0 -14 Td (two) Tj 0 -40 Td (three) Tj ET");
  const std::vector<TextBlock> blocks = text_blocks(fixture.doc, 0).value();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].lines, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(blocks[1].lines, (std::vector<std::size_t>{2}));
  EXPECT_EQ(blocks[0].font, "Plain");
  EXPECT_EQ(blocks[0].size, 12);
  EXPECT_EQ(blocks[0].color, (Rgb{1, 0, 0}));
  EXPECT_DOUBLE_EQ(blocks[0].bbox.y0, 686 - 3);
  EXPECT_DOUBLE_EQ(blocks[0].bbox.y1, 700 + 10.8);
  EXPECT_DOUBLE_EQ(blocks[0].bbox.x1, 72 + 18);
}

TEST(TextLines, PagesAndForms) {
  TestDoc fixture;
  // Text drawn only inside a form; a form that draws itself is entered once.
  fixture.form(50, "BT /F1 10 Tf 72 700 Td (inside) Tj ET");
  fixture.form(51, "BT /F1 10 Tf 72 650 Td (self) Tj ET /S Do",
               "/Resources << /XObject << /S 51 0 R >> /Font << /F1 10 0 R >> >>");
  fixture.page("/Fm Do /S Do", "/XObject << /Fm 50 0 R /S 51 0 R >>");
  fixture.page("BT /F1 10 Tf (p2) Tj ET");
  fixture.page("");
  EXPECT_TRUE(text_lines(fixture.doc, 0).value().empty());
  EXPECT_TRUE(text_blocks(fixture.doc, 0).value().empty());
  std::vector<std::string> texts;
  const auto listed = reading_blocks(fixture.doc, 0).value();
  for (const TextBlock& b : listed) texts.push_back(b.text);
  EXPECT_EQ(texts, (Texts{"inside", "self"}));
  EXPECT_EQ(text_lines(fixture.doc, 1).value().size(), 1u);

  for (auto result : {text_lines(fixture.doc, 3).error(), text_blocks(fixture.doc, 3).error(),
                      reading_blocks(fixture.doc, 3).error()}) {
    EXPECT_EQ(result, EditError::page_missing(3));
    EXPECT_EQ(result.display(), "page 3 does not exist");
  }
}

TEST(TextLines, PageBudgetOfOperations) {
  constexpr std::size_t kMost = content::PageBudget::kOperations;
  const auto ops = [](std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += "q\n";
    return out;
  };
  const std::string refusal = "the page's content has more than 500000 operations";
  TestDoc fixture;
  // A form of 1,000 operations, and one of more than the whole budget.
  fixture.form(50, ops(995) + "BT /F1 10 Tf (f) Tj ET Q", "/Resources << /Font << /F1 10 0 R >> >>");
  fixture.form(51, ops(kMost + 1));
  // 0: at the limit, with the text; 1: one operation more.
  fixture.page(std::vector<std::string>{ops(kMost - 4), "BT /F1 10 Tf (a) Tj ET"});
  fixture.page(std::vector<std::string>{ops(kMost - 3), "BT /F1 10 Tf (a) Tj ET"});
  // 2: the form drawn 499 times, then 500 times: forms count each time they
  // are drawn, with the page's own operations.
  std::string draws;
  for (int i = 0; i < 499; ++i) draws += "/Fm Do\n";
  fixture.page(draws, "/XObject << /Fm 50 0 R >>");
  fixture.page(draws + "/Fm Do", "/XObject << /Fm 50 0 R >>");
  // 4: the big form drawn once.
  fixture.page("/Big Do BT /F1 10 Tf (after) Tj ET", "/XObject << /Big 51 0 R >>");

  EXPECT_EQ(text_lines(fixture.doc, 0).value().size(), 1u);
  EXPECT_EQ(reading_blocks(fixture.doc, 0).value().size(), 1u);
  for (const EditError& e :
       {text_lines(fixture.doc, 1).error(), text_blocks(fixture.doc, 1).error(), reading_blocks(fixture.doc, 1).error(),
        reading_blocks(fixture.doc, 3).error(), reading_blocks(fixture.doc, 4).error()})
    EXPECT_EQ(e.display(), refusal);
  const auto drawn = reading_blocks(fixture.doc, 2);
  ASSERT_TRUE(drawn) << drawn.error().display();
  std::string texts;
  for (const TextBlock& b : *drawn) texts += b.text;
  EXPECT_EQ(texts, std::string(499, 'f'));
  // Reading in content order never enters forms.
  EXPECT_EQ(text_lines(fixture.doc, 4).value().size(), 1u);
}

TEST(TextLines, ReadingOrderReadsTheStreamsAsOne) {
  TestDoc fixture;
  // An operation that begins in one stream and ends in the next; text after
  // a form starts a new line, and the form starts from the state at its Do.
  fixture.form(50, "BT (in) Tj ET");
  fixture.page(std::vector<std::string>{"0 0 1 rg BT /F1 10 Tf 72 700 Td (ab)", "Tj /Fm Do (cd) Tj ET"},
               "/XObject << /Fm 50 0 R >>");
  const std::vector<TextBlock> blocks = reading_blocks(fixture.doc, 0).value();
  std::vector<std::string> texts;
  for (const TextBlock& b : blocks) texts.push_back(b.text);
  EXPECT_EQ(texts, (Texts{"ab", "in", "cd"}));
  EXPECT_EQ(blocks[0].bbox.x0, 72);
  EXPECT_EQ(blocks[0].color, (Rgb{0, 0, 1}));
  EXPECT_EQ(blocks[1].color, (Rgb{0, 0, 1}));
  EXPECT_EQ(blocks[2].bbox.x0, 82);
}

TEST(BlockStyles, EqualityMemberByMember) {
  BlockStyle a;
  BlockStyle b;
  EXPECT_TRUE(BlockStyle::eq(a, b));
  a.size = 12;
  EXPECT_FALSE(BlockStyle::eq(a, b));
  b.size = 12;
  EXPECT_TRUE(BlockStyle::eq(a, b));
  a.font = FontChoice{added::Family::Times, true, false};
  b.font = FontChoice{added::Family::Times, true, true};
  EXPECT_FALSE(BlockStyle::eq(a, b));
  b.font->italic = false;
  a.align = b.align = Align::Justify;
  EXPECT_TRUE(BlockStyle::eq(a, b));
  a.width = b.width = std::nan("");
  EXPECT_FALSE(BlockStyle::eq(a, a));
}

TEST(EditErrors, Texts) {
  EXPECT_EQ(EditError::page_missing(0).display(), "page 0 does not exist");
  EXPECT_EQ(EditError::message("line 2 is empty").display(), "line 2 is empty");
  EXPECT_EQ(EditError::from_cos(cos::CosError::not_dictionary({12, 0})).display(), "object 12 0 R is not a dictionary");
}

}  // namespace
}  // namespace tavrel::edit::text
