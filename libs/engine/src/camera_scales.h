// The render scales of camera pages: detection works on a picture of about
// 1200 pixels along the longer side; straightening renders at the page's
// sharpest picture density, at most 600 dpi and 40 megapixels.
#pragma once

#include <algorithm>
#include <cmath>

#include "page_geometry.h"

namespace tavrel::engine {

inline float detection_scale(const PageGeometry& g) {
  return std::min(8.333333f, std::max(0.05f, 1200.0f / static_cast<float>(std::max({g.dw, g.dh, 1.0}))));
}

// `density` in pixels per point.
inline float straightening_scale(const PageGeometry& g, float density) {
  const float clamped = std::min(8.333333f, std::max(1.0f, density));
  const float cap = std::sqrt(4e7f / static_cast<float>(std::max(g.dw, 1.0) * std::max(g.dh, 1.0)));
  return std::isnan(cap) ? clamped : std::max(0.01f, std::min(clamped, cap));
}

}  // namespace tavrel::engine
