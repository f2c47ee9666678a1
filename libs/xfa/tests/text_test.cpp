// Text layout: families, the normalisation of run text, words broken into
// lines, alignment, paragraph spacing and the baseline of each line, with
// every width from the AFM widths of the face that draws the text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/standard.h"
#include "xfa/text.h"

namespace tavrel::xfa::text {
namespace {

using model::Paragraph;
using model::Rect;

Style sans(double size = 10) {
  Style s;
  s.size = size;
  return s;
}

// Without a size the run is laid out at the size of the Style passed to layout(). With `embed`
// set, the text is replaced by what the Resolve callback returns for that reference.
model::Run run_of(std::string text, std::optional<double> size = std::nullopt,
                  std::optional<std::string> embed = std::nullopt) {
  model::Run run;
  run.text = std::move(text);
  run.size = size;
  run.embed = std::move(embed);
  return run;
}

Paragraph para_of(std::vector<model::Run> runs) {
  Paragraph p;
  p.runs = std::move(runs);
  return p;
}
Paragraph para_of(std::string text) { return para_of(std::vector{run_of(std::move(text))}); }

// Positions and sizes are dropped, so a test can compare the line breaks alone; the trailing space
// that a broken line keeps is still in its text.
std::vector<std::string> texts(const Laid& laid) {
  std::vector<std::string> out;
  for (const Span& s : laid.spans) out.push_back(s.text);
  return out;
}

// Expected widths come from the same font table as the layout instead of from literals, for the
// regular face only.
double helvetica(std::string_view text, double size = 10) {
  return fonts::standard_width(fonts::StandardFace::Helvetica, text, size);
}

TEST(TextFamily, ChosenByTypefaceName) {
  const std::pair<const char*, Family::Value> cases[] = {
      {"COURIER", Family::Mono},    {"Courier New", Family::Mono}, {"Lucida Mono", Family::Mono},
      {"Sans-Serif", Family::Sans}, {"serif", Family::Serif},      {"Times New Roman", Family::Serif},
      {"Georgia", Family::Serif},   {"Minion Pro", Family::Serif}, {"Myriad Pro", Family::Sans},
      {"", Family::Sans},           {"Helvetica", Family::Sans},   {"Adobe Garamond", Family::Serif},
  };
  for (const auto& [name, family] : cases) EXPECT_EQ(Family::of(name), family) << name;
}

TEST(TextPlain, SplitsAtEveryLineEnd) {
  // A CR LF pair counts as one end, so two pairs give three empty paragraphs, and an end after the
  // last text still opens an empty one. The literals are split after U+2028 and U+2029 because a
  // following `b` or `c` would be read as another digit of the hex escape.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"", {""}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c",
       {"a", "b", "c"}},
      {"a\n", {"a", ""}},
      {"\r\n\r\n", {"", "", ""}},
  };
  for (const auto& [text, lines] : cases) {
    std::vector<std::string> got;
    // at(0) throws on a paragraph without runs, so this also requires plain() to give an empty
    // line a run with empty text.
    for (const Paragraph& p : plain(text)) got.push_back(p.runs.at(0).text);
    EXPECT_EQ(got, lines) << text;
  }
}

// The left margin moves x from 10 to 13. The space above moves the baseline to 20 + 2 + 8.95 =
// 30.95 and also counts in the height, 13.5, while the box's own height of 100 does not.
TEST(TextLayout, OneLineSitsOnItsBaseline) {
  ParaFormat para;
  para.margin_left = 3;
  para.space_above = 2;
  const Laid laid = layout({para_of("two words")}, Rect{10, 20, 300, 100}, para, sans(), {});
  ASSERT_EQ(laid.spans.size(), 1u);
  EXPECT_EQ(laid.spans[0].text, "two words");
  EXPECT_DOUBLE_EQ(laid.spans[0].x, 13);
  EXPECT_NEAR(laid.spans[0].y, 20 + 2 + 8.95, 1e-9);
  EXPECT_NEAR(laid.height, 11.5 + 2, 1e-9);
}

TEST(TextLayout, RightAlignmentIgnoresTheTrailingSpace) {
  ParaFormat para;
  para.h_align = model::HAlign::Right;
  para.margin_right = 5;
  // "alpha beta " breaks after "alpha " in a box that cannot hold both.
  const double box = helvetica("alpha beta") - 1 + 5;
  // Less the margin of 5, the room is one point short of "alpha beta", so `beta` has to move to
  // the second line.
  const Laid laid = layout({para_of("alpha beta gamma")}, Rect{0, 0, box, 0}, para, sans(), {});
  ASSERT_EQ(texts(laid), (std::vector<std::string>{"alpha ", "beta ", "gamma"}));
  for (const Span& s : laid.spans) {
    // Cuts the trailing space off before measuring: in "alpha " the last other character is at
    // index 4, which leaves 5 characters. It is this visible text that must end at the margin,
    // although the span keeps the space.
    const std::string_view shown = std::string_view(s.text).substr(0, s.text.find_last_not_of(' ') + 1);
    EXPECT_NEAR(s.x + helvetica(shown), box - 5, 1e-9) << s.text;
  }
}

