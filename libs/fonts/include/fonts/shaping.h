// Arabic text shaped with OpenType rules by the in-house Arabic face, and its
// glyphs as outlines.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/outline.h"

namespace tavrel::fonts {

struct ShapedGlyph {
  std::uint32_t id = 0;
  // From the start of the cluster, in em.
  double x = 0;
  double y = 0;
};

// One cluster of shaped text: glyphs that together stand for a piece of the
// source text.
struct ShapedCluster {
  std::vector<ShapedGlyph> glyphs;
  // The source text from the cluster's offset up to the next cluster's
  // offset (or the end); empty when those offsets are not character boundaries.
  std::string text;
  // In em.
  double advance = 0;
};

namespace arabic {

// Whether the Arabic face maps the character; false in a build without one.
bool arabic_has(char32_t c);

// A glyph of the Arabic face by id; a glyph without an outline (a space)
// gives an empty outline that spans its advance.
std::expected<GlyphOutline, GlyphError> arabic_glyph(std::uint32_t glyph);

// Shapes UTF-8 text with the Arabic face; clusters in output (visual) order.
// A character the face lacks fails the whole call with Unusable.
std::expected<std::vector<ShapedCluster>, GlyphError> shape_arabic(std::string_view text,
                                                                   bool right_to_left);

}  // namespace arabic
}  // namespace tavrel::fonts
