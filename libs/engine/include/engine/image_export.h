// Page rasters written as image files: PNG, JPEG (alpha composited onto
// white) and TIFF, from RGBA pixels (four bytes a pixel, rows top to bottom).
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace tavrel::engine::image_export {

enum class ImageFormat : std::uint8_t { Png, Jpeg, Tiff };

using Encoded = std::expected<std::vector<std::uint8_t>, std::string>;

// The colour of `rgba` is premultiplied by alpha, as the renderer delivers
// it; the PNG gets it back undone. Chunks IHDR (8-bit RGBA), IDAT and IEND
// only, zlib level 6, the filter chosen row by row.
Encoded encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);
// `quality` from 1 to 100 (clamped).
Encoded encode_jpeg(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                    std::uint8_t quality);
Encoded encode_tiff(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);
// The quality is used for JPEG only.
Encoded encode_image(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba, ImageFormat format,
                     std::uint8_t quality);

}  // namespace tavrel::engine::image_export
