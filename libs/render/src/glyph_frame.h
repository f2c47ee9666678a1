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
};

// The box of a glyph (`rect` and `quad` of `g`), from 0 to the advance
// along x and from -200 to 800 along y in glyph units; false when it is
// dropped for a box that is not finite or larger than 10000 units.
inline bool place_glyph(const GlyphFrame& frame, TextGlyph& g) {
  const Matrix& m = frame.m;
  const double w = frame.advance;
  // The corners' parts, each computed once as the vector sums below need
  // them: origin, advance along x, descent and ascent along y.
  const double ox = m.e, oy = m.f;
  const double ax = w * m.a, ay = w * m.b;
  const double dx = 200 * m.c, dy = 200 * m.d;
  const double ux = 800 * m.c, uy = 800 * m.d;
  const double ex = ox + ax, ey = oy + ay;
  double cx[4], cy[4];
  if (frame.vertical) {
    cx[0] = ox + ux, cy[0] = oy + uy;
    cx[1] = ox - dx, cy[1] = oy - dy;
    cx[2] = ex - dx, cy[2] = ey - dy;
    cx[3] = ex + ux, cy[3] = ey + uy;
  } else {
    cx[0] = ox - dx, cy[0] = oy - dy;
    cx[1] = ex - dx, cy[1] = ey - dy;
    cx[2] = ex + ux, cy[2] = ey + uy;
    cx[3] = ox + ux, cy[3] = oy + uy;
  }
  // One test for the eight coordinates: their sum is not finite when one
  // is not (or when it overflows, for coordinates far beyond a float, whose
  // box the test below drops anyway). Summed as a tree, not in a chain: the
  // additions run side by side.
  const double sum = ((cx[0] + cy[0]) + (cx[1] + cy[1])) + ((cx[2] + cy[2]) + (cx[3] + cy[3]));
  if (!std::isfinite(sum)) return false;
  double x0 = cx[0], y0 = cy[0], x1 = x0, y1 = y0;
  for (int i = 0; i < 4; ++i) {
    g.quad[i] = {static_cast<float>(cx[i]), static_cast<float>(cy[i])};
    x0 = std::min(x0, cx[i]);
    y0 = std::min(y0, cy[i]);
    x1 = std::max(x1, cx[i]);
    y1 = std::max(y1, cy[i]);
  }
  g.rect = {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1)};
  const Rect& r = g.rect;
  if (!std::isfinite(r.x0) || !std::isfinite(r.y0) || !std::isfinite(r.x1) || !std::isfinite(r.y1)) return false;
  return r.x1 - r.x0 <= 10000 && r.y1 - r.y0 <= 10000;
}

}  // namespace tavrel::render::text
