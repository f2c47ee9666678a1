/*
 * Checks that text becomes clusters of glyph ids with advances, and that those ids lead to
 * outlines. Two routes are covered: the built-in Arabic face behind free functions, and a shaping
 * object made from any font bytes. Clusters come out in visual order, so the tests rebuild the
 * input by joining cluster texts, backwards for right-to-left results. The threading test must run
 * before other uses of the Arabic functions, because it is about their first call. Tests that need
 * the in-house Arabic face skip when it is absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "faces_embedded.h"
#include "fonts/faces.h"
#include "fonts/outline.h"
#include "fonts/shaping.h"

using namespace tavrel::fonts;

namespace {

// Deliberately before any other use in its process: the first calls race.
TEST(ArabicThreads, FirstCallsFromSeveralThreadsSeeOneFace) {
  if (!quarn::document_arabic_font()) GTEST_SKIP() << "built without an in-house Arabic face";
  const std::string salam = "\u0633\u0644\u0627\u0645";
  // Both vectors get their full size before a thread starts. Each thread then writes only to its
  // own slot, so no lock is needed.
  std::vector<std::vector<std::uint32_t>> ids(6);
  std::vector<std::size_t> contours(6);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < ids.size(); ++t) {
    // The index is captured by value because the loop changes it while earlier threads are still
    // running.
    threads.emplace_back([&, t] {
      const auto clusters = arabic::shape_arabic(salam, true);
      // A thread whose shaping fails leaves its list empty, and the check after the join reports
      // that.
      if (!clusters) return;
      for (const ShapedCluster& c : *clusters)
        for (const ShapedGlyph& g : c.glyphs) {
          ids[t].push_back(g.id);
          if (auto outline = arabic::arabic_glyph(g.id)) contours[t] += outline->contours.size();
        }
    });
  }
  // The results may be read only after every thread has been joined.
  for (std::thread& t : threads) t.join();
  for (std::size_t t = 0; t < ids.size(); ++t) {
    EXPECT_FALSE(ids[t].empty());
    // Equal ids and equal contour totals show that no thread saw a different or half-prepared
    // face.
    EXPECT_EQ(ids[t], ids[0]);
    EXPECT_EQ(contours[t], contours[0]);
  }
}

// Holds the in-house font and a separate parse of it, from which the tests take expected ids,
// counts and widths without going through the shaper.
class Arabic : public ::testing::Test {
 protected:
  void SetUp() override {
    font_ = quarn::document_arabic_font();
    // A skip or a fatal failure in SetUp keeps the test body from running, so the bodies may use
    // both members without checking them.
    if (!font_) GTEST_SKIP() << "built without an in-house Arabic face";
    face_ = ParsedFace::parse(font_->data);
    ASSERT_TRUE(face_.has_value());
  }
  const QuarnFont* font_ = nullptr;
  std::optional<ParsedFace> face_;
};

// Puts cluster texts back into reading order. Clusters "c", "b", "a" from a right-to-left run give
// "abc" when reversed. The text within a cluster is left alone.
std::string joined(const std::vector<ShapedCluster>& clusters, bool reversed) {
  std::string out;
  if (reversed)
    for (auto it = clusters.rbegin(); it != clusters.rend(); ++it) out += it->text;
  else
    for (const ShapedCluster& c : clusters) out += c.text;
  return out;
}

}  // namespace

TEST_F(Arabic, ShapesSalamIntoClustersWithAJoinedLam) {
  const std::string lam = "\u0644";
  const std::string salam = "\u0633" + lam + "\u0627\u0645";

  const auto alone = arabic::shape_arabic(lam, true);
  ASSERT_TRUE(alone.has_value());
  ASSERT_EQ(alone->size(), 1u);
  ASSERT_EQ(alone->front().glyphs.size(), 1u);
  // The glyph of the letter standing alone is the reference: inside a word the shaper has to
  // choose something else.
  const std::uint32_t isolated = alone->front().glyphs[0].id;
  EXPECT_EQ(alone->front().text, lam);

  for (const bool rtl : {true, false}) {
    SCOPED_TRACE(rtl);
    const auto clusters = arabic::shape_arabic(salam, rtl);
    ASSERT_TRUE(clusters.has_value()) << clusters.error().display();
    ASSERT_GE(clusters->size(), 2u);
    // Right to left comes out in visual order: the last cluster holds the start.
    EXPECT_EQ(joined(*clusters, rtl), salam);
    // The search is for a cluster that contains the letter, not one that equals it, because lam
    // and the alef after it may merge into one ligature and share a cluster.
    const auto with_lam = std::find_if(clusters->begin(), clusters->end(),
                                       [&](const ShapedCluster& c) { return c.text.find(lam) != std::string::npos; });
    ASSERT_NE(with_lam, clusters->end());
    ASSERT_FALSE(with_lam->glyphs.empty());
    for (const ShapedGlyph& g : with_lam->glyphs) {
      EXPECT_NE(g.id, isolated);
      // The id from the character map is ruled out too, since getting it would mean that
      // characters were only looked up and not shaped.
      EXPECT_NE(g.id, *face_->glyph_index(U'\u0644'));
    }
    double width = 0;
    for (const ShapedCluster& c : *clusters) {
      EXPECT_GE(c.advance, 0);
      width += c.advance;
      for (const ShapedGlyph& g : c.glyphs) {
        EXPECT_LT(g.id, face_->glyph_count());
        EXPECT_TRUE(arabic::arabic_glyph(g.id).has_value());
      }
    }
    // Advances are in em, so this is a broad plausibility range for a four-letter word. Widths
    // left in font units would be far above it.
    EXPECT_GT(width, 0.5);
    EXPECT_LT(width, 4);
  }
}

// Empty text is a success without clusters, while one missing character or one byte that is
// invalid in UTF-8 fails the whole text. The caller gets no partial result.
TEST_F(Arabic, EmptyTextAndMissingCharacters) {
  const auto empty = arabic::shape_arabic("", true);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  // A character the face lacks fails the whole text, even among Arabic ones.
  for (const char* text : {"\u0633\u4E00", "\xEE\x80\x80", "\u0633\xFF"})
    EXPECT_EQ(arabic::shape_arabic(text, true).error(), GlyphError::Unusable) << text;

  // The query answers for single characters, so a caller can learn beforehand whether one of them
  // would make shaping fail.
  struct Case {
    char32_t c;
    bool has;
  };
  for (const Case& c :
       {Case{U'\u0644', true}, Case{U'\u0627', true}, Case{U'\u4E00', false}, Case{U'\U0010FFFF', false}})
    EXPECT_EQ(arabic::arabic_has(c.c), c.has) << std::hex << std::uint32_t(c.c);
}

TEST_F(Arabic, GlyphsByIdWithinTheFace) {
  const std::uint32_t count = face_->glyph_count();
  // The glyph count is the first id past the end. The largest 32-bit value is tried as well, at
  // the far end of the range.
  EXPECT_EQ(arabic::arabic_glyph(count).error(), GlyphError::Unusable);
  EXPECT_EQ(arabic::arabic_glyph(0xFFFFFFFF).error(), GlyphError::Unusable);

  const double em = face_->units_per_em();
  const std::uint32_t space = *face_->glyph_index(U' ');
  const auto blank = arabic::arabic_glyph(space);
  ASSERT_TRUE(blank.has_value());
  EXPECT_TRUE(blank->contours.empty());
  EXPECT_EQ(blank->advance, *face_->advance_units(space) / em);
  EXPECT_GT(blank->advance, 0);
  // A blank glyph has a flat box: it runs from 0 to the advance in x and has no height.
  EXPECT_EQ((std::array{blank->min_x, blank->min_y, blank->max_x, blank->max_y}),
            (std::array{0.0, 0.0, blank->advance, 0.0}));

  // This id comes from the character map and is therefore the unjoined letter, which is enough for
  // testing an outline by id.
  const std::uint32_t lam = *face_->glyph_index(U'\u0644');
  const auto outline = arabic::arabic_glyph(lam);
  ASSERT_TRUE(outline.has_value());
  EXPECT_FALSE(outline->contours.empty());
  EXPECT_EQ(outline->advance, *face_->advance_units(lam) / em);
  EXPECT_GT(outline->max_y, 0.3);  // the lam's tall stem
}

// ---- Any face ----

TEST(ShapingFace, RefusesWhatIsNotAFont) {
  const std::vector<std::uint8_t> cases[] = {
      {}, {0, 1, 0, 0}, std::vector<std::uint8_t>(64, 0), {'O', 'T', 'T', 'O', 0, 0, 0, 0, 0, 0, 0, 0}};
  for (const auto& bytes : cases) EXPECT_FALSE(ShapingFace::make(bytes).has_value());
  // The bytes are a valid font here, but index 1 asks for a second face that they do not contain.
  EXPECT_FALSE(ShapingFace::make(detail::fallback_face_bytes(), 1).has_value());
}

TEST(ShapingFace, LatinKeepsItsOrderAndMissingCharactersFail) {
  const auto face = ShapingFace::make(detail::fallback_face_bytes());
  ASSERT_TRUE(face.has_value());
  const auto shaped = face->shape("Tavrel 12", Direction::FromScript);
  ASSERT_TRUE(shaped.has_value());
  EXPECT_FALSE(shaped->right_to_left);
  // Nine characters, the space included, give nine clusters, so no two letters are merged in this
  // text.
  ASSERT_EQ(shaped->clusters.size(), 9u);
  EXPECT_EQ(joined(shaped->clusters, false), "Tavrel 12");
  // Asked for, the other direction lays the same text out backwards.
  const auto backwards = face->shape("Tavrel 12", Direction::RightToLeft);
  ASSERT_TRUE(backwards.has_value());
  EXPECT_TRUE(backwards->right_to_left);
  EXPECT_EQ(joined(backwards->clusters, true), "Tavrel 12");
  // Inter has no Arabic.
  EXPECT_EQ(face->shape("a\u0644", Direction::FromScript).error(), GlyphError::Unusable);
  const auto empty = face->shape("", Direction::FromScript);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->clusters.empty());
}

TEST_F(Arabic, AnyFaceTakesItsDirectionFromTheScript) {
  const auto face = ShapingFace::make(font_->data);
  ASSERT_TRUE(face.has_value());
  struct Case {
    const char* text;
    bool right_to_left;
  };
  // In the fifth case the comma decides nothing and the letter after it sets the direction. The
  // last case needs the face to contain a, b and c, since a missing character would fail the
  // shaping.
  const Case cases[] = {
      {"\u0633\u0644\u0627\u0645", true},
      // Arabic-Indic digits are of the Arabic script; the Arabic comma
      // belongs to no particular one.
      {"\u0661\u0662\u0663", true},
      {"\u060C", false},
      {"\u060C\u0643", true},
      {"abc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto shaped = face->shape(c.text, Direction::FromScript);
    ASSERT_TRUE(shaped.has_value());
    EXPECT_EQ(shaped->right_to_left, c.right_to_left);
    // The direction that was found also decides how to join, so a wrong cluster order fails even
    // if the flag is right.
    EXPECT_EQ(joined(shaped->clusters, c.right_to_left), c.text);
  }
  // Through any face, the Arabic face shapes as the Arabic shaper does.
  const auto general = face->shape("\u0633\u0644\u0627\u0645", Direction::FromScript);
  // The flag is true because this text resolves to right to left through the script, and both
  // routes must use the same direction to be comparable.
  const auto arabic = arabic::shape_arabic("\u0633\u0644\u0627\u0645", true);
  ASSERT_TRUE(general.has_value() && arabic.has_value());
  ASSERT_EQ(general->clusters.size(), arabic->size());
  for (std::size_t i = 0; i < arabic->size(); ++i) {
    // The sizes are asserted before the ids are compared, which keeps the inner loop within both
    // lists.
    ASSERT_EQ(general->clusters[i].glyphs.size(), (*arabic)[i].glyphs.size());
    for (std::size_t g = 0; g < (*arabic)[i].glyphs.size(); ++g)
      EXPECT_EQ(general->clusters[i].glyphs[g].id, (*arabic)[i].glyphs[g].id);
  }
}
