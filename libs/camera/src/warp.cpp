/*
 * Cuts the part of an RGBA picture inside four corners out as an upright RGB picture on white. The
 * corners are first put in order and an output size is derived from their side lengths; the size
 * query and the warp share that step, so both give the same size for the same corners. The warp
 * then runs backwards: each output pixel is projected into the source and blended from four
 * neighbours, which leaves no holes.
 */
#include "camera/warp.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrel::camera {

using geom::perspective::Homography;
using geom::perspective::order_quad;
using geom::perspective::Point;
using geom::perspective::Quad;

namespace {

constexpr double kMaxPixels = 4e7;

double distance(const Point& a, const Point& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The corners in order with the size of the picture they straighten to.
struct Sized {
  Quad corners;
  Size size;
};

std::expected<Sized, std::string> sized(const Quad& corners) {
  const auto ordered = order_quad(corners);
  if (!ordered) return std::unexpected(std::string("the four corners must enclose an area (a convex quadrilateral)"));
  const Quad& p = *ordered;
  // The longer of two opposite sides counts, so the less foreshortened one keeps its resolution:
  // top 6 and bottom 5.1 give a width of 6.
  const double wide = std::max(distance(p[0], p[1]), distance(p[3], p[2]));
  const double high = std::max(distance(p[0], p[3]), distance(p[1], p[2]));
  // One factor for both sides keeps the proportions: 10000 x 5000 is 5e7 pixels, so both shrink by
  // sqrt(0.8) to 8944 x 4472.
  const double shrink = std::min(1.0, std::sqrt(kMaxPixels / std::max(wide * high, 1.0)));
  const double w = std::floor(wide * shrink);
  const double h = std::floor(high * shrink);
  // Checked before the lower bound of 1, which would hide a NaN.
  if (!std::isfinite(w) || !std::isfinite(h) || !std::isfinite(wide * high))
    return std::unexpected(std::string("the corners are out of range"));
  // A side that floors to 0 becomes 1, and the upper bound keeps the cast within 32 bits.
  return Sized{p, Size{static_cast<std::uint32_t>(std::clamp(std::max(1.0, w), 0.0, 4294967295.0)),
                       static_cast<std::uint32_t>(std::clamp(std::max(1.0, h), 0.0, 4294967295.0))}};
}

}  // namespace

std::expected<Size, std::string> straightened_size(const Quad& corners) {
  auto s = sized(corners);
  if (!s) return std::unexpected(std::move(s.error()));
  return s->size;
}

std::expected<Rgb, std::string> warp(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                                     const Quad& corners) {
  const std::uint64_t count = std::uint64_t{width} * height;
  // The division test comes first so that count * 4 cannot wrap. An exact buffer size is what lets
  // `at` read any clamped position.
  if (width == 0 || height == 0 || count > std::numeric_limits<std::uint64_t>::max() / 4 || count * 4 != pixels.size())
    return std::unexpected(std::string("the page could not be read as a picture"));
  const auto s = sized(corners);
  if (!s) return std::unexpected(s.error());
  const Quad& p = s->corners;
  const std::uint32_t out_w = s->size.width;
  const std::uint32_t out_h = s->size.height;
  // Maps output to source, hence the upright rectangle first and the corners second.
  const auto transform = Homography::from_points(
      {Point{0, 0}, Point{static_cast<double>(out_w), 0}, Point{static_cast<double>(out_w), static_cast<double>(out_h)},
       Point{0, static_cast<double>(out_h)}},
      p);
  if (!transform) return std::unexpected(std::string("the four corners must not be in a line"));
  const auto& m = transform->h;

  Rgb out;
  out.width = out_w;
  out.height = out_h;
  // Pixels skipped in the loop below stay white.
  out.bytes.assign(std::size_t{out_w} * out_h * 3, 255);
  const auto at = [&](std::int64_t x, std::int64_t y) {
    return pixels.data() + (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4;
  };
  for (std::uint32_t i = 0; i < out_h; ++i) {
    std::uint8_t* row = out.bytes.data() + std::size_t{i} * out_w * 3;
    // Pixel centres lie at half units; the 0.5 is taken off again after projection, so an unscaled
    // crop starting at x = 1 reads exactly column 1 for j = 0.
    const double v = i + 0.5;
    for (std::uint32_t j = 0; j < out_w; ++j) {
      const double u = j + 0.5;
      const double denominator = m[6] * u + m[7] * v + m[8];
      if (!std::isfinite(denominator) || std::abs(denominator) < 1e-12) continue;
      const double sx = (m[0] * u + m[1] * v + m[2]) / denominator - 0.5;
      const double sy = (m[3] * u + m[4] * v + m[5]) / denominator - 0.5;
      if (!std::isfinite(sx) || !std::isfinite(sy)) continue;
      // Also keeps the integer casts below in range. Positions up to one pixel outside pass and
      // repeat the border: sx = -0.3 gives x0 = x1 = 0.
      if (!(sx > -1 && sx < width && sy > -1 && sy < height)) continue;
      const double fx0 = std::floor(sx);
      const double fy0 = std::floor(sy);
      const auto x0 = std::clamp<std::int64_t>(static_cast<std::int64_t>(fx0), 0, width - 1);
      const auto x1 = std::clamp<std::int64_t>(static_cast<std::int64_t>(fx0) + 1, 0, width - 1);
      const auto y0 = std::clamp<std::int64_t>(static_cast<std::int64_t>(fy0), 0, height - 1);
      const auto y1 = std::clamp<std::int64_t>(static_cast<std::int64_t>(fy0) + 1, 0, height - 1);
      const double fx = sx - fx0;
      const double fy = sy - fy0;
      const std::uint8_t* p00 = at(x0, y0);
      const std::uint8_t* p01 = at(x1, y0);
      const std::uint8_t* p10 = at(x0, y1);
      const std::uint8_t* p11 = at(x1, y1);
      double channel[4];
      for (int c = 0; c < 4; ++c)
        channel[c] = ((1 - fx) * p00[c] + fx * p01[c]) * (1 - fy) + ((1 - fx) * p10[c] + fx * p11[c]) * fy;
      std::uint8_t* o = row + std::size_t{j} * 3;
      // Colour is premultiplied, so laying it over white adds 255 - alpha: 50 at alpha 100 gives
      // 205.
      for (int c = 0; c < 3; ++c)
        o[c] = static_cast<std::uint8_t>(std::clamp(std::round(channel[c] + 255 - channel[3]), 0.0, 255.0));
    }
  }
  return out;
}

}  // namespace tavrel::camera
