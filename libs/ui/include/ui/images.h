// Decoding and rasterising images outside a frame (window icons and the like).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "ui/types.h"

namespace tavrel::ui {

// The image in `bytes` (SVG, PNG, JPEG …; SVG when `uri` ends in ".svg" or
// the bytes begin like XML) drawn at exactly width × height pixels, or at its
// own size when both are 0. Pixels are not premultiplied.
std::expected<ColorImage, std::string> rasterise_image(const std::vector<std::uint8_t>& bytes, std::string_view uri,
                                                       int width, int height);

}  // namespace tavrel::ui
