// Placing a recorded glyph: its box from T × G, its advance and writing
// mode. Inline, as recording calls it for every glyph shown.
#pragma once

#include <algorithm>
#include <cmath>

#include "render/page_text.h"
#include "render/text_extraction.h"

namespace tavrel::render::text {

// T × G (its translation the glyph's origin on the page), the advance
// width in glyph units and the writing mode. A glyph shown again in the
// same font, size and text state differs from the first showing only in
// the origin.
struct GlyphFrame {
  Matrix m;
  double advance = 0;
  bool vertical = false;
  // The box's bottom and top along y in glyph units: the descent and ascent
  // lines, or for vertical writing the vertical advance below the pen.
  double bottom = -200;
  double top = 800;
};

// The parts of a glyph's corners that do not depend on its origin: the
// advance along x, the bottom (negated) and the top along y.
struct GlyphExtent {
  double ax, ay, dx, dy, ux, uy;
};

inline GlyphExtent extent_of(const GlyphFrame& frame) {
  const Matrix& m = frame.m;
  const double w = frame.advance;
  return {w * m.a, w * m.b, -frame.bottom * m.c, -frame.bottom * m.d, frame.top * m.c, frame.top * m.d};
}

// The box of a glyph (`rect` and `quad` of `g`), from 0 to the advance
// along x and from its bottom to its top along y in glyph units, its corners' parts
// known and its origin at (ox, oy); false when it is dropped for a box that
// is not finite or larger than 10000 units.
inline bool place_glyph_at(const GlyphExtent& k, double ox, double oy, bool vertical, TextGlyph& g) {
  const double ex = ox + k.ax, ey = oy + k.ay;
  // The corners A, B, C, D: for horizontal writing A and B on the descent
  // line, at the origin and after the advance, C and D above them on the
  // ascent line; for vertical writing the same rectangle from D round.
  double c0x, c0y, c1x, c1y, c2x, c2y, c3x, c3y;
  if (vertical) {
    c0x = ox + k.ux, c0y = oy + k.uy;
    c1x = ox - k.dx, c1y = oy - k.dy;
    c2x = ex - k.dx, c2y = ey - k.dy;
    c3x = ex + k.ux, c3y = ey + k.uy;
  } else {
    c0x = ox - k.dx, c0y = oy - k.dy;
    c1x = ex - k.dx, c1y = ey - k.dy;
    c2x = ex + k.ux, c2y = ey + k.uy;
    c3x = ox + k.ux, c3y = oy + k.uy;
  }
  // One test for the eight coordinates: their sum is not finite when one
  // is not (or when it overflows, for coordinates far beyond a float, whose
  // box the test below drops anyway). Summed as a tree, not in a chain: the
  // additions run side by side.
  const double sum = ((c0x + c0y) + (c1x + c1y)) + ((c2x + c2y) + (c3x + c3y));
  if (!std::isfinite(sum)) return false;
  g.quad[0] = {static_cast<float>(c0x), static_cast<float>(c0y)};
  g.quad[1] = {static_cast<float>(c1x), static_cast<float>(c1y)};
  g.quad[2] = {static_cast<float>(c2x), static_cast<float>(c2y)};
  g.quad[3] = {static_cast<float>(c3x), static_cast<float>(c3y)};
  const Rect r{static_cast<float>(std::min(std::min(std::min(c0x, c1x), c2x), c3x)),
               static_cast<float>(std::min(std::min(std::min(c0y, c1y), c2y), c3y)),
               static_cast<float>(std::max(std::max(std::max(c0x, c1x), c2x), c3x)),
               static_cast<float>(std::max(std::max(std::max(c0y, c1y), c2y), c3y))};
  g.rect = r;
  if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) || !std::isfinite(r.y1)) return false;
  return r.x1 - r.x0 <= 10000 && r.y1 - r.y0 <= 10000;
}

// The same for a glyph in `frame`.
inline bool place_glyph(const GlyphFrame& frame, TextGlyph& g) {
  return place_glyph_at(extent_of(frame), frame.m.e, frame.m.f, frame.vertical, g);
}

}  // namespace tavrel::render::text
