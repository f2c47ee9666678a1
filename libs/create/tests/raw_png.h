// For the memory measurements of the tests and the benchmark: a PNG written
// chunk by chunk (libpng writes no file whose data falls short of its
// header, and a large photo is quicker this way), and the process's resident
// memory figures.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "filters/filters.h"

namespace tavrel::create::testing {

// A PNG of 8-bit samples: the header, the `before` chunks (type and data),
// `idat` as the one IDAT chunk's data, and the end.
inline std::vector<std::uint8_t> png_of_chunks(
    std::uint32_t width, std::uint32_t height, std::uint8_t colour_type, bool interlaced,
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& before, std::span<const std::uint8_t> idat) {
  using Bytes = std::vector<std::uint8_t>;
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto be = [&](Bytes& to, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) to.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto chunk = [&](const std::string& type, std::span<const std::uint8_t> data) {
    be(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.begin() + 4);
    out.insert(out.end(), data.begin(), data.end());
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = start; i < out.size(); ++i) {
      crc ^= out[i];
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    be(out, ~crc);
  };
  Bytes ihdr;
  be(ihdr, width);
  be(ihdr, height);
  ihdr.insert(ihdr.end(), {8, colour_type, 0, 0, static_cast<std::uint8_t>(interlaced ? 1 : 0)});
  chunk("IHDR", ihdr);
  for (const auto& [type, data] : before) chunk(type, data);
  chunk("IDAT", idat);
  chunk("IEND", {});
  return out;
}

// A PNG of 8-bit samples whose `rows` (each led by its filter byte, or as
// many as the case wants) are one IDAT chunk.
inline std::vector<std::uint8_t> raw_png(std::uint32_t width, std::uint32_t height, std::uint8_t colour_type,
                                         bool interlaced, std::span<const std::uint8_t> rows) {
  return png_of_chunks(width, height, colour_type, interlaced, {}, filters::encode_flate(rows));
}

// A zlib stream of `head` and then `zeros` zero bytes, deflated a piece at a
// time so that the test never holds the inflated size.
inline std::vector<std::uint8_t> deflate_with_zeros(std::span<const std::uint8_t> head, std::size_t zeros) {
  z_stream z{};
  using Bytes = std::vector<std::uint8_t>;
  deflateInit(&z, 1);
  Bytes out, piece(1 << 16);
  auto pump = [&](const std::uint8_t* in, std::size_t n, int flush) {
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(n);
    do {
      z.next_out = piece.data();
      z.avail_out = static_cast<uInt>(piece.size());
      deflate(&z, flush);
      out.insert(out.end(), piece.begin(), piece.end() - z.avail_out);
    } while (z.avail_out == 0);
  };
  pump(head.data(), head.size(), Z_NO_FLUSH);
  const Bytes megabyte(1 << 20, 0);
  for (std::size_t left = zeros; left > 0;) {
    const std::size_t n = std::min(left, megabyte.size());
    pump(megabyte.data(), n, Z_NO_FLUSH);
    left -= n;
  }
  pump(nullptr, 0, Z_FINISH);
  deflateEnd(&z);
  return out;
}

// A figure of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); writing "5" to
// /proc/self/clear_refs first resets the peak to the current size.
inline std::uint64_t status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stoull(line.substr(std::strlen(key)));
  return 0;
}

}  // namespace tavrel::create::testing
