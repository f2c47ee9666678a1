// The glyph widths and boxes of the fourteen standard fonts as the build read them
// from their AFM files (see tools/standard_widths.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/short_text.h"

namespace tavrel::fonts::detail {

// The name held in place, so that the tables need no relocation at start.
struct AfmGlyph {
  platform::ShortText<23> name;
  std::uint16_t width;
  std::int16_t code;  // in the face's own encoding, 0-255; -1: not encoded
  // llx, lly, urx, ury in thousandths of the size; all 0 for a glyph without ink.
  std::array<std::int16_t, 4> box;
};

// The twelve faces in the order of fonts::StandardFace, then Symbol and
// ZapfDingbats; each face's glyphs in file order.
inline constexpr std::size_t kSymbolFace = 12;
inline constexpr std::size_t kDingbatsFace = 13;
inline constexpr std::size_t kAfmFaceCount = 14;
// Every face's glyphs one after another; face f's are those from
// kAfmFaceStarts[f] up to kAfmFaceStarts[f + 1].
extern const AfmGlyph kAfmGlyphs[];
extern const std::array<std::uint16_t, kAfmFaceCount + 1> kAfmFaceStarts;

inline std::span<const AfmGlyph> afm_face(std::size_t face) {
  return {kAfmGlyphs + kAfmFaceStarts[face], kAfmGlyphs + kAfmFaceStarts[face + 1]};
}

}  // namespace tavrel::fonts::detail
