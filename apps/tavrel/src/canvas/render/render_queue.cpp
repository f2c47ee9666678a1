/*
 * Turns scales and page sizes into the integers that render planning compares and budgets with.
 * Byte counts stick at the largest value instead of wrapping, so an enormous page cannot pass a
 * budget check as a small one.
 */
#include "canvas/render/render_queue.h"

#include <bit>
#include <cmath>
#include <limits>

namespace tavrel::desktop {

namespace render_key {

std::uint64_t of_scale(double scale) {
  const double v = std::round(scale * 65536.0);
  // The negated test also catches NaN, which would make the cast below undefined.
  if (!(v > 0)) return 0;
  // 2^64 and above saturate.
  if (v >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

double scale_of(std::uint64_t key) { return static_cast<double>(key) / 65536.0; }

std::uint64_t thumbnail(float scale) { return kThumbnail | std::bit_cast<std::uint32_t>(scale); }

}  // namespace render_key

bool same_request(const RenderRequest& a, const RenderRequest& b) {
  return a.page == b.page && a.generation == b.generation && a.text == b.text && a.tile == b.tile && a.scale == b.scale;
}

bool same_requests(const std::vector<RenderRequest>& a, const std::vector<RenderRequest>& b) {
  if (a.size() != b.size()) return false;
  // Order counts: the same requests in another sequence are unequal.
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_request(a[i], b[i])) return false;
  }
  return true;
}

std::uint32_t pixel_side(float side, float scale) {
  // The 0.01 absorbs float noise: a product of 1224.005 stays 1224 pixels, while 1224.5 becomes
  // 1225.
  const double v = std::ceil(static_cast<double>(side) * scale - 0.01);
  if (!std::isfinite(v)) return 1;
  if (v < 1) return 1;
  if (v > 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t s = a + b;
  // Unsigned addition wraps, so a sum below an operand means overflow.
  return s < a ? std::numeric_limits<std::uint64_t>::max() : s;
}

std::uint64_t image_bytes(std::uint64_t width, std::uint64_t height) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  // Dividing tests for overflow before multiplying; the zero check protects the division.
  if (width != 0 && height > kMax / width) return kMax;
  const std::uint64_t n = width * height;
  if (n > kMax / 4) return kMax;
  return n * 4;
}

std::uint64_t page_bytes(float width, float height, float scale) {
  return image_bytes(pixel_side(width, scale), pixel_side(height, scale));
}

}  // namespace tavrel::desktop
