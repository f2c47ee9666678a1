/*
 * Checks the path from font bytes to polygons, first in small pieces and then whole. A pen turns
 * moves, lines and curves into contours under a point limit; a parsed face supplies glyph ids,
 * metrics and coverage bitmaps; the script functions combine these into outlines measured in em.
 * Expected values mostly come from parsing the same embedded face separately and dividing its font
 * units by the units per em, so they follow the face data rather than fixed numbers. The Japanese
 * tests need an in-house font and skip themselves when the build has none.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "faces_embedded.h"
#include "fonts/faces.h"
#include "fonts/outline.h"

using namespace tavrel::fonts;

namespace {

// Callers must pass bytes that hold a usable face, as the result is dereferenced with no further
// check. A fatal ASSERT cannot stand here because it returns void, so a failed parse is recorded
// with EXPECT.
ParsedFace parsed(std::span<const std::uint8_t> bytes) {
  auto face = ParsedFace::parse(bytes);
  EXPECT_TRUE(face.has_value());
  return std::move(*face);
}

}  // namespace

// ---- Flatten ----

TEST(Flatten, CurvesBecomeEightPointsThroughTheTransform) {
  // The draw functions are lambdas without captures, so they convert to plain function pointers
  // and the table needs no std::function.
  struct Case {
    const char* name;
    void (*draw)(Flatten&);
    std::size_t points;
    Point last;
  };
  // A curve adds 8 points and a move adds 1, which gives 9 for a move and one curve. The curve
  // drawn first gives 8, because its implied start is not stored as a point.
  const Case cases[] = {
      {"quadratic",
       [](Flatten& f) {
         f.move_to(0, 0);
         f.quad_to(50, 100, 100, 0);
       },
       9,
       {100, 0}},
      {"cubic",
       [](Flatten& f) {
         f.move_to(0, 0);
         f.curve_to(0, 100, 100, 100, 100, 0);
       },
       9,
       {100, 0}},
      // A curve with no contour started begins at (dx, 0) in output space.
      {"curve first", [](Flatten& f) { f.quad_to(0, 100, 100, 100); }, 8, {100, 100}},
      {"lines",
       [](Flatten& f) {
         f.move_to(0, 0);
         f.line_to(10, 0);
         f.line_to(10, 10);
       },
       3,
       {10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Scale 1, slant 0 and offset 0 leave coordinates as they are, so the table can state output
    // points directly. The limit of 100 is far above what a case draws.
    Flatten pen(1, 0, 0, 100);
    c.draw(pen);
    EXPECT_EQ(pen.current.size(), c.points);
    // With a single unfinished contour the pen's running count and the size of that contour must
    // agree.
    EXPECT_EQ(pen.points, c.points);
    EXPECT_EQ(pen.current.back(), c.last);
  }

  // The midpoint sample of a quadratic from (0,0) over (50,100) to (100,0).
  Flatten pen(1, 0, 0, 100);
  pen.move_to(0, 0);
  pen.quad_to(50, 100, 100, 0);
  // Index 0 is the move and index 4 is the sample at t = 4/8. There the curve is a quarter of each
  // end plus half the control point: x = 25 + 25 = 50, y = 50.
  EXPECT_EQ(pen.current[4], (Point{50, 50}));

  // Scale, slant and offset: (s·x + k·s·y + dx, s·y).
  Flatten sheared(0.5, 0.25, 3, 100);
  sheared.move_to(4, 8);
  // In numbers: x = 2 + 1 + 3 = 6 and y = 0.5 * 8 = 4. The slant acts on the scaled height, and
  // the offset is added unscaled.
  EXPECT_EQ(sheared.current.front(), (Point{0.5 * 4 + 0.25 * 0.5 * 8 + 3, 4}));
  // A curve with no contour started runs from (dx, 0): 2 + 8t along the x axis.
  Flatten offset(1, 0, 2, 100);
  offset.quad_to(4, 0, 8, 0);
  // The first stored sample is at t = 1/8, so x = 2 + 8/8 = 3. The start (2, 0) itself is not in
  // the list.
  EXPECT_EQ(offset.current.front(), (Point{3, 0}));
}

// Three pairs of facts are covered: both close and a new move end a contour, the repeated start
// goes before points are counted, and fewer than three remaining points make no polygon.
TEST(Flatten, FinishingKeepsOnlyPolygonsAndDropsTheRepeatedStart) {
  Flatten pen(1, 0, 0, 100);
  pen.move_to(0, 0);
  pen.line_to(5, 5);
  pen.close();  // two points: dropped
  pen.move_to(0, 0);
  pen.line_to(10, 0);
  pen.line_to(10, 10);
  pen.line_to(0, 0);   // back to the start, as font outlines close
  pen.move_to(20, 0);  // finishes the triangle
  pen.line_to(30, 0);
  pen.line_to(20, 0);
  pen.finish_contour();  // two distinct points after the repeat goes: dropped
  // Only the middle contour survives. It had four points and lost the last one, which equalled its
  // first.
  ASSERT_EQ(pen.contours.size(), 1u);
  EXPECT_EQ(pen.contours[0], (Contour{{0, 0}, {10, 0}, {10, 10}}));
  EXPECT_TRUE(pen.current.empty());
}

TEST(Flatten, PointsBeyondTheLimitAreDroppedAndFlagged) {
  // The move and the line use 2 of the 9 points, leaving room for 7 of the curve's 8 samples.
  Flatten pen(1, 0, 0, 9);
  pen.move_to(0, 0);
  pen.line_to(1, 0);
  EXPECT_FALSE(pen.overflow);
  pen.quad_to(1, 1, 0, 1);  // 8 more: one too many
  EXPECT_TRUE(pen.overflow);
  // The points that fit stay in place after an overflow, so a caller has to look at the flag to
  // tell a cut outline from a whole one.
  EXPECT_EQ(pen.points, 9u);
  EXPECT_EQ(pen.current.size(), 9u);
}

// ---- Faces ----

TEST(ParsedFace, RefusesWhatIsNotAFont) {
  // No bytes, four bytes only, 64 zeros, and a known tag followed by nothing but zeros: a
  // plausible start must not be enough to pass.
  const std::vector<std::uint8_t> cases[] = {
      {}, {0, 1, 0, 0}, std::vector<std::uint8_t>(64, 0), {'O', 'T', 'T', 'O', 0, 0, 0, 0, 0, 0, 0, 0}};
  for (const auto& bytes : cases) EXPECT_FALSE(ParsedFace::parse(bytes).has_value());
}

TEST(ParsedFace, AFaceIndexPastTheFileIsNoFace) {
  // 0x10000 has its lower 16 bits all zero, so code that kept only those would wrongly answer with
  // face 0.
  for (unsigned index : {1u, 2u, 0x10000u, 0xFFFFFFFFu})
    EXPECT_FALSE(ParsedFace::parse(detail::fallback_face_bytes(), index).has_value()) << index;
}

TEST(GlyphCoverage, FillsTheOutlineAtTheSizeAboveTheBaseline) {
  const ParsedFace face = parsed(detail::fallback_face_bytes());
  // Cap height as a fraction of the em. Multiplied by the pixels per em it gives the expected
  // pixel height, so 0.7 at 40 would be 28 rows.
  const double cap = double(face.cap_height()) / face.units_per_em();
  const std::uint32_t h = *face.glyph_index(U'H');
  // The fractional size makes sure that sizes are not limited to whole pixels.
  for (const double ppem : {12.0, 40.0, 100.5}) {
    SCOPED_TRACE(ppem);
    const auto bitmap = face.coverage(h, ppem);
    ASSERT_TRUE(bitmap.has_value());
    // One byte per pixel with no padding between rows, which the row-major indexing below depends
    // on.
    ASSERT_EQ(bitmap->coverage.size(), std::size_t(bitmap->width) * bitmap->height);
    // An "H" stands on the baseline and reaches cap height.
    EXPECT_NEAR(bitmap->top, cap * ppem, 1.5);
    EXPECT_NEAR(bitmap->height, cap * ppem, 2);
    EXPECT_GE(bitmap->left, 0);
    EXPECT_LT(bitmap->width, ppem);
    // Its stems are solid down the left and right edges, its middle open
    // above and below the bar.
    const auto at = [&](int x, int y) { return bitmap->coverage[std::size_t(y) * bitmap->width + x]; };
    const int mid = bitmap->width / 2;
    int solid_left = 0, open_middle = 0;
    for (int y = 0; y < bitmap->height; ++y) {
      // An eighth of the width in from the left edge should fall inside the left stem. The
      // comparison yields 0 or 1, so the sum counts the rows that are more than half covered.
      solid_left += at(bitmap->width / 8, y) > 128;
      open_middle += at(mid, y) < 64;
    }
    EXPECT_GT(solid_left, bitmap->height * 3 / 4);
    // The crossbar covers some rows of the middle column, so only more than half of them have to
    // be open.
    EXPECT_GT(open_middle, bitmap->height / 2);
  }

  const auto space = face.coverage(*face.glyph_index(U' '), 40);
  ASSERT_TRUE(space.has_value());
  // The product is tested because a blank bitmap may have either dimension at zero. A blank glyph
  // is a success with no pixels, not a failure.
  EXPECT_EQ(space->width * space->height, 0);
  EXPECT_TRUE(space->coverage.empty());

  // Sizes that are zero, negative, not finite or too large are refused before they can decide the
  // size of a bitmap. NaN needs its own case since it compares false with every bound.
  for (const double ppem : {0.0, -1.0, std::nan(""), double(INFINITY), 1024.5, 1e9})
    EXPECT_FALSE(face.coverage(h, ppem).has_value()) << ppem;
  // Ids run from 0 to the count minus one, so the count itself is the first id past the end.
  EXPECT_FALSE(face.coverage(face.glyph_count(), 40).has_value());
  // Sizing does not disturb the unscaled reads.
  EXPECT_EQ(face.advance_units(h), parsed(detail::fallback_face_bytes()).advance_units(h));
}

TEST(BoundedOutline, GivesClosedPolygonsInEmWithTheirBox) {
  const ParsedFace face = parsed(detail::fallback_face_bytes());
  const auto glyph = face.glyph_index(U'O');
  ASSERT_TRUE(glyph);
  // The advance is given by the caller and handed back unchanged. 0.75 is merely a recognisable
  // value, exact in binary, so it can be compared with EXPECT_EQ.
  const auto outline = script::bounded_outline(face, *glyph, 0.75);
  ASSERT_TRUE(outline.has_value());
  EXPECT_EQ(outline->contours.size(), 2u);  // outside and counter
  EXPECT_EQ(outline->advance, 0.75);
  for (const Contour& c : outline->contours) {
    EXPECT_GE(c.size(), 3u);
    // Polygons close implicitly: the last point joins the first without repeating it.
    EXPECT_NE(c.front(), c.back());
    for (const Point& p : c) {
      EXPECT_GE(p.x, outline->min_x);
      EXPECT_LE(p.x, outline->max_x);
      EXPECT_GE(p.y, outline->min_y);
      EXPECT_LE(p.y, outline->max_y);
    }
  }
  // An "O" stands on the baseline and reaches about cap height, in em.
  const double cap = double(face.cap_height()) / face.units_per_em();
  // Round letters usually reach slightly past the baseline and the cap height, so the limits are
  // loose.
  EXPECT_NEAR(outline->min_y, 0, 0.05);
  EXPECT_NEAR(outline->max_y, cap, 0.05);

  // A space has no outline, and neither has a glyph id past the end.
  EXPECT_EQ(script::bounded_outline(face, *face.glyph_index(U' '), 0.25).error(), GlyphError::Unusable);
  EXPECT_EQ(script::bounded_outline(face, face.glyph_count(), 0.25).error(), GlyphError::Unusable);
}

// ---- Typed text ----

TEST(ScriptOutline, EmptyTextHasOnlyTheFaceMetrics) {
  const ParsedFace face = parsed(detail::script_face_bytes());
  const double em = face.units_per_em();
  // Empty text succeeds and still carries ascent and descent, which separates it from refused
  // text, where these are zero.
  const ScriptOutline out = script::script_outline("");
  EXPECT_TRUE(out.contours.empty());
  EXPECT_EQ(out.advance, 0);
  EXPECT_EQ(out.ascent, face.ascent() / em);
  EXPECT_EQ(out.descent, face.descent() / em);
  EXPECT_LT(out.descent, 0);
  // The order is min x, min y, max x, max y. With no points the box comes from the advance and the
  // face's vertical metrics alone.
  EXPECT_EQ(out.bounds(), (std::array<double, 4>{0, out.descent, 0, out.ascent}));
}

TEST(ScriptOutline, OutlinesUpTo256Characters) {
  struct Case {
    std::string text;
    bool outlined;
  };
  std::string e_acute;
  // This character takes two bytes in UTF-8, so a limit wrongly counted in bytes would refuse the
  // string at half the permitted length.
  for (int i = 0; i < 256; ++i) e_acute += "\u00e9";
  const Case cases[] = {
      {std::string(256, 'a'), true},
      {std::string(257, 'a'), false},
      {e_acute, true},  // 512 bytes, 256 characters
      {e_acute + "a", false},
  };
  for (const Case& c : cases) {
    // The four byte lengths, 256, 257, 512 and 513, differ and so identify the failing case.
    SCOPED_TRACE(c.text.size());
    const ScriptOutline out = script::script_outline(c.text);
    EXPECT_EQ(!out.contours.empty(), c.outlined);
    EXPECT_EQ(out.advance > 0, c.outlined);
    // Text over the limit is not cut to 256 characters: the whole result is empty, metrics
    // included.
    if (!c.outlined) {
      EXPECT_EQ(out.ascent, 0);
      EXPECT_EQ(out.descent, 0);
    }
  }
}

TEST(ScriptOutline, AdvancesByEachGlyphAndSkipsWhatNoFaceHas) {
  const ParsedFace face = parsed(detail::script_face_bytes());
  const double em = face.units_per_em();
  // Both dereferences rely on the handwriting face having the character, so use this only for
  // characters known to be in it.
  auto advance_of = [&](char32_t c) { return *face.advance_units(*face.glyph_index(c)) / em; };

  const ScriptOutline space = script::script_outline(" ");
  EXPECT_TRUE(space.contours.empty());
  EXPECT_EQ(space.advance, advance_of(U' '));

  const ScriptOutline ab = script::script_outline("ab");
  const ScriptOutline a = script::script_outline("a");
  // The sum is exact, so a kerning adjustment between the two letters would fail here.
  EXPECT_EQ(ab.advance, advance_of(U'a') + advance_of(U'b'));
  // The second glyph is placed at the first one's advance.
  const ScriptOutline b = script::script_outline("b");
  ASSERT_EQ(ab.contours.size(), a.contours.size() + b.contours.size());
  // Contours are stored in text order, so the first contour of "b" follows directly after those of
  // "a".
  const Point moved = ab.contours[a.contours.size()][0];
  EXPECT_NEAR(moved.x, b.contours[0][0].x + advance_of(U'a'), 1e-12);
  // Placing a glyph shifts x only, which lets y be compared exactly.
  EXPECT_EQ(moved.y, b.contours[0][0].y);

  // A Chinese character is in neither face: no space, no contour.
  const ScriptOutline skipped = script::script_outline("a\u6F22b");
  EXPECT_EQ(skipped.advance, ab.advance);
  EXPECT_EQ(skipped.contours.size(), ab.contours.size());
}

TEST(ScriptOutline, GreekComesShearedFromTheFallbackFace) {
  const ParsedFace script_face = parsed(detail::script_face_bytes());
  const ParsedFace fallback = parsed(detail::fallback_face_bytes());
  // If the handwriting face had this letter, the fallback would not be used and the comparisons
  // below would test nothing.
  ASSERT_FALSE(script_face.glyph_index(U'\u03B1'));  // the handwriting face has no Greek
  const auto alpha = fallback.glyph_index(U'\u03B1');
  ASSERT_TRUE(alpha);

  // Fallback characters are scaled to the handwriting face's cap height.
  double ratio = 1;
  if (script_face.cap_height() > 0 && fallback.cap_height() > 0) {
    ratio = (double(script_face.cap_height()) / script_face.units_per_em()) /
            (double(fallback.cap_height()) / fallback.units_per_em());
    // The clamp keeps odd metrics in one face from making fallback letters less than half or more
    // than twice their own size.
    ratio = std::clamp(ratio, 0.5, 2.0);
  }
  // The advance of 0 is a placeholder, since only the contours of this upright copy are used.
  const auto upright = script::bounded_outline(fallback, *alpha, 0);
  ASSERT_TRUE(upright.has_value());
  const ScriptOutline typed = script::script_outline("\u03B1");
  ASSERT_EQ(typed.contours.size(), upright->contours.size());
  for (std::size_t i = 0; i < typed.contours.size(); ++i) {
    // Comparing point by point works because scaling and shearing change neither the number nor
    // the order of the points.
    ASSERT_EQ(typed.contours[i].size(), upright->contours[i].size());
    for (std::size_t j = 0; j < typed.contours[i].size(); ++j) {
      const Point u = upright->contours[i][j];
      const Point t = typed.contours[i][j];
      // The same formula as for the pen, with no offset. At ratio 0.8 the point (0.5, 0.5) goes to
      // y = 0.4 and x = 0.4 plus the slant times 0.4.
      EXPECT_NEAR(t.x, ratio * u.x + script::kFallbackSlant * ratio * u.y, 1e-9);
      EXPECT_NEAR(t.y, ratio * u.y, 1e-9);
    }
  }
  // The advance is scaled but not slanted, so the shear does not widen the spacing.
  EXPECT_NEAR(typed.advance, ratio * *fallback.advance_units(*alpha) / fallback.units_per_em(), 1e-12);
}

TEST(ScriptOutline, BoundsCoverEveryPointAndIgnoreNaN) {
  ScriptOutline out;
  out.advance = 2;
  out.ascent = 0.9;
  out.descent = -0.3;
  out.contours = {{{-0.5, 0}, {1, 1.2}, {std::nan(""), -0.7}}, {{2.5, std::nan("")}, {0, 0}, {1, 0}}};
  // Each coordinate counts separately: -0.7 and 2.5 come from points whose other coordinate is
  // NaN. The advance of 2, ascent of 0.9 and descent of -0.3 are all exceeded by points here.
  EXPECT_EQ(out.bounds(), (std::array<double, 4>{-0.5, -0.7, 2.5, 1.2}));
  const ScriptOutline typed = script::script_outline("Signature");
  const auto box = typed.bounds();
  for (const Contour& c : typed.contours)
    for (const Point& p : c) {
      EXPECT_GE(p.x, box[0]);
      EXPECT_LE(p.y, box[3]);
    }
}

// ---- Japanese ----

TEST(JapaneseGlyph, OutlinesACharacterWithItsAdvance) {
  // A null pointer means the build has no such font, which is a reason to skip and not a failure.
  const QuarnFont* font = quarn::document_japanese_font();
  if (!font) GTEST_SKIP() << "built without in-house faces";
  const ParsedFace face = parsed(font->data);
  const char32_t sun = U'\u65E5';
  const auto glyph = face.glyph_index(sun);
  ASSERT_TRUE(glyph);

  const auto outline = script::japanese_glyph_from(*font, sun);
  ASSERT_TRUE(outline.has_value()) << outline.error().display();
  EXPECT_GT(outline->advance, 0);
  EXPECT_LE(outline->advance, 2);
  // The advance is the font's own width over its em, with no scaling towards the handwriting face.
  EXPECT_EQ(outline->advance, double(*face.advance_units(*glyph)) / face.units_per_em());
  EXPECT_GE(outline->contours.size(), 2u);
  EXPECT_GE(outline->min_x, 0);
  EXPECT_LE(outline->max_x, outline->advance);
  EXPECT_GT(outline->max_y, outline->min_y);

  // A character the font lacks is an error here, whereas typed text skips it.
  EXPECT_EQ(script::japanese_glyph_from(*font, U'\U0010FFFF').error(), GlyphError::Unusable);

  // A space: its advance and nothing to draw.
  const auto space = script::japanese_glyph_from(*font, U' ');
  ASSERT_TRUE(space.has_value()) << space.error().display();
  EXPECT_TRUE(space->contours.empty());
  EXPECT_GT(space->advance, 0);
  // With nothing drawn, the right edge of the box is taken from the advance.
  EXPECT_EQ(space->max_x, space->advance);
}

TEST(JapaneseGlyph, RefusesFontDataThatIsNotOneFont) {
  const QuarnFont* font = quarn::document_japanese_font();
  if (!font) GTEST_SKIP() << "built without in-house faces";
  // A collection header in front of the same tables, a short file, and the real
  // font cut off after its header.
  std::vector<std::uint8_t> collection(font->data.begin(), font->data.begin() + 64);
  // Only the four-byte tag changes, to the one that marks a font collection. The remaining bytes
  // are still those of the real font.
  collection[0] = 't', collection[1] = 't', collection[2] = 'c', collection[3] = 'f';
  // The second case has 11 bytes, one fewer than the 12-byte header that opens a single font.
  const std::vector<std::uint8_t> cases[] = {
      collection,
      {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      std::vector<std::uint8_t>(font->data.begin(), font->data.begin() + 256),
  };
  for (const auto& bytes : cases) {
    // The font record is shared and const, so each case replaces the data in its own copy.
    QuarnFont copy = *font;
    copy.data = bytes;
    EXPECT_EQ(script::japanese_glyph_from(copy, U'\u65E5').error(), GlyphError::Unusable);
  }
}
