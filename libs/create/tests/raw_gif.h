// A GIF written code by code, for the decoder's tests and the benchmark of
// hostile pictures: the LZW stream is whatever the case gives.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tavrel::create::testing {

// A GIF of a 256-colour gray ramp whose codes are `codes` at 9 bits each.
inline std::vector<std::uint8_t> gif_of_codes(std::uint16_t width, std::uint16_t height,
                                              const std::vector<std::uint16_t>& codes) {
  using Bytes = std::vector<std::uint8_t>;
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
  auto le16 = [&](std::uint16_t v) {
    gif.push_back(static_cast<std::uint8_t>(v));
    gif.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  le16(width);
  le16(height);
  gif.insert(gif.end(), {0xF7, 0, 0});
  for (int i = 0; i < 256; ++i) gif.insert(gif.end(), {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)});
  gif.push_back(0x2C);
  le16(0);
  le16(0);
  le16(width);
  le16(height);
  gif.insert(gif.end(), {0, 8});
  Bytes data;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (std::uint16_t code : codes) {
    buffer |= std::uint32_t{code} << bits;
    for (bits += 9; bits >= 8; bits -= 8, buffer >>= 8) data.push_back(static_cast<std::uint8_t>(buffer));
  }
  if (bits > 0) data.push_back(static_cast<std::uint8_t>(buffer));
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, data.size() - at);
    gif.push_back(static_cast<std::uint8_t>(n));
    gif.insert(gif.end(), data.begin() + at, data.begin() + at + n);
  }
  gif.insert(gif.end(), {0, 0x3B});
  return gif;
}

}  // namespace tavrel::create::testing
