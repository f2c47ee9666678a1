// The glyph widths and boxes of the fourteen standard fonts as the build read them
// from their AFM files (see tools/standard_widths.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tavrel::fonts::detail {

struct AfmGlyph {
  std::string_view name;
  std::uint16_t width;
  std::int16_t code;  // in the face's own encoding, 0-255; -1: not encoded
  // llx, lly, urx, ury in thousandths of the size; all 0 for a glyph without ink.
  std::array<std::int16_t, 4> box;
};

// The twelve faces in the order of fonts::StandardFace, then Symbol and
// ZapfDingbats; each face's glyphs in file order.
inline constexpr std::size_t kSymbolFace = 12;
inline constexpr std::size_t kDingbatsFace = 13;
extern const std::array<std::span<const AfmGlyph>, 14> kAfmFaces;

}  // namespace tavrel::fonts::detail
