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

// A baseline JPEG of 8-bit samples of 1 (gray) or 3 (RGB, written as YCbCr
// with no chroma subsampling) components, at `quality` 1 to 100 (clamped)
// on the standard tables scaled by the usual rule. None when a side is 0 or
// above 65,535, or the samples are short.
std::optional<std::vector<std::uint8_t>> encode_jpeg(std::uint32_t width, std::uint32_t height, unsigned components,
                                                     std::span<const std::uint8_t> samples, int quality);

// What a decoder may give at most: pixels a side and in all.
struct PixelLimit {
  std::uint32_t max_side = UINT32_MAX;
  std::uint64_t max_pixels = UINT64_MAX;
  bool allows(std::uint64_t width, std::uint64_t height) const {
    return width <= max_side && height <= max_side && (height == 0 || width <= max_pixels / height);
  }
};

// Why a picture was not decoded.
struct DecodeFailure {
  // The picture is larger than the limit allows (nothing was allocated).
  bool over_limit = false;
  // Otherwise the decoder's text ("image too large" when the raster itself
  // cannot be allocated).
  std::string text;
  friend bool operator==(const DecodeFailure&, const DecodeFailure&) = default;
};

// Decodes a JPEG file: gray stays gray, colour becomes RGB (CMYK and YCCK
// converted here, inverted when an Adobe marker says so). None when it
// cannot be decoded, holds more than `max_pixels` or needs more than 512 MiB
// of decoder memory.
std::optional<DecodedJpeg> decode_jpeg(std::span<const std::uint8_t> file, std::uint64_t max_pixels);
// The same within `limit`, the decoded samples and the decoder's own work
// each within `max_memory` bytes (at most 512 MiB), checked on the header
// before the raster exists; otherwise the decoder's text.
std::expected<DecodedJpeg, DecodeFailure> decode_jpeg(std::span<const std::uint8_t> file, PixelLimit limit,
                                                      std::uint64_t max_memory);

// A PNG decoded to 8-bit samples: palettes expanded to RGB, transparency
// chunks to alpha, low bit depths raised and 16-bit samples reduced.
struct DecodedPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool gray = false;
  bool has_alpha = false;
  // Gray or RGB, pixel by pixel, rows from the top.
  std::vector<std::uint8_t> samples;
  // One byte a pixel when has_alpha.
  std::vector<std::uint8_t> alpha;
};
// The limit is checked on the header the decoder reads, before any row
// buffer exists; interlaced files are completed pass by pass.
std::expected<DecodedPng, DecodeFailure> decode_png(std::span<const std::uint8_t> file, PixelLimit limit);

// 8-bit RGBA, rows from the top.
struct Rgba {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};
// The first frame of a GIF file placed on its logical screen, transparent
// elsewhere. The limit is checked on the screen and on the frame before
// the raster exists.
std::expected<Rgba, DecodeFailure> decode_gif(std::span<const std::uint8_t> file, PixelLimit limit);

// An 8-bit plane resized with a triangle (bilinear) filter, pixel centres
// mapped onto each other. Sizes must be positive.
std::vector<std::uint8_t> resample_gray(std::span<const std::uint8_t> plane, std::uint32_t width, std::uint32_t height,
                                        std::uint32_t to_width, std::uint32_t to_height);

}  // namespace tavrel::create
