// PNG files written by the tools read back: chunk types, size and pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filters/filters.h"

namespace tavrel::automation::testing {

inline std::uint32_t be32(std::string_view bytes, std::size_t at) {
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < 4; ++i) n = (n << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return n;
}

struct Png {
  std::vector<std::string> chunks;  // the chunk types in file order
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // decoded: IDAT inflated and unfiltered
};

inline Png read_png(std::string_view png) {
  Png out;
  EXPECT_EQ(png.substr(0, 8), std::string_view("\x89PNG\r\n\x1a\n", 8));
  std::string idat;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = be32(png, at);
    const std::string type(png.substr(at + 4, 4));
    out.chunks.push_back(type);
    const std::string_view data = png.substr(at + 8, length);
    if (type == "IHDR") {
      out.width = be32(data, 0);
      out.height = be32(data, 4);
      EXPECT_EQ(data.substr(8), std::string_view("\x08\x06\x00\x00\x00", 5));  // 8-bit RGBA, not interlaced
    }
    if (type == "IDAT") idat += data;
    at += 12 + length;
  }
  // The PNG filters are the predictors of PDF's Flate filter.
  filters::Params params;
  params.predictor = 15;
  params.colors = 4;
  params.columns = out.width;
  auto decoded = filters::decode({{filters::Filter(filters::Filter::Kind::Flate), params}}, filters::as_bytes(idat),
                                 filters::kMaxBound);
  if (decoded) out.rgba = std::move(*decoded);
  return out;
}

}  // namespace tavrel::automation::testing
