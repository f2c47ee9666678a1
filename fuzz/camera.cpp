// Hostile pictures through document edge detection and the warp: the first
// bytes give the size (grey or colour), the corners and their scale, the
// rest the pixels, repeated to fill the picture. Found corners must lie in
// or just around the picture; a straightened size is never more than 40
// megapixels, and a straightened picture holds that size's RGB pixels.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "byte_reader.h"
#include "camera/edges.h"
#include "camera/warp.h"

using namespace tavrel;
using geom::perspective::Point;
using geom::perspective::Quad;

namespace {

struct Reader : tavrel::fuzz::ByteReader {
  // A coordinate from two bytes at a scale from a third: mostly within a
  // few hundred pixels (large warps are slow), rarely far outside, with NaN
  // and infinity a byte away.
  double coordinate() {
    const double value = static_cast<std::int16_t>(byte() | (byte() << 8)) / 64.0;
    switch (const std::uint8_t e = byte(); e) {
      case 255: return std::nan("");
      case 254: return INFINITY;
      default: return e < 200 ? value : std::ldexp(value, e - 200);
    }
  }
};

// The largest warp the target runs, in pixels.
constexpr std::uint64_t kMaxWarped = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{{data, size}};
  const std::uint32_t width = in.byte() % 96 + 1;
  const std::uint32_t height = in.byte() % 96 + 1;
  const bool grey = in.byte() & 1;
  Quad corners;
  for (Point& p : corners) p = {in.coordinate(), in.coordinate()};
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4, 255);
  if (in.at < size)
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
      std::uint8_t* px = pixels.data() + i * 4;
      const std::size_t from = in.at + (grey ? i : i * 4) % (size - in.at);
      for (int c = 0; c < 4; ++c) px[c] = data[grey ? from : in.at + (from - in.at + c) % (size - in.at)];
      if (grey) px[3] = 255;
      // Premultiplied: no channel above alpha.
      for (int c = 0; c < 3; ++c) px[c] = std::min(px[c], px[3]);
    }

  if (const auto found = camera::edges::detect_document(pixels, width, height)) {
    // A candidate's corners may lie up to 2 % of the grid beyond its edges
    // and a refined corner up to 6 cells from those, half a cell added (a
    // cell is one pixel in pictures this small).
    const double mx = 0.02 * width + 6.5, my = 0.02 * height + 6.5;
    for (const Point& p : *found)
      if (!(std::isfinite(p.x) && std::isfinite(p.y) && p.x >= -mx && p.y >= -my && p.x <= width + mx &&
            p.y <= height + my))
        std::abort();
    if (!camera::warp(pixels, width, height, *found)) std::abort();
  }
  // Every size keeps the bound; only the smaller warps run (one of 40
  // megapixels takes half a minute here), and they give that size.
  const auto sized = camera::straightened_size(corners);
  if (sized) {
    const std::uint64_t area = std::uint64_t{sized->width} * sized->height;
    if (sized->width == 0 || sized->height == 0 || area > 40'000'000) std::abort();
    if (area > kMaxWarped) return 0;
  }
  // A warp fails as the size does, or for corners that the size takes but
  // no perspective maps.
  const auto out = camera::warp(pixels, width, height, corners);
  if (!out) {
    if (out.error() != (sized ? "the four corners must not be in a line" : sized.error())) std::abort();
  } else if (!sized || out->width != sized->width || out->height != sized->height ||
             out->bytes.size() != std::size_t{out->width} * out->height * 3) {
    std::abort();
  }
  return 0;
}
