// The glyph widths of the twelve standard faces as the build read them from
// their AFM files (see tools/standard_widths.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace tavrel::fonts::detail {

struct AfmGlyph {
  std::string_view name;
  std::uint16_t width;
};

// In the order of fonts::StandardFace; each face's glyphs in file order.
extern const std::array<std::span<const AfmGlyph>, 12> kAfmFaces;

}  // namespace tavrel::fonts::detail
