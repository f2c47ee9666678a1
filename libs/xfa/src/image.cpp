/*
 * Reads the pixel size of PNG, GIF and JPEG images from their headers and turns PNG and GIF bytes
 * into gray or RGB samples with an optional alpha plane. decode goes from header_size to
 * within_limits and then to png or gif, so an image whose header names too large a size is refused
 * before its pixels are unpacked. A JPEG gets a size from header_size, but decode answers it with
 * an error. Failures come back as text that says the image is left out.
 */
#include "xfa/image.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "create/pixels.h"
#include "xfa/pdf.h"

namespace tavrel::xfa::image {

namespace {

constexpr std::string_view kPng = "\x89PNG\r\n\x1A\n";

bool begins(std::span<const std::uint8_t> b, std::string_view prefix) {
  // The cast matters where char is signed: the 0x89 that starts kPng would be negative there and
  // never equal the byte 137.
  return b.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), b.begin(), [](char c, std::uint8_t u) {
           return static_cast<std::uint8_t>(c) == u;
         });
}

// Does not check bounds: the caller makes sure that b holds at least at + 4 bytes. The bytes 00 00
// 01 2C give 300.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

std::unexpected<std::string> left_out(std::string_view why) {
  return std::unexpected(fmt::format("an image could not be decoded and is left out: {}", why));
}
std::unexpected<std::string> too_many_pixels() {
  return std::unexpected(
      fmt::format("an image has more than {} million pixels and is left out", kMaxPixels / 1'000'000));
}

constexpr create::PixelLimit kLimit{kMaxSide, kMaxPixels};

bool opaque(const std::vector<std::uint8_t>& alpha) {
  return std::all_of(alpha.begin(), alpha.end(), [](std::uint8_t a) { return a == 255; });
}

std::expected<Decoded, std::string> png(std::span<const std::uint8_t> bytes) {
  auto decoded = create::decode_png(bytes, kLimit);
  if (!decoded) return decoded.error().over_limit ? too_many_pixels() : left_out(decoded.error().text);
  Decoded out;
  out.width = decoded->width;
  out.height = decoded->height;
  out.color_space = decoded->gray ? "DeviceGray" : "DeviceRGB";
  out.samples = std::move(decoded->samples);
  // An alpha plane of nothing but 255 is dropped, so a result without alpha is fully opaque.
  if (decoded->has_alpha && !opaque(decoded->alpha)) out.alpha = std::move(decoded->alpha);
  return out;
}

std::expected<Decoded, std::string> gif(std::span<const std::uint8_t> bytes) {
  auto decoded = create::decode_gif(bytes, kLimit);
  if (!decoded) return decoded.error().over_limit ? too_many_pixels() : left_out(decoded.error().text);
  if (!within_limits(decoded->width, decoded->height)) return too_many_pixels();
  const std::vector<std::uint8_t>& rgba = decoded->pixels;
  bool gray = true;
  bool is_opaque = true;
  // Gray needs equal red, green and blue in every pixel; one coloured pixel, even a transparent
  // one, makes the whole image RGB.
  for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) {
    gray = gray && rgba[i] == rgba[i + 1] && rgba[i + 1] == rgba[i + 2];
    is_opaque = is_opaque && rgba[i + 3] == 255;
  }
  Decoded out;
  out.width = decoded->width;
  out.height = decoded->height;
  out.color_space = gray ? "DeviceGray" : "DeviceRGB";
  out.samples = gray ? gray_samples(rgba) : rgb_samples(rgba);
  if (!is_opaque) {
    std::vector<std::uint8_t> alpha;
    alpha.reserve(rgba.size() / 4);
    for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) alpha.push_back(rgba[i + 3]);
    out.alpha = std::move(alpha);
  }
  return out;
}

}  // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> header_size(std::span<const std::uint8_t> b) {
  if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xD8) {
    const auto info = pdf::jpeg_info(b);
    if (!info) return std::nullopt;
    return std::pair<std::uint32_t, std::uint32_t>{info->width, info->height};
  }
  if (begins(b, kPng)) {
    // The length check has to come first: subspan(12) and the height, which ends at byte 23, rely
    // on it.
    if (b.size() < 24 || !begins(b.subspan(12), "IHDR")) return std::nullopt;
    const std::uint32_t w = be32(b, 16);
    const std::uint32_t h = be32(b, 20);
    if (w == 0 || h == 0) return std::nullopt;
    return std::pair{w, h};
  }
  if (b.size() >= 10 && (begins(b, "GIF87a") || begins(b, "GIF89a"))) {
    // GIF stores its sizes low byte first: 2C 01 is 300.
    const std::uint32_t w = b[6] | std::uint32_t{b[7]} << 8;
    const std::uint32_t h = b[8] | std::uint32_t{b[9]} << 8;
    if (w == 0 || h == 0) return std::nullopt;
    return std::pair{w, h};
  }
  return std::nullopt;
}

bool within_limits(std::uint64_t width, std::uint64_t height) { return kLimit.allows(width, height); }

std::expected<Decoded, std::string> decode(std::span<const std::uint8_t> bytes) {
  const auto size = header_size(bytes);
  if (!size) return left_out("unreadable header");
  if (!within_limits(size->first, size->second)) return too_many_pixels();
  if (begins(bytes, kPng)) return png(bytes);
  if (begins(bytes, "GIF87a") || begins(bytes, "GIF89a")) return gif(bytes);
  return left_out("not a PNG or GIF");
}

// Keeps the red byte of each pixel, which is its gray value only if red, green and blue are equal;
// gif checks that before the call.
std::vector<std::uint8_t> gray_samples(std::span<const std::uint8_t> rgba) {
  std::vector<std::uint8_t> out;
  out.reserve(rgba.size() / 4);
  for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) out.push_back(rgba[i]);
  return out;
}

std::vector<std::uint8_t> rgb_samples(std::span<const std::uint8_t> rgba) {
  std::vector<std::uint8_t> out;
  out.reserve(rgba.size() / 4 * 3);
  for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) out.insert(out.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
  return out;
}

}  // namespace tavrel::xfa::image
