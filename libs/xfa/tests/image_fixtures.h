// Small PNG and GIF files written by the tests, byte by byte, so that every
// variant a decoder must handle (palettes, transparency, 16-bit and low bit
// depths, interlacing, frames off the screen, several frames) is exact.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "filters/filters.h"

namespace tavrel::xfa::testing {

using Bytes = std::vector<std::uint8_t>;

inline void put_be32(Bytes& to, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) to.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

struct PngSpec {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  // 0 gray, 2 RGB, 3 palette, 4 gray and alpha, 6 RGBA.
  std::uint8_t colour_type = 2;
  std::uint8_t depth = 8;
  // Channel values pixel by pixel (palette indices for type 3).
  std::vector<std::uint16_t> values;
  Bytes palette;       // RGB triples
  Bytes transparency;  // tRNS
  bool interlaced = false;
};

inline Bytes png(const PngSpec& s) {
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto chunk = [&](std::string_view type, const Bytes& data) {
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = start; i < out.size(); ++i) {
      crc ^= out[i];
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    put_be32(out, ~crc);
  };
  const unsigned channels = s.colour_type == 2 ? 3 : s.colour_type == 4 ? 2 : s.colour_type == 6 ? 4 : 1;
  Bytes ihdr;
  put_be32(ihdr, s.width);
  put_be32(ihdr, s.height);
  ihdr.insert(ihdr.end(), {s.depth, s.colour_type, 0, 0, static_cast<std::uint8_t>(s.interlaced ? 1 : 0)});
  chunk("IHDR", ihdr);
  if (!s.palette.empty()) chunk("PLTE", s.palette);
  if (!s.transparency.empty()) chunk("tRNS", s.transparency);
  // Rows of the pixels at (x0 + i dx, y0 + j dy), each led by filter 0.
  Bytes raw;
  auto pass = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t dx, std::uint32_t dy) {
    for (std::uint32_t y = y0; y < s.height; y += dy) {
      if (x0 >= s.width) return;
      raw.push_back(0);
      unsigned acc = 0, bits = 0;
      for (std::uint32_t x = x0; x < s.width; x += dx)
        for (unsigned c = 0; c < channels; ++c) {
          const std::uint16_t v = s.values[(std::size_t{y} * s.width + x) * channels + c];
          if (s.depth == 16) {
            raw.push_back(static_cast<std::uint8_t>(v >> 8));
            raw.push_back(static_cast<std::uint8_t>(v));
            continue;
          }
          acc = acc << s.depth | v;
          bits += s.depth;
          if (bits == 8) {
            raw.push_back(static_cast<std::uint8_t>(acc));
            acc = bits = 0;
          }
        }
      if (bits) raw.push_back(static_cast<std::uint8_t>(acc << (8 - bits)));
    }
  };
  if (s.interlaced) {
    pass(0, 0, 8, 8);
    pass(4, 0, 8, 8);
    pass(0, 4, 4, 8);
    pass(2, 0, 4, 4);
    pass(0, 2, 2, 4);
    pass(1, 0, 2, 2);
    pass(0, 1, 1, 2);
  } else {
    pass(0, 0, 1, 1);
  }
  chunk("IDAT", filters::encode_flate(raw));
  chunk("IEND", {});
  return out;
}

struct GifFrame {
  std::uint16_t left = 0, top = 0, width = 1, height = 1;
  bool interlaced = false;
  // Colour indices row by row; none writes an empty image data block.
  std::vector<std::uint8_t> indices;
  // A graphic control extension before the frame naming this index
  // transparent.
  int transparent = -1;
};

// A GIF89a with a global colour table of 256 entries (RGB triples, padded
// with black). The image data is LZW with a clear code before the table
// would grow, so every code is 9 bits.
inline Bytes gif(std::uint16_t width, std::uint16_t height, Bytes palette, const std::vector<GifFrame>& frames) {
  palette.resize(768, 0);
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  auto le16 = [&](std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  le16(width);
  le16(height);
  out.insert(out.end(), {0xF7, 0, 0});
  out.insert(out.end(), palette.begin(), palette.end());
  for (const GifFrame& f : frames) {
    if (f.transparent >= 0)
      out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, static_cast<std::uint8_t>(f.transparent), 0});
    out.push_back(0x2C);
    le16(f.left);
    le16(f.top);
    le16(f.width);
    le16(f.height);
    out.push_back(f.interlaced ? 0x40 : 0);
    out.push_back(8);
    if (f.indices.empty()) {
      out.push_back(0);
      continue;
    }
    Bytes codes;
    std::uint32_t acc = 0;
    unsigned bits = 0;
    auto emit = [&](unsigned code) {
      acc |= code << bits;
      bits += 9;
      while (bits >= 8) {
        codes.push_back(static_cast<std::uint8_t>(acc));
        acc >>= 8;
        bits -= 8;
      }
    };
    // Interlaced frames store their rows in four passes.
    std::vector<std::uint32_t> rows;
    if (f.interlaced) {
      for (auto [start, step] : {std::pair{0u, 8u}, {4u, 8u}, {2u, 4u}, {1u, 2u}})
        for (std::uint32_t y = start; y < f.height; y += step) rows.push_back(y);
    } else {
      for (std::uint32_t y = 0; y < f.height; ++y) rows.push_back(y);
    }
    emit(256);
    unsigned since_clear = 0;
    for (std::uint32_t y : rows)
      for (std::uint32_t x = 0; x < f.width; ++x) {
        emit(f.indices[std::size_t{y} * f.width + x]);
        if (++since_clear == 254) {
          emit(256);
          since_clear = 0;
        }
      }
    emit(257);
    if (bits) codes.push_back(static_cast<std::uint8_t>(acc));
    for (std::size_t at = 0; at < codes.size(); at += 255) {
      const std::size_t n = std::min<std::size_t>(255, codes.size() - at);
      out.push_back(static_cast<std::uint8_t>(n));
      out.insert(out.end(), codes.begin() + static_cast<std::ptrdiff_t>(at),
                 codes.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    out.push_back(0);
  }
  out.push_back(0x3B);
  return out;
}

}  // namespace tavrel::xfa::testing
