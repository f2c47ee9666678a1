// Feeds arbitrary bytes to the font reader as a face of the in-house table:
// character lookups, advances, bounded outlines and coverage bitmaps of the
// first glyphs, and shaping through the same bytes.
#include <cstddef>
#include <cstdint>

#include "fonts/outline.h"
#include "fonts/shaping.h"

using namespace tavrel::fonts;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (auto face = ParsedFace::parse(bytes)) {
    const std::uint32_t count = face->glyph_count();
    for (std::uint32_t glyph = 0; glyph < count && glyph < 32; ++glyph) {
      (void)script::bounded_outline(*face, glyph, 1);
      (void)face->coverage(glyph, glyph % 2 ? 13.5 : 40);
    }
    for (char32_t c : {U'A', U'\u65E5', U'\u0644', U'\x20'}) (void)face->glyph_index(c);
  }
  if (auto shaper = ShapingFace::make(bytes)) {
    (void)shaper->shape("Ab \u0633\u0644\u0627\u0645 \u0661\u0662", Direction::FromScript);
    (void)shaper->shape("\u05E9\u05DC\u05D5\u05DD", Direction::LeftToRight, "Hebr");
  }
  const QuarnFont font{"Fuzz", "Regular", {}, bytes};
  (void)script::japanese_glyph_from(font, U'\u65E5');
  return 0;
}
