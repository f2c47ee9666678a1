// Pictures of the form: their pixel size read from the header alone, and
// PNG and GIF pictures decoded into the 8-bit samples the PDF image writer
// takes. JPEG pictures are never decoded; the page writer embeds them as
// they are. Every refusal is a whole warning sentence.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tavrel::xfa::image {

// No side above this, and no more pixels than kMaxPixels, is decoded.
inline constexpr std::uint32_t kMaxSide = 65'535;
inline constexpr std::uint64_t kMaxPixels = 20'000'000;

struct Decoded {
  // 8 bits each, pixel by pixel, rows from the top: one byte a pixel for
  // DeviceGray, red, green and blue for DeviceRGB.
  std::vector<std::uint8_t> samples;
  // One byte a pixel (0 transparent); none when every pixel is opaque.
  std::optional<std::vector<std::uint8_t>> alpha;
  // "DeviceGray" or "DeviceRGB".
  std::string color_space;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// (width, height) from a JPEG frame header, a PNG IHDR or a GIF screen
// descriptor; none for anything else or a side of 0.
std::optional<std::pair<std::uint32_t, std::uint32_t>> header_size(std::span<const std::uint8_t> bytes);

// Whether a size is within kMaxSide and kMaxPixels.
bool within_limits(std::uint64_t width, std::uint64_t height);

// A PNG or GIF picture decoded (a GIF's first frame), or the warning that
// says why it is left out: "an image could not be decoded and is left out:
// {why}" or "an image has more than 20 million pixels and is left out".
// The limits are checked on the header before anything is decoded, and
// again on the size the decoder reads.
std::expected<Decoded, std::string> decode(std::span<const std::uint8_t> bytes);

// From 8-bit RGBA (four bytes a pixel; a last partial pixel is ignored):
// one grey byte a pixel (its red byte), for DeviceGray.
std::vector<std::uint8_t> gray_samples(std::span<const std::uint8_t> rgba);
// Red, green and blue of each pixel, alpha dropped, for DeviceRGB.
std::vector<std::uint8_t> rgb_samples(std::span<const std::uint8_t> rgba);

}  // namespace tavrel::xfa::image
