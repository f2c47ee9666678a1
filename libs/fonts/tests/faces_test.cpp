/*
 * Checks how the in-house faces and the embedded window faces are chosen and stored. A hand-made
 * table drives the choosing functions that take a table, so their order can be checked whatever
 * the build holds; the real table is then checked through the functions without one. The last test
 * parses the window faces and measures glyphs to tell that each accessor returns the right kind of
 * face.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "faces_embedded.h"
#include "fonts/faces.h"
#include "fonts/outline.h"
#include "fonts/ui_faces.h"

using namespace tavrel::fonts;

namespace {

constexpr std::string_view kJpan[] = {"Jpan", "Hani"};
constexpr std::string_view kArab[] = {"Arab"};
constexpr std::string_view kHang[] = {"Hang"};

std::vector<std::string> names(const std::vector<const QuarnFont*>& faces) {
  std::vector<std::string> out;
  for (const QuarnFont* f : faces) out.push_back(f->name());
  return out;
}

}  // namespace

TEST(QuarnFaces, ChoosesRegularFacesFirstInTableOrder) {
  // Bold stands before Regular for both Serif JP and Naskh, so plain table order would fail. For
  // Japanese the one regular face, entry 2, moves to the front, and entries 0 and 5 follow in
  // table order.
  const QuarnFont table[] = {
      {"Serif JP", "Bold", kJpan, {}}, {"Naskh", "Bold", kArab, {}},        {"Serif JP", "Regular", kJpan, {}},
      {"Naskh", "Regular", kArab, {}}, {"Gothic KR", "Regular", kHang, {}}, {"Sans JP", "Light", kJpan, {}},
  };
  EXPECT_EQ(names(quarn::document_faces_in(table)),
            (std::vector<std::string>{"Serif JP Regular", "Serif JP Bold", "Sans JP Light"}));
  // Korean counts here as well: entries 2 and 4 are the regular ones, then come 0 and 5. Both
  // Naskh entries stay out.
  EXPECT_EQ(names(quarn::ui_cjk_fonts_in(table)),
            (std::vector<std::string>{"Serif JP Regular", "Gothic KR Regular", "Serif JP Bold", "Sans JP Light"}));
  EXPECT_EQ(names(quarn::ui_arabic_fonts_in(table)), (std::vector<std::string>{"Naskh Regular", "Naskh Bold"}));
  ASSERT_NE(quarn::document_arabic_font_in(table), nullptr);
  EXPECT_EQ(quarn::document_arabic_font_in(table)->name(), "Naskh Regular");
  // The lists point into the table itself.
  EXPECT_EQ(quarn::document_faces_in(table).front(), &table[2]);

  const QuarnFont latin_only[] = {{"Sans", "Regular", {}, {}}};
  EXPECT_TRUE(quarn::document_faces_in(latin_only).empty());
  EXPECT_EQ(quarn::document_arabic_font_in(latin_only), nullptr);
}

TEST(QuarnFaces, BuiltTableServesJapaneseAndArabic) {
  const auto table = quarn::table();
  ASSERT_EQ(table.size(), std::size_t{TAVREL_QUARN_FACE_COUNT});
  // A build may have no faces at all; the lookups below need at least one Japanese and one Arabic
  // face.
  if (table.empty()) GTEST_SKIP() << "built without in-house faces";
  for (const QuarnFont& f : table) {
    EXPECT_FALSE(f.family.empty());
    // An sfnt file opens with a 12-byte header, so anything shorter cannot be a font.
    EXPECT_GE(f.data.size(), 12u);
  }
  const QuarnFont* japanese = quarn::document_japanese_font();
  ASSERT_NE(japanese, nullptr);
  EXPECT_TRUE(japanese->serves("Jpan"));
  EXPECT_EQ(quarn::document_japanese_fonts_for_style(), quarn::document_faces());
  EXPECT_FALSE(quarn::ui_cjk_fonts().empty());
  const QuarnFont* arabic = quarn::document_arabic_font();
  ASSERT_NE(arabic, nullptr);
  EXPECT_TRUE(arabic->serves("Arab"));
  EXPECT_EQ(quarn::ui_arabic_fonts().front(), arabic);
}

TEST(UiFaces, EachFileIsEmbeddedOnceAndReadsAsItsFace) {
  // The window's regular face is the very bytes that typed signatures fall
  // back on, not a second copy.
  EXPECT_EQ(ui_faces::inter_regular().data(), detail::fallback_face_bytes().data());
  EXPECT_EQ(ui_faces::inter_regular().size(), detail::fallback_face_bytes().size());
  struct Case {
    std::span<const std::uint8_t> bytes;
    bool monospace;
  };
  for (const Case& c : {Case{ui_faces::inter_regular(), false}, Case{ui_faces::inter_medium(), false},
                        Case{ui_faces::inter_semibold(), false}, Case{ui_faces::jetbrains_mono(), true}}) {
    const auto face = ParsedFace::parse(c.bytes);
    ASSERT_TRUE(face.has_value());
    // Advance in font units. A narrow "i" and a wide "W" advance equally only in a monospaced
    // face.
    const auto width = [&](char32_t ch) { return face->advance_units(*face->glyph_index(ch)); };
    EXPECT_EQ(width(U'i') == width(U'W'), c.monospace);
  }
  EXPECT_NE(ui_faces::inter_medium().data(), ui_faces::inter_semibold().data());
}
