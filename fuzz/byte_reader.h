// The input read byte by byte, for the fuzz targets that build their
// values from it: zero once the bytes run out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavrel::fuzz {

struct ByteReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t byte() { return at < size ? data[at++] : 0; }
};

}  // namespace tavrel::fuzz
