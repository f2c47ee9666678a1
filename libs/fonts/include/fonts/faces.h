// The faces built into the program: the in-house family (Japanese and Arabic
// faces, generated into a static table at build time) and the choice of face
// for each use.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::fonts {

// One face of the in-house family, compiled into the program. Every field
// refers to constant data that lives as long as the program.
struct QuarnFont {
  std::string_view family;
  std::string_view style;
  // ISO 15924 script tags of the writing systems the face serves ("Jpan", "Arab", ...).
  std::span<const std::string_view> scripts;
  // The whole font file.
  std::span<const std::uint8_t> data;

  // Family and style joined by one space.
  std::string name() const;
  bool serves(std::string_view script) const;
};

namespace quarn {

// The static table, in the order of the font files' names; empty in a build
// made without in-house faces.
std::span<const QuarnFont> table();

// Faces for Japanese document text: the "Regular" faces that serve "Jpan",
// then the other faces that serve it, each in table order.
std::vector<const QuarnFont*> document_faces();
// The first of those, or null.
const QuarnFont* document_japanese_font();
// Faces for document text that the standard fonts cannot show: those of
// document_faces(), then the built-in fallback face, whose Greek and
// Cyrillic blocks are whole where the Japanese faces hold only the basic
// letters (no accented Greek). Empty when there is no Japanese face.
std::vector<const QuarnFont*> document_fallback_faces();
// The same list as document_faces().
std::vector<const QuarnFont*> document_japanese_fonts_for_style();
// Faces for Chinese, Japanese and Korean text in the user interface.
std::vector<const QuarnFont*> ui_cjk_fonts();
// Faces for Arabic text in the user interface.
std::vector<const QuarnFont*> ui_arabic_fonts();
// The face for Arabic document text (a "Regular" face serving "Arab" when
// there is one), or null.
const QuarnFont* document_arabic_font();

// The same choices over any table, for callers and tests with their own.
std::vector<const QuarnFont*> document_faces_in(std::span<const QuarnFont> table);
std::vector<const QuarnFont*> ui_cjk_fonts_in(std::span<const QuarnFont> table);
std::vector<const QuarnFont*> ui_arabic_fonts_in(std::span<const QuarnFont> table);
const QuarnFont* document_arabic_font_in(std::span<const QuarnFont> table);

}  // namespace quarn
}  // namespace tavrel::fonts