// Right alignment without a margin turns the measured width into a position: x is 400 less the
// width. A layout that measured bold or italic text with the regular face would therefore show up
// in x.
TEST(TextLayout, MeasuresEachFaceWithItsOwnWidths) {
  ParaFormat para;
  para.h_align = model::HAlign::Right;
  const std::tuple<Family::Value, bool, bool, fonts::StandardFace> cases[] = {
      {Family::Serif, true, false, fonts::StandardFace::TimesBold},
      {Family::Serif, false, true, fonts::StandardFace::TimesItalic},
      {Family::Sans, true, false, fonts::StandardFace::HelveticaBold},
      {Family::Mono, false, false, fonts::StandardFace::Courier},
  };
  for (const auto& [family, bold, italic, face] : cases) {
    Style style = sans(12);
    style.family = family;
    style.bold = bold;
    style.italic = italic;
    const Laid laid = layout({para_of("Wavy Lines")}, Rect{0, 0, 400, 0}, para, style, {});
    ASSERT_EQ(laid.spans.size(), 1u);
    EXPECT_NEAR(laid.spans[0].x, 400 - fonts::standard_width(face, "Wavy Lines", 12), 1e-9)
        << fonts::standard_face_name(face);
  }
  // Courier's AFM width is 0.6 em.
  EXPECT_DOUBLE_EQ(width("abc", Family::Mono, false, false, 10), 18);
}

