// Decoding PNG and rasterising SVG at an exact pixel size, through MuPDF.
// Kept private to this library (the renderer has its own MuPDF adapter).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "ui/types.h"

struct fz_context;

namespace tavrel::ui {

class Rasteriser {
 public:
  Rasteriser();
  ~Rasteriser();
  Rasteriser(const Rasteriser&) = delete;
  Rasteriser& operator=(const Rasteriser&) = delete;

  // The image in `bytes` (SVG when `uri` ends in ".svg" or the bytes begin
  // like XML, else PNG, JPEG or another format MuPDF reads) drawn to fill
  // exactly width × height pixels; width and height 0 keep the image's own
  // size (SVG: its size in points). Pixels are not premultiplied.
  std::expected<ColorImage, std::string> rasterise(const std::vector<std::uint8_t>& bytes, std::string_view uri,
                                                   int width, int height);

 private:
  fz_context* ctx_ = nullptr;
};

// The largest side of a rasterised image in pixels.
inline constexpr int kMaxImageSide = 8192;

}  // namespace tavrel::ui
