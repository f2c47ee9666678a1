// Windows bitmaps, our own reader: the core and info headers (12, 40, 52, 56,
// 108 and 124 bytes), 1-, 4- and 8-bit palettes, 16- and 32-bit bit fields and
// 24-bit BGR, bottom-up or top-down. Run-length compression is refused.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "readers.h"

namespace tavrel::create::detail {
namespace {

// Turns a BMP file held in memory into top-down RGBA pixels, or into a short text saying why it
// can't. The decoder checks header, size and depth first, then settles the colour masks and the
// palette, and only then allocates the raster and fills it row by row. The little-endian readers
// do no bounds check, so their reads rely on size checks made earlier in the decoder.
std::uint32_t le16(ByteView b, std::size_t at) { return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8; }
std::uint32_t le32(ByteView b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// One colour of a bit-field mask scaled to 8 bits; `missing` when the mask is 0.
struct Field {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  // An empty mask gets shift 0 because countr_zero would give 32, and shifting a 32-bit value by
  // that much is undefined.
  explicit Field(std::uint32_t m) : mask(m), shift(m ? std::countr_zero(m) : 0), bits(std::popcount(m)) {}
  std::uint8_t get(std::uint32_t value, std::uint8_t missing) const {
    if (!mask) return missing;
    const std::uint32_t v = (value & mask) >> shift;
    if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
    // Scales so that a full field becomes 255: in a 5-bit field 31 gives 255, and 16 gives 4080 /
    // 31 = 131.
    return static_cast<std::uint8_t>(v * 255 / ((1u << bits) - 1));
  }
};

}  // namespace

std::expected<Rgba, std::string> decode_bmp(ByteView b) {
  if (b.size() < 18 || b[0] != 'B' || b[1] != 'M') return std::unexpected("not a BMP file");
  const std::uint32_t header = le32(b, 14);
  if (header != 12 && header != 40 && header != 52 && header != 56 && header != 108 && header != 124)
    return std::unexpected(fmt::format("a BMP header of {} bytes isn't supported", header));
  if (b.size() < 14 + std::size_t{header}) return std::unexpected("the BMP header ends early");
  const std::uint32_t data_offset = le32(b, 10);
  std::int64_t width = 0, height = 0;
  std::uint32_t bpp = 0, compression = 0, colours_used = 0;
  if (header == 12) {
    width = le16(b, 18);
    height = le16(b, 20);
    bpp = le16(b, 24);
  } else {
    width = static_cast<std::int32_t>(le32(b, 18));
    // A negative height marks rows stored from the top down. The cast to a signed type must come
    // before the widening to 64 bits, or -2 would be read as 4294967294.
    height = static_cast<std::int32_t>(le32(b, 22));
    bpp = le16(b, 28);
    compression = le32(b, 30);
    colours_used = le32(b, 46);
  }
  if (compression == 1 || compression == 2) return std::unexpected("run-length compressed BMP images aren't supported");
  if (compression != 0 && compression != 3 && compression != 6)
    return std::unexpected(fmt::format("BMP compression {} isn't supported", compression));
  const bool top_down = height < 0;
  const std::uint64_t w = width > 0 ? static_cast<std::uint64_t>(width) : 0;
  const std::uint64_t h = static_cast<std::uint64_t>(height < 0 ? -height : height);
  if (w == 0 || h == 0) return std::unexpected("the BMP image has no size");
  // The width is at most 2^31 - 1 and the height at most 2^31, so the product stays below 2^64 and
  // can't wrap.
  if (w * h * 4 > kDecodedLimit) return std::unexpected("image too large");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return std::unexpected(fmt::format("{}-bit BMP images aren't supported", bpp));
  if (compression != 0 && bpp != 16 && bpp != 32) return std::unexpected("BMP bit fields need 16 or 32 bits a pixel");

  // Bit fields: in the header from 52 bytes on, else after a 40-byte header.
  std::uint32_t masks[4] = {0, 0, 0, 0};
  std::size_t after_header = 14 + header;
  // Defaults for uncompressed pixels: 5 bits a colour at 16 bits, 8 at 32. The alpha mask stays 0,
  // so such images come out opaque.
  if (bpp == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  if (bpp == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  if (compression != 0) {
    const std::size_t count = compression == 6 ? 4 : 3;
    const std::size_t at = header >= 52 ? 54 : after_header;
    if (header < 52) after_header += count * 4;
    if (b.size() < at + count * 4) return std::unexpected("the BMP bit fields end early");
    for (std::size_t i = 0; i < count; ++i) masks[i] = le32(b, at + 4 * i);
    if (header >= 56 && compression == 3) masks[3] = le32(b, 66);
  }
  const Field red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);

  // The palette lies between the headers and the pixels.
  std::vector<std::array<std::uint8_t, 3>> palette;
  if (bpp <= 8) {
    const std::size_t entry = header == 12 ? 3 : 4;
    // A count of 0 means the full palette, 256 entries at 8 bits; a count larger than the depth
    // can index is cut.
    std::size_t count = colours_used ? std::min<std::uint32_t>(colours_used, 1u << bpp) : 1u << bpp;
    // The palette may not run into the pixel data or past the end of the file. With headers ending
    // at 54 and pixels at 118, (118 - 54) / 4 leaves room for 16 entries.
    const std::size_t end = std::min<std::size_t>(b.size(), std::max<std::size_t>(data_offset, after_header));
    count = std::min(count, end > after_header ? (end - after_header) / entry : 0);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = after_header + i * entry;
      palette.push_back({b[at + 2], b[at + 1], b[at]});
    }
  }

  // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 *
  // 4 gives 16 bytes.
  const std::uint64_t row = (w * bpp + 31) / 32 * 4;
  // The offset is compared first so that the subtraction can't wrap. This check is what keeps the
  // row reads below in bounds.
  if (data_offset > b.size() || row * h > b.size() - data_offset)
    return std::unexpected("the BMP pixel data ends early");
  Rgba out;
  out.width = static_cast<std::uint32_t>(w);
  out.height = static_cast<std::uint32_t>(h);
  out.pixels.resize(w * h * 4);
  for (std::uint64_t y = 0; y < h; ++y) {
    const std::uint8_t* src = b.data() + data_offset + (top_down ? y : h - 1 - y) * row;
    std::uint8_t* dst = out.pixels.data() + y * w * 4;
    for (std::uint64_t x = 0; x < w; ++x, dst += 4) {
      dst[3] = 255;
      if (bpp <= 8) {
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0
        // within the same byte.
        const unsigned shift = 8 - bpp - (x * bpp) % 8;
        const std::size_t index = (src[x * bpp / 8] >> shift) & ((1u << bpp) - 1);
        // An index past a short palette becomes black instead of failing the file.
        if (index < palette.size())
          std::memcpy(dst, palette[index].data(), 3);
        else
          dst[0] = dst[1] = dst[2] = 0;
      } else if (bpp == 24) {
        dst[0] = src[3 * x + 2], dst[1] = src[3 * x + 1], dst[2] = src[3 * x];
      } else {
        const std::uint32_t v = bpp == 16 ? le16({src, static_cast<std::size_t>(row)}, 2 * x)
                                          : le32({src, static_cast<std::size_t>(row)}, 4 * x);
        dst[0] = red.get(v, 0), dst[1] = green.get(v, 0), dst[2] = blue.get(v, 0), dst[3] = alpha.get(v, 255);
      }
    }
  }
  return out;
}

}  // namespace tavrel::create::detail
