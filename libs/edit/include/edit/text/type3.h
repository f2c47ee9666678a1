// Type 3 fonts generated for edited text that neither the text's own font
// nor a standard font can show (Japanese, Greek, Cyrillic, ...): every
// character becomes a glyph procedure of filled polygons taken from the
// built-in Japanese-capable face, at most 240 glyphs to a font, and the text
// is written as runs of one-byte codes, one run per font.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/document.h"
#include "edit/error.h"
#include "edit/text/wrap.h"
#include "fonts/faces.h"
#include "fonts/outline.h"

namespace tavrel::edit::text {

// Glyphs to one generated font: codes 1 to 240.
inline constexpr std::size_t kType3Glyphs = 240;
// Lines in one bfchar block of a ToUnicode map: strict readers drop a map
// whose blocks hold more.
inline constexpr std::size_t kBfcharBlock = 100;

// The fonts built for one piece of text.
struct Type3Fallback {
  // Resource names in order of creation; the position is the font index.
  std::vector<std::string> font_names;
  // Every distinct character's advance in em (after the spacing
  // adjustment), in order of first appearance.
  std::vector<Advance> widths;
  // Which font (index) and one-byte code draw each character.
  std::map<char32_t, std::pair<std::uint32_t, std::uint8_t>> codes;
  // The family of the face the glyphs were taken from.
  std::string_view family;
};

// One glyph while the fonts are built.
struct Type3Glyph {
  std::string procedure;
  double advance = 0;  // em
  char32_t character = 0;
  std::uint8_t code = 0;
};

// One run of text in one generated font.
struct Type3Run {
  std::string font;
  std::string codes;

  friend bool operator==(const Type3Run&, const Type3Run&) = default;
};

// Whether the text has a character, tab aside, without a WinAnsi byte.
bool needs_type3(std::string_view text);

// Builds the fonts for every distinct character of the UTF-8 text from the
// first of `faces` that has them all (else the first face), adds their
// objects to the document and stores the font dictionaries directly in
// `fonts` (the caller's working copy of a page's /Font resources) under
// LVJp, LVJp1, ... On failure nothing has been changed.
EditResult<Type3Fallback> type3_font(cos::Document& doc, cos::Dict& fonts, std::string_view text,
                                     std::span<const fonts::QuarnFont* const> faces);
// The same with the faces built into the program.
EditResult<Type3Fallback> type3_font(cos::Document& doc, cos::Dict& fonts, std::string_view text);

// The glyph procedure and advance of one character's outline (em units),
// with Greek and Cyrillic letters narrowed to their ink.
Type3Glyph type3_glyph(char32_t character, const fonts::GlyphOutline& outline, std::uint8_t code);

// The ToUnicode map of one font's glyphs, in blocks of at most 100 codes.
std::string type3_to_unicode(std::span<const Type3Glyph> glyphs);
// The same for one-byte codes that each stand for a UTF-8 text (a character
// above U+FFFF as its surrogate pair), in the order given.
std::string to_unicode_map(std::span<const std::pair<std::uint8_t, std::string>> codes);

// The glyphs of one generated font, collected while its procedures are
// stored: /CharProcs, /Differences (after the first code, 1) and /Widths in
// code order.
struct Type3Glyphs {
  cos::Dict procs;
  cos::Array differences{cos::Object(std::int64_t{1})};
  cos::Array widths;
  std::int64_t count = 0;
  // Adds code `count + 1` ("g01", "g02", …) drawn by the stored procedure.
  void add(std::uint32_t procedure, double advance_em);
};

// Stores a font descriptor of a generated font and the font dictionary:
// /Type, /Subtype, /Name (when given), /FontDescriptor, /FontBBox, the
// 1/1000 /FontMatrix, /FirstChar 1, /LastChar, /Widths, /Encoding,
// /CharProcs and /ToUnicode. The descriptor's number.
std::uint32_t add_type3_descriptor(cos::Document& doc, std::string_view font_name, std::string_view family,
                                   std::int64_t flags);
cos::Dict type3_font_dict(std::optional<std::string_view> name, std::uint32_t descriptor, cos::Array bbox,
                          Type3Glyphs glyphs, std::uint32_t to_unicode);

// The text as runs of codes; none when a character has no code, or the
// fallback none at all. An empty text gives no runs.
std::optional<std::vector<Type3Run>> type3_encode(const Type3Fallback& fallback, std::string_view text);

// The numbers of glyph procedures: whole values without a point (negative
// zero "-0"), else four decimals with trailing zeros and point removed.
std::string pdf_num(double v);

// The error for text that needs the Japanese fallback face in a build
// without one.
EditError no_japanese_font();

}  // namespace tavrel::edit::text
