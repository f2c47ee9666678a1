// This program is built without in-house faces: everything that needs one
// says so, and typed signatures still work.
#include <gtest/gtest.h>

#include "fonts/faces.h"
#include "fonts/outline.h"
#include "fonts/shaping.h"

using namespace tavrel::fonts;

TEST(WithoutInHouseFaces, ListsAreEmptyAndArabicHasNoFace) {
  EXPECT_TRUE(quarn::table().empty());
  EXPECT_TRUE(quarn::document_faces().empty());
  EXPECT_TRUE(quarn::document_japanese_fonts_for_style().empty());
  EXPECT_TRUE(quarn::ui_cjk_fonts().empty());
  EXPECT_TRUE(quarn::ui_arabic_fonts().empty());
  // With no candidate face these two return null, not an error, so a caller has to test the
  // pointer before using it.
  EXPECT_EQ(quarn::document_japanese_font(), nullptr);
  EXPECT_EQ(quarn::document_arabic_font(), nullptr);

  EXPECT_FALSE(arabic::arabic_has(U'\u0644'));
  // Empty, Arabic and Latin text all give the same error: the missing face is reported whatever
  // the text holds, even when there is nothing to shape.
  for (const char* text : {"", "\u0633\u0644\u0627\u0645", "abc"})
    EXPECT_EQ(arabic::shape_arabic(text, true).error(), GlyphError::NoFace) << text;
  // NoFace, not Unusable, which is kept for a glyph that a present face cannot supply.
  EXPECT_EQ(arabic::arabic_glyph(0).error(), GlyphError::NoFace);
  EXPECT_EQ(arabic::arabic_glyph(1).error(), GlyphError::NoFace);
  EXPECT_EQ(GlyphError(GlyphError::NoFace).display(), "the face needed is not built in");
}

TEST(WithoutInHouseFaces, TypedSignaturesStillHaveTheirFaces) {
  // Mixes Latin letters with U+03A9, a Greek capital omega; neither script depends on the in-house
  // table.
  const ScriptOutline out = script::script_outline("Ana \u03A9");
  EXPECT_FALSE(out.contours.empty());
  EXPECT_GT(out.advance, 0);
  EXPECT_GT(out.ascent, 0);
}
