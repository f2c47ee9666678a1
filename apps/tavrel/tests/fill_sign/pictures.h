// Small pictures for the Fill & Sign tests: a PNG of given pixels, and the
// same picture grown to an exact file size by a private chunk.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "create/pixels.h"

namespace tavrel::desktop::testing {

using PictureBytes = std::vector<std::uint8_t>;

// A `width` × `height` PNG of opaque pixels of one grey.
inline PictureBytes grey_png(std::uint32_t width, std::uint32_t height, std::uint8_t grey = 40) {
  return create::encode_png(width, height, 3, PictureBytes(std::size_t{width} * height * 3, grey), 1).value();
}

// The PNG with an ancillary chunk before its end that makes it `size` bytes.
inline PictureBytes padded_png(PictureBytes png, std::size_t size) {
  constexpr std::size_t kEnd = 12;  // IEND
  if (png.size() + 12 > size) throw std::invalid_argument("the picture is already larger");
  const std::size_t length = size - png.size() - 12;
  PictureBytes chunk{static_cast<std::uint8_t>(length >> 24),
                     static_cast<std::uint8_t>(length >> 16),
                     static_cast<std::uint8_t>(length >> 8),
                     static_cast<std::uint8_t>(length),
                     'p',
                     'r',
                     'V',
                     't'};
  chunk.resize(chunk.size() + length, 'x');
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
  for (int i = 3; i >= 0; --i) chunk.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  png.insert(png.end() - kEnd, chunk.begin(), chunk.end());
  return png;
}

}  // namespace tavrel::desktop::testing
