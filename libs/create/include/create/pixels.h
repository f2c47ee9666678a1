// Pixel work shared by everything that turns pictures into files or back:
// the one PNG encoder, the one JPEG decoder and a bilinear resampler.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavrel::create {

// How the colour of a pixel with alpha is given.
enum class Alpha : std::uint8_t {
  Straight,
  // Multiplied by its alpha, as pages are drawn: written straight (c × 255 /
  // alpha, rounded, at most 255; fully transparent and opaque pixels as they
  // are).
  Premultiplied,
};

// 8-bit samples, `channels` a pixel (3: RGB, 4: RGBA), rows top to bottom
// without padding, as a PNG file: signature, IHDR, IDAT and IEND only, no
// interlacing, deflated at zlib `level` (1 fastest .. 9). Rows of flat
// colour, text and line art are left unfiltered; a photographic row gets the
// difference filter whose bytes sum to the smallest magnitude. `pixels` must
// hold exactly height rows; any failure is the error's text.
std::expected<std::vector<std::uint8_t>, std::string> encode_png(std::uint32_t width, std::uint32_t height,
                                                                 unsigned channels,
                                                                 std::span<const std::uint8_t> pixels, int level,
                                                                 Alpha alpha = Alpha::Straight);

struct DecodedJpeg {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // 1 (gray) or 3 (RGB).
  unsigned channels = 3;
  std::vector<std::uint8_t> samples;
};

// Decodes a JPEG file: gray stays gray, colour becomes RGB (CMYK and YCCK
// converted here, inverted when an Adobe marker says so). None when it
// cannot be decoded, holds more than `max_pixels` or needs more than 512 MiB
// of decoder memory.
std::optional<DecodedJpeg> decode_jpeg(std::span<const std::uint8_t> file, std::uint64_t max_pixels);

// An 8-bit plane resized with a triangle (bilinear) filter, pixel centres
// mapped onto each other. Sizes must be positive.
std::vector<std::uint8_t> resample_gray(std::span<const std::uint8_t> plane, std::uint32_t width, std::uint32_t height,
                                        std::uint32_t to_width, std::uint32_t to_height);

}  // namespace tavrel::create
