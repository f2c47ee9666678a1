// A page raster's pixels and the page's user space, one mapping for every
// feature that reads pictures of pages (camera pages, text recognition,
// visual comparison). Worked in 32-bit floats, as the pixel rules are.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "inspect/records.h"

namespace tavrel::cos {
class Document;
}

namespace tavrel::engine {

// Pixels per point of the sharpest picture the page draws (the larger of
// its two axes' densities; pictures 1 pixel wide or high do not count);
// none without one.
std::optional<float> image_density(const cos::Document& graph, std::size_t page);

struct PageGeometry {
  float x0, y0, x1, y1;
  double dw, dh;
  int rotation;

  explicit PageGeometry(const inspect::PageInfo& info)
      : x0(info.crop_box.x0),
        y0(info.crop_box.y0),
        x1(info.crop_box.x1),
        y1(info.crop_box.y1),
        dw(info.width),
        dh(info.height),
        rotation(info.rotation == 90 || info.rotation == 180 || info.rotation == 270 ? info.rotation : 0) {}

  // Pixels per point of a raster `width` pixels across.
  double scale(double width) const { return width / std::max(dw, 0.001); }

  // A page point to the raster's pixels (origin top-left, y down).
  std::array<double, 2> to_pixels(std::array<double, 2> p, double k) const {
    const float u1 = (static_cast<float>(p[0]) - x0) / std::max(x1 - x0, 0.001f);
    const float v1 = (y1 - static_cast<float>(p[1])) / std::max(y1 - y0, 0.001f);
    float u = u1, v = v1;
    if (rotation == 90) u = 1 - v1, v = u1;
    if (rotation == 180) u = 1 - u1, v = 1 - v1;
    if (rotation == 270) u = v1, v = 1 - u1;
    return {u * dw * k, v * dh * k};
  }

  // A raster pixel to the page, normalised by the displayed size and turned
  // onto the crop box by the page's rotation.
  std::array<double, 2> to_page(double px, double py, double k) const {
    const auto nx = static_cast<float>(px / (k * std::max(dw, 0.001)));
    const auto ny = static_cast<float>(py / (k * std::max(dh, 0.001)));
    const float w = x1 - x0, h = y1 - y0;
    float x = x0 + w * nx, y = y1 - h * ny;
    if (rotation == 90) x = x0 + w * ny, y = y0 + h * nx;
    if (rotation == 180) x = x1 - w * nx, y = y0 + h * ny;
    if (rotation == 270) x = x1 - w * ny, y = y1 - h * nx;
    return {static_cast<double>(x), static_cast<double>(y)};
  }
};

}  // namespace tavrel::engine