TEST(TextLayout, BreaksOverlongWordsBetweenCharacters) {
  // A box narrower than any character: one character a line.
  Laid laid = layout({para_of("abc")}, Rect{0, 0, 1, 0}, {}, sans(), {});
  // A line takes at least one character even when that character is wider than the box; otherwise
  // the breaking could not advance.
  EXPECT_EQ(texts(laid), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_NEAR(laid.height, 3 * 11.5, 1e-9);
  EXPECT_NEAR(laid.spans[2].y - laid.spans[1].y, 11.5, 1e-9);

  // A long word fills each line as far as it goes; the indent narrows only
  // the first line.
  ParaFormat para;
  para.text_indent = 10;
  const std::string word(40, 'm');
  // The long word starts on a line of its own, although the first line still has room after "ab ".
  // An `m` is 8.33 wide at size 10, so 12 of them (99.96) fit in 100 and 13 do not: the 40 are
  // split 12, 12, 12 and 4.
  laid = layout({para_of("ab " + word)}, Rect{0, 0, 100, 0}, para, sans(), {});
  ASSERT_GE(laid.spans.size(), 3u);
  EXPECT_EQ(laid.spans[0].text, "ab ");
  EXPECT_DOUBLE_EQ(laid.spans[0].x, 10);
  std::string joined;
  for (std::size_t i = 1; i < laid.spans.size(); ++i) {
    const double w = helvetica(laid.spans[i].text);
    EXPECT_LE(w, 100) << i;
    // The last piece holds what is left of the word and may be short, so only the pieces before it
    // must be full.
    if (i + 1 < laid.spans.size()) {
      EXPECT_GT(w + helvetica("m"), 100) << i;
    }
    EXPECT_DOUBLE_EQ(laid.spans[i].x, 0);
    joined += laid.spans[i].text;
  }
  // No character may be lost, doubled or added, such as a hyphen, at the breaks.
  EXPECT_EQ(joined, word);
}

TEST(TextLayout, ParagraphSpacingCountsOnceEachButMovesOnlyTheStart) {
  ParaFormat para;
  para.space_above = 5;
  para.space_below = 5;
  // The height counts both spacings of both paragraphs, 23 + 20 = 43. The baselines are at 13.95
  // and 25.45, just one line apart, so the spacing between the paragraphs does not push the second
  // one down.
  const Laid laid = layout({para_of("one"), para_of("two")}, Rect{0, 0, 200, 0}, para, sans(), {});
  EXPECT_NEAR(laid.height, 2 * 11.5 + 20, 1e-9);
  ASSERT_EQ(laid.spans.size(), 2u);
  EXPECT_NEAR(laid.spans[0].y, 5 + 8.95, 1e-9);
  EXPECT_NEAR(laid.spans[1].y, 5 + 11.5 + 8.95, 1e-9);
}

TEST(TextLayout, EmptyParagraphs) {
  // In the middle: an empty line; at the end: no line but its spacing.
  ParaFormat para;
  // The empty paragraph takes up a line but yields no span, so spans[1] is already `b`, two lines
  // below `a`.
  Laid laid = layout({para_of("a"), para_of(""), para_of("b")}, Rect{0, 0, 200, 0}, para, sans(), {});
  EXPECT_NEAR(laid.height, 3 * 11.5, 1e-9);
  EXPECT_NEAR(laid.spans[1].y - laid.spans[0].y, 23, 1e-9);
  para.space_below = 1;
  // The empty last paragraph adds no line, yet its space below counts: 11.5 + 1 + 1.
  laid = layout({para_of("a"), para_of("")}, Rect{0, 0, 200, 0}, para, sans(), {});
  EXPECT_NEAR(laid.height, 11.5 + 2, 1e-9);
  // No paragraphs at all.
  laid = layout({}, Rect{0, 0, 200, 0}, para, sans(), {});
  EXPECT_TRUE(laid.spans.empty());
  EXPECT_EQ(laid.height, 0);
}

// Style size 10 is a lower limit for the line, so a run of size 4 still gives 11.5; adding a run
// of size 20 raises it to 23. Each run is nevertheless measured at its own size, which is where
// the second span starts.
TEST(TextLayout, LineTakesTheLargerOfStyleAndRunSizes) {
  Paragraph p = para_of({run_of("small", 4.0)});
  EXPECT_NEAR(measure_height({p}, 200, {}, sans(), {}), 11.5, 1e-9);
  p.runs.push_back(run_of(" big", 20.0));
  const Laid laid = layout({p}, Rect{0, 0, 200, 0}, {}, sans(), {});
  EXPECT_NEAR(laid.height, 23, 1e-9);
  ASSERT_EQ(laid.spans.size(), 2u);
  EXPECT_EQ(laid.spans[0].size, 4);
  EXPECT_NEAR(laid.spans[1].x, helvetica("small", 4), 1e-9);
}

TEST(TextLayout, NormalisesRunTextButNotEmbeddedValues) {
  const std::pair<const char*, const char*> cases[] = {
      {"a\tb", "a b"},
      {"a\xE2\x80\x89"
       "b",
       "a b"},  // thin space
      {"a\xE3\x80\x80"
       "b",
       "a b"},  // ideographic space
      {"a\xC2\xAD"
       "b\xE2\x80\x8B"
       "c\xEF\xBB\xBF",
       "abc"},  // soft hyphen, zero width, BOM
      {"a\xE2\x80\x91"
       "b\xE2\x80\x93"
       "c",
       "a-b-c"},  // non-breaking hyphen, en dash
      {"\xE2\x80\x98"
       "q\xE2\x80\x99",
       "'q'"},
      {"a\xE2\x80\x94"
       "b\xC2\xA0"
       "c",
       "a\xE2\x80\x94"
       "b\xC2\xA0"
       "c"},  // em dash, no-break space stay
      {"\xE2\x80\x9C"
       "q\xE2\x80\x9D",
       "\xE2\x80\x9C"
       "q\xE2\x80\x9D"},
  };
  for (const auto& [in, out] : cases) {
    const Laid laid = layout({para_of(in)}, Rect{0, 0, 400, 0}, {}, sans(), {});
    ASSERT_EQ(laid.spans.size(), 1u) << in;
    EXPECT_EQ(laid.spans[0].text, out) << in;
  }
  const model::Run embedded = run_of("ignored", std::nullopt, "total");
  // The tab in the resolved value must come through as it is, whereas a tab in plain run text
  // becomes a space.
  const Resolve resolve = [](std::string_view ref) { return ref == "total" ? "1\t2" : "?"; };
  const Laid laid = layout({para_of({embedded})}, Rect{0, 0, 400, 0}, {}, sans(), resolve);
  ASSERT_EQ(laid.spans.size(), 1u);
  EXPECT_EQ(laid.spans[0].text, "1\t2");
}

// The box is 20 higher than the one line of 11.5, so the middle setting moves the text down by 10
// and the bottom setting by 20.
TEST(TextLayout, AlignsVerticallyInTheBox) {
  ParaFormat para;
  para.v_align = 1;
  EXPECT_NEAR(layout({para_of("x")}, Rect{0, 0, 100, 31.5}, para, sans(), {}).spans[0].y, 10 + 8.95, 1e-9);
  para.v_align = 2;
  EXPECT_NEAR(layout({para_of("x")}, Rect{0, 0, 100, 31.5}, para, sans(), {}).spans[0].y, 20 + 8.95, 1e-9);
  // A box lower than the text starts at its top.
  EXPECT_NEAR(layout({para_of("x")}, Rect{0, 0, 100, 5}, para, sans(), {}).spans[0].y, 8.95, 1e-9);
  // Measuring ignores the alignment and the box.
  EXPECT_NEAR(measure_height({para_of("x")}, 100, para, sans(), {}), 11.5, 1e-9);
}

}  // namespace
}  // namespace tavrel::xfa::text
