/*
 * Pins the widths and names of the standard faces to known numbers. The first test checks widths
 * of whole texts and of single characters, including characters the face lacks; the second takes
 * each face through its name and its family, bold and italic traits and expects the same face
 * back.
 */
#include "fonts/standard.h"

#include <gtest/gtest.h>

namespace tavrel::fonts {
namespace {

TEST(StandardFaces, AdvanceWidths) {
  // clang-format off
  const struct {
    StandardFace face;
    double hello;  // "Hello" at 10 points
  } cases[] = {
      {StandardFace::Helvetica, 22.78},   {StandardFace::HelveticaBold, 24.45},
      {StandardFace::TimesRoman, 22.22},  {StandardFace::TimesBold, 22.78},
      {StandardFace::TimesItalic, 22.22}, {StandardFace::Courier, 30},
      {StandardFace::CourierBold, 30},    {StandardFace::CourierBoldOblique, 30},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_NEAR(standard_width(c.face, "Hello", 10), c.hello, 1e-9) << standard_face_name(c.face);
  }
  // Advances are in thousandths of the font size: Helvetica's "Hello" is 722 + 556 + 222 + 222 +
  // 556 = 2278, hence 22.78 at 10 points.
  EXPECT_EQ(standard_advance(StandardFace::Helvetica, U'A'), 667);
  EXPECT_EQ(standard_advance(StandardFace::TimesRoman, 0x20AC), 500);  // the euro, named Euro
  EXPECT_EQ(standard_advance(StandardFace::TimesRoman, 0x00A0), 250);
  EXPECT_EQ(standard_advance(StandardFace::Helvetica, 0x0416), std::nullopt);
  // Measured as fonts::win_ansi writes the text: a tab as a space, a
  // character without a byte as "?".
  EXPECT_EQ(standard_width(StandardFace::TimesRoman, "a\tb", 1), standard_width(StandardFace::TimesRoman, "a b", 1));
  // The two bytes D0 96 are one character, so with the line break there are two question marks,
  // not three.
  EXPECT_EQ(standard_width(StandardFace::TimesRoman, "\xD0\x96\n", 1),
            standard_width(StandardFace::TimesRoman, "??", 1));
  EXPECT_EQ(standard_width(StandardFace::Courier, "", 10), 0);
}

TEST(StandardFaces, Names) {
  // The cast needs the enumerators to run from 0 without gaps.
  for (int i = 0; i < kStandardFaceCount; ++i) {
    const auto face = static_cast<StandardFace>(i);
    EXPECT_EQ(standard_face_named(standard_face_name(face)), face);
    EXPECT_EQ(standard_face(family_of(face), is_bold(face), is_italic(face)), face);
  }
  EXPECT_EQ(standard_face_name(StandardFace::HelveticaBoldOblique), "Helvetica-BoldOblique");
  EXPECT_EQ(standard_face_name(standard_face(StandardFamily::Times, false, true)), "Times-Italic");
  EXPECT_EQ(standard_face_named("Times"), std::nullopt);
  EXPECT_EQ(standard_face_named("Arial"), std::nullopt);
}

}  // namespace
}  // namespace tavrel::fonts
