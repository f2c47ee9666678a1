// Samples turned as a photo's EXIF orientation says they are seen: the
// placing of pictures and the signature pictures share it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tavrel::engine {

// 8-bit samples, `channels` a pixel, rows from the top.
struct Pixels {
  std::uint32_t width = 0, height = 0;
  int channels = 3;
  std::vector<std::uint8_t> data;
};

// The pixels as the EXIF orientation (1 to 8) says they are seen; any
// other value leaves them as stored.
Pixels turned(const Pixels& src, int orientation);
// As above, over samples held elsewhere.
Pixels turned(std::span<const std::uint8_t> data, std::uint32_t width, std::uint32_t height, int channels,
              int orientation);

}  // namespace tavrel::engine
