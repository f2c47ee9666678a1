/*
 * Finds the sharpest picture density on a page from the size each picture's matrix draws it at.
 */
#include "page_geometry.h"

#include <cmath>

#include "edit/images.h"

namespace tavrel::engine {

std::optional<float> image_density(const cos::Document& graph, std::size_t page) {
  float best = 0;
  auto images = edit::images::page_images(graph, page);
  if (!images) return std::nullopt;
  for (const edit::images::PageImage& image : *images) {
    if (image.width < 2 || image.height < 2) continue;
    // (a, b) and (c, d) are the drawn sides, so their lengths hold under any turn: 1000 pixels
    // over 500 points give 2.
    const double across = std::hypot(image.matrix.a, image.matrix.b);
    const double down = std::hypot(image.matrix.c, image.matrix.d);
    const auto d =
        static_cast<float>(std::max(image.width / std::max(across, 1e-6), image.height / std::max(down, 1e-6)));
    if (std::isfinite(d)) best = std::max(best, d);
  }
  if (best > 0) return best;
  return std::nullopt;
}

}  // namespace tavrel::engine
