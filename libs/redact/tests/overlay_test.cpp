// The overlay a mark leaves, byte for byte: fills, overlay text sized,
// fitted, aligned and repeated in each font, colours and numbers; and the
// built-in code sets.
#include "redact/overlay.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "fonts/standard.h"
#include "fonts/written.h"
#include "platform/number_text.h"

namespace tavrel::redact {
namespace {

// By default the fill is black and there is no text. Passing no fill is a case of its own: such a
// mark draws nothing, not even its text.
Mark mark(std::vector<Rect> rects, std::optional<Rgb> fill = Rgb{0, 0, 0}, std::string text = {}) {
  Mark m;
  m.rects = std::move(rects);
  m.fill = fill;
  m.overlay_text = std::move(text);
  return m;
}

// Formats expected numbers to at most three decimals, for rows whose positions depend on font
// widths.
std::string n3(double v) { return platform::trimmed_decimals(v, 3); }

TEST(Overlay, Content) {
  const std::string black = "q 0 0 0 rg\n";
  // Each Courier character is 0.6 of the size wide, so "X X X" takes 30 of the 40 and starts at
  // 105; a fourth X would need 42. Two lines of 12 fit in 30, centred, with baselines at 717.5 and
  // 705.5.
  Mark courier = mark({{100, 700, 140, 730}}, Rgb{0, 0, 0}, "X");
  courier.font = OverlayFont::Courier;
  courier.font_size = 10;
  courier.repeat = true;
  Mark han = mark({{0, 0, 100, 20}}, Rgb{0, 0, 0}, "\xe4\xb8\xad");
  han.font = OverlayFont::Courier;
  han.font_size = 10;
  // Alignment 2 is right, with 1 unit kept free at the edge: 100 - 1 - 6 = 93 for the one "?" that
  // replaces the character.
  han.align = 2;
  Mark colours = mark({{0, 0, 100, 20}}, Rgb{1.5, -0.0001, 1.0 / 3}, "A");
  colours.text_colour = {2, -1, 0.5};
  colours.font_size = 10;
  colours.align = 0;
  // Size 30 is far too tall for a box 10 high but is not reduced; the clip rectangle cuts it off.
  // Any shrinking applies to automatic sizes only.
  Mark given = mark({{0, 0, 100, 10}}, Rgb{0, 0, 0}, "A");
  given.font_size = 30;
  given.align = 5;
  Mark times = mark({{0, 0, 100, 20}}, Rgb{0, 0, 0}, "Ab");
  times.font = OverlayFont::Times;
  times.align = 2;
  const double wide = fonts::helvetica_width("WWWW", 12);
  // The automatic size starts at 12 and shrinks in proportion until the text fits the width, here
  // 18: the box's 20 less 1 on each side.
  const double fitted = 12 * 18 / wide;
  const double ab = fonts::standard_width(fonts::StandardFace::TimesRoman, "Ab", 12);
  const double a30 = fonts::helvetica_width("A", 30);

  const struct {
    const char* name;
    std::vector<Mark> marks;
    // Compared byte for byte, so spacing, operator order and number format are all part of what is
    // tested.
    std::string expected;
  } cases[] = {
      {"no fill, with text", {mark({{100, 700, 300, 720}}, std::nullopt, "secret")}, ""},
      {"fill only", {mark({{100, 700, 300, 720}})}, black + "100 700 200 20 re f\nQ\n"},
      {"two rectangles, two marks",
       {mark({{0, 0, 1, 1}, {2, 2, 3.5, 4}}), mark({{5, 5, 6, 6}}, Rgb{1, 1, 1})},
       black + "0 0 1 1 re f\n2 2 1.5 2 re f\nQ\nq 1 1 1 rg\n5 5 1 1 re f\nQ\n"},
      {"2 high: no text", {mark({{0, 0, 50, 2}}, Rgb{0, 0, 0}, "A")}, black + "0 0 50 2 re f\nQ\n"},
      {"Courier repeated",
       {courier},
       black + "100 700 40 30 re f\nQ\nq 100 700 40 30 re W n BT 1 0 0 rg /LVCour 10 Tf 1 0 0 1 105 717.5 Tm "
               "(X X X) Tj 1 0 0 1 105 705.5 Tm (X X X) Tj ET Q\n"},
      {"a character outside WinAnsi",
       {han},
       black + "0 0 100 20 re f\nQ\nq 0 0 100 20 re W n BT 1 0 0 rg /LVCour 10 Tf 1 0 0 1 93 6.5 Tm (?) Tj ET Q\n"},
      {"colours clamped for text, not for fill",
       {colours},
       "q 1.5 -0 0.333 rg\n0 0 100 20 re f\nQ\nq 0 0 100 20 re W n BT 1 0 0.5 rg /LVHelv 10 Tf 1 0 0 1 1 6.5 Tm (A) "
       "Tj ET Q\n"},
      {"a given size is kept, alignment 5 centres",
       {given},
       black + "0 0 100 10 re f\nQ\nq 0 0 100 10 re W n BT 1 0 0 rg /LVHelv 30 Tf 1 0 0 1 " + n3((100 - a30) / 2) +
           " " + n3((36 + 10) / 2.0 - 28.5) + " Tm (A) Tj ET Q\n"},
      {"automatic size 12, fitted",
       {mark({{0, 0, 20, 20}}, Rgb{0, 0, 0}, "WWWW")},
       black + "0 0 20 20 re f\nQ\nq 0 0 20 20 re W n BT 1 0 0 rg /LVHelv " + n3(fitted) + " Tf 1 0 0 1 " +
           n3((20 - fonts::helvetica_width("WWWW", fitted)) / 2) + " " + n3((1.2 * fitted + 20) / 2 - 0.95 * fitted) +
           " Tm (WWWW) Tj ET Q\n"},
      {"Times measured as Times, right aligned",
       {times},
       black + "0 0 100 20 re f\nQ\nq 0 0 100 20 re W n BT 1 0 0 rg /LVTimes 12 Tf 1 0 0 1 " + n3(99 - ab) +
           " 5.8 Tm (Ab) Tj ET Q\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(overlay_content(c.marks), c.expected) << c.name;
  // Makes sure the fitted row really shrinks its text; at exactly 12 it would prove nothing.
  EXPECT_NE(fitted, 12);
  // Likewise shows that the Times row can tell true Times widths from Helvetica's scaled by 0.9.
  EXPECT_NE(ab, 0.9 * fonts::helvetica_width("Ab", 12));
}

// At size 2 a line is 2.4 high, so filling this square without a limit would take over 400
// thousand million lines.
TEST(Overlay, RepeatIsBoundedOnHugeMarks) {
  Mark huge = mark({{0, 0, 1e12, 1e12}}, Rgb{0, 0, 0}, "A");
  huge.repeat = true;
  huge.font_size = 2;
  EXPECT_LT(overlay_content(std::vector<Mark>{huge}).size(), std::size_t{100'000'000});
}

TEST(CodeSets, BuiltInAndOverlay) {
  ASSERT_EQ(CodeSet::builtin().size(), 2U);
  const CodeSet* foia = CodeSet::from_id("foia");
  const CodeSet* privacy = CodeSet::from_id("privacy-act");
  ASSERT_TRUE(foia && privacy);
  // The lookup returns a pointer into the built-in table, not to a copy.
  EXPECT_EQ(foia, &CodeSet::builtin()[0]);
  EXPECT_EQ(foia->name, "U.S. FOIA");
  EXPECT_EQ(privacy->name, "U.S. Privacy Act");
  EXPECT_EQ(foia->codes.size(), 16U);
  EXPECT_EQ(privacy->codes.size(), 10U);
  EXPECT_EQ(foia->codes.front(), "(b)(1)(A)");
  EXPECT_EQ(foia->codes.back(), "(b)(9)");
  EXPECT_EQ(privacy->codes.front(), "(d)(5)");
  EXPECT_EQ(privacy->codes.back(), "(k)(7)");
  // Ids are matched with case, and an unknown one gives null.
  EXPECT_EQ(CodeSet::from_id("FOIA"), nullptr);

  using Chosen = std::vector<std::string>;
  // The codes come out in the set's own order, whatever order they were chosen in, and a repeated
  // one appears once.
  EXPECT_EQ(foia->overlay(Chosen{"(b)(6)", "(b)(1)(A)", "(b)(6)"}), "(b)(1)(A), (b)(6)");
  EXPECT_EQ(foia->overlay(Chosen{}), "");
  // One code from outside the set fails the whole call, and the error carries that code; no
  // partial text is returned.
  EXPECT_EQ(foia->overlay(Chosen{"(b)(6)", "(k)(1)"}), std::unexpected(std::string("(k)(1)")));
  EXPECT_EQ(foia->overlay(Chosen{"(B)(6)"}), std::unexpected(std::string("(B)(6)")));
  EXPECT_EQ(privacy->overlay(Chosen{"(k)(7)", "(d)(5)"}), "(d)(5), (k)(7)");
}

}  // namespace
}  // namespace tavrel::redact
