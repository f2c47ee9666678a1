/*
 * Checks the content stream and resources that stamp() builds for a stamp annotation. Most tests
 * go through drawn(), which decodes the stream and splits it into lines, so expectations depend on
 * exact operator order and number formatting: colours and line width, then the frame path, then
 * one text block. Expected numbers are worked out from the rectangle, mostly as fractions of its
 * height, and label widths come from the same font metrics that the tests include.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "annot/appearance.h"
#include "annot/dict.h"
#include "annot_fixture.h"
#include "fonts/written.h"

namespace tavrel::annot::appearance {
namespace {

using namespace annot::testing;

// A stream that fails to decode yields a marker text, so the failure shows up as a readable
// mismatch.
std::string content(const cos::Stream& s) {
  const auto plain = s.decoded();
  return plain ? std::string(plain->begin(), plain->end()) : std::string("(undecodable)");
}

// The lines of a stamp's appearance.
std::vector<std::string> drawn(StampKind kind, const Rect& rect, const Rgb& color,
                               std::optional<std::string_view> by_line = std::nullopt, double opacity = 1) {
  return lines(content(stamp(kind, rect, color, by_line, opacity, Dict{})));
}

const Rgb kGreen{0.13, 0.55, 0.13};

TEST(Stamp, StandardStampAtHeight30) {
  const double width = StampKind(StampKind::Approved).size().first;
  const auto l = drawn(StampKind::Approved, {0, 0, width, 30}, kGreen);
  // Stops the test on a wrong count, since the indexing below would otherwise run past the end.
  ASSERT_EQ(l.size(), 9u);
  // The fill is a pale tint of the colour, 0.88 + 0.12 * c: 0.88 + 0.12 * 0.13 = 0.8956, written
  // as 0.896.
  EXPECT_EQ(l[0], "0.896 0.946 0.896 rg");
  EXPECT_EQ(l[1], "0.13 0.55 0.13 RG");
  // The frame width is 0.07 of the height: 0.07 * 30 = 2.1.
  EXPECT_EQ(l[2], "2.1 w");
  // The inset is half the frame width plus 0.5, here 1.55, and the corner radius is 0.2 * 30 = 6.
  // So `r` is the right edge, `rr` where its corners begin, and `rk` the Bezier control point that
  // approximates a quarter circle.
  const std::string r = n(width - 1.55), rk = n(width - 1.55 - 6 + 0.55228475 * 6), rr = n(width - 7.55);
  EXPECT_EQ(l[3], "7.55 1.55 m " + rr + " 1.55 l " + rk + " 1.55 " + r + " 4.236 " + r + " 7.55 c " + r + " 22.45 l " +
                      r + " 25.764 " + rk + " 28.45 " + rr +
                      " 28.45 c 7.55 28.45 l 4.236 28.45 1.55 25.764 1.55 22.45 c 1.55 7.55 l 1.55 4.236 4.236 "
                      "1.55 7.55 1.55 c h B");
  EXPECT_EQ(l[4], "BT");
  EXPECT_EQ(l[5], "0.13 0.55 0.13 rg");
  EXPECT_EQ(l[6], "/HelvB 15.6 Tf");
  const double label = fonts::helvetica_width("APPROVED", 15.6);
  const double avail = width - 4.2 - 4.2;
  // Padding is twice the frame width on each side. The bold label counts as 1.12 times its
  // helvetica_width, and the baseline is 15 - 0.36 * 15.6 = 9.384.
  EXPECT_EQ(l[7], "1 0 0 1 " + n(4.2 + (avail - 1.12 * label) / 2) + " 9.384 Tm (APPROVED) Tj");
  EXPECT_EQ(l[8], "ET");
}

TEST(Stamp, DynamicStampAtHeight42WithByLine) {
  // The rectangle lies away from the origin, which shows that coordinates are written unshifted,
  // in the rectangle's own space.
  const auto l = drawn(StampKind::DynReviewed, {100, 200, 400, 242}, {0, 0, 1}, "Ann, 2024-01-02");
  ASSERT_EQ(l.size(), 11u);
  EXPECT_EQ(l[0], "0.88 0.88 1 rg");
  EXPECT_EQ(l[2], "2.94 w");
  // Corner radius 8, inset 1.97.
  EXPECT_TRUE(l[3].starts_with("109.97 201.97 m 390.03 201.97 l")) << l[3];
  EXPECT_EQ(l[6], "/HelvB 21 Tf");
  EXPECT_TRUE(l[7].ends_with(" 220.16 Tm (REVIEWED) Tj")) << l[7];
  EXPECT_EQ(l[8], "/Helv 9.24 Tf");
  const double left = 100 + 2 * 2.94, avail = 400 - 2 * 2.94 - left;
  const double by_width = fonts::helvetica_width("Ann, 2024-01-02", 9.24);
  // Unlike the label, the by-line is centred by its plain width, without the 1.12 factor.
  EXPECT_EQ(l[9], "1 0 0 1 " + n(left + (avail - by_width) / 2) + " 207.56 Tm (Ann, 2024-01-02) Tj");
  EXPECT_EQ(l[10], "ET");
}

TEST(Stamp, SignHereIsATagWithWhiteLetters) {
  const double width = StampKind(StampKind::SignHere).size().first;
  const auto l = drawn(StampKind::SignHere, {0, 0, width, 30}, {0, 0, 1});
  ASSERT_EQ(l.size(), 9u);
  EXPECT_EQ(l[0], "0 0 1 rg");
  EXPECT_EQ(l[1], "0 0 1 RG");
  EXPECT_EQ(l[2], "2.1 w 1 j");
  const std::string r = n(width - 1.55);
  // The tip sits at mid-height on the left, and the shoulders at 0.45 * 30 = 13.5.
  EXPECT_EQ(l[3], "1.55 15 m 13.5 28.45 l " + r + " 28.45 l " + r + " 1.55 l 13.5 1.55 l h B");
  EXPECT_EQ(l[5], "1 1 1 rg");
  // The label is centred in what lies right of the shoulders.
  const double avail = width - 4.2 - 13.5;
  const double label = fonts::helvetica_width("SIGN HERE", 15.6);
  EXPECT_EQ(l[7], "1 0 0 1 " + n(13.5 + (avail - 1.12 * label) / 2) + " 9.384 Tm (SIGN HERE) Tj");
}

TEST(Stamp, FrameWidthsAndOpacity) {
  // 0.07 * 10 = 0.7 is raised to the minimum of 1; below, 0.07 * 100 = 7 is cut to the maximum of
  // 3.
  const auto low = drawn(StampKind::Draft, {0, 0, 200, 10}, {0, 0, 1});
  EXPECT_EQ(low[2], "1 w");
  const auto tall = drawn(StampKind::Draft, {0, 0, 200, 100}, {0, 0, 1});
  EXPECT_EQ(tall[2], "3 w");
  // Inset 2, corner radius 8 (not 20).
  EXPECT_TRUE(tall[3].starts_with("10 2 m 190 2 l")) << tall[3];

  EXPECT_EQ(drawn(StampKind::Draft, {0, 0, 200, 30}, {0, 0, 1}, std::nullopt, 1)[0], "0.88 0.88 1 rg");
  // A NaN opacity counts as opaque, so no graphics state is selected.
  EXPECT_EQ(drawn(StampKind::Draft, {0, 0, 200, 30}, {0, 0, 1}, std::nullopt, std::nan(""))[0], "0.88 0.88 1 rg");
  EXPECT_EQ(drawn(StampKind::Draft, {0, 0, 200, 30}, {0, 0, 1}, std::nullopt, 0.5)[0], "/GS0 gs");
}

TEST(Stamp, LongLabelShrinksToFit) {
  const auto l = drawn(StampKind::NotForPublicRelease, {0, 0, 80, 30}, {0.8, 0.1, 0.1});
  ASSERT_EQ(l.size(), 9u);
  ASSERT_TRUE(l[6].starts_with("/HelvB ")) << l[6];
  // Skips the seven characters of "/HelvB "; stod stops at the space before Tf.
  const double size = std::stod(l[6].substr(7));
  EXPECT_LT(size, 15.6);
  // 1.12 times its width is avail - 4 (the size is written to three decimals).
  EXPECT_NEAR(1.12 * fonts::helvetica_width("NOT FOR PUBLIC RELEASE", size), 80 - 4.2 - 4.2 - 4, 0.01);
}

TEST(Stamp, ByLineOutsideWinAnsiAndEscaped) {
  const auto l = drawn(StampKind::DynApproved, {0, 0, 300, 42}, {0, 0, 1}, "\xE5\xAF\xA9\xE6\x9F\xBB (Bob)");
  ASSERT_EQ(l.size(), 11u);
  // Two three-byte UTF-8 characters become one question mark each, not one per byte, and the
  // parentheses are escaped to keep the PDF string balanced.
  EXPECT_TRUE(l[9].ends_with(R"( Tm (?? \(Bob\)) Tj)")) << l[9];
}

TEST(Stamp, FontsReplaceAnExistingEntryInPlace) {
  const Dict resources{
      {"ExtGState", Object(Dict{})}, {"Font", Object(Dict{{"F1", Object(ref(9))}})}, {"XObject", Object(Dict{})}};
  const cos::Stream s = stamp(StampKind::Final, {0, 0, 100, 30}, kGreen, std::nullopt, 1, resources);
  const Dict* out = s.dict.get("Resources")->as_dict();
  ASSERT_NE(out, nullptr);
  std::vector<std::string> keys;
  for (const auto& [k, v] : *out) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"ExtGState", "Font", "XObject"}));
  const Dict helvetica{{"Type", Object::name("Font")},
                       {"Subtype", Object::name("Type1")},
                       {"BaseFont", Object::name("Helvetica")},
                       {"Encoding", Object::name("WinAnsiEncoding")}};
  Dict bold = helvetica;
  bold.set("BaseFont", Object::name("Helvetica-Bold"));
  // The whole Font entry is replaced, so F1 is gone, while the key keeps its place between the
  // other two.
  EXPECT_EQ(*out->get("Font"), Object(Dict{{"HelvB", Object(bold)}, {"Helv", Object(helvetica)}}));
  EXPECT_EQ(*s.dict.get("BBox"), Object(Array{Object(0.0), Object(0.0), Object(100.0), Object(30.0)}));
}

TEST(Stamp, TooNarrowForTextKeepsOnlyTheFrame) {
  struct Case {
    StampKind kind;
    Rect rect;
    std::optional<std::string_view> by_line;
  };
  const Case cases[] = {
      {StampKind::Approved, {0, 0, 10, 30}, std::nullopt},
      {StampKind::DynApproved, {0, 0, 10, 42}, "Ann"},
      {StampKind::SignHere, {0, 0, 10, 30}, std::nullopt},
      {StampKind::Void, {0, 0, 50, 0}, std::nullopt},
      // Room for a label so small that its size would be written as 0.
      {StampKind::Void, {0, 0, 12.400001, 30}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string text = content(stamp(c.kind, c.rect, kGreen, c.by_line, 1, Dict{}));
    EXPECT_EQ(text.find("Tf"), std::string::npos) << text;
    EXPECT_EQ(text.find("BT"), std::string::npos) << text;
    // The frame must still be filled and stroked when the text is dropped.
    EXPECT_NE(text.find(" B\n"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace tavrel::annot::appearance
