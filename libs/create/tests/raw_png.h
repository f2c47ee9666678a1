// For the memory measurements of the tests and the benchmark: a PNG written
// chunk by chunk (libpng writes no file whose data falls short of its
// header, and a large photo is quicker this way), and the process's resident
// memory figures.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "filters/filters.h"

namespace tavrel::create::testing {

// A PNG of 8-bit samples whose `rows` (each led by its filter byte, or as
// many as the case wants) are one IDAT chunk.
inline std::vector<std::uint8_t> raw_png(std::uint32_t width, std::uint32_t height, std::uint8_t colour_type,
                                         bool interlaced, std::span<const std::uint8_t> rows) {
  using Bytes = std::vector<std::uint8_t>;
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto be = [&](Bytes& to, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) to.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto chunk = [&](const char* type, const Bytes& data) {
    be(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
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
  chunk("IDAT", filters::encode_flate(rows));
  chunk("IEND", {});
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
