// The PNG encoder on rasters like those it is given: pages of text and line
// art, photographs, premultiplied alpha, images compressed in several parts.
// Every file is read back through libpng and must hold exactly the pixels.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "create/pixels.h"

namespace tavrel::create {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

struct Read {
  // As libpng reads them: 3 or 4 bytes a pixel, as stored.
  Bytes pixels;
  int colour_type = -1;
  // The zlib stream's second byte (its level field).
  int zlib_flags = -1;
  // The filter type of each row.
  std::vector<int> filters;
};

Read read(const Bytes& file, std::uint32_t width, std::uint32_t height, unsigned channels) {
  Read out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
    ADD_FAILURE() << image.message;
    return out;
  }
  EXPECT_EQ(image.width, width);
  EXPECT_EQ(image.height, height);
  image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) << image.message;

  // The rows as stored, for their filter bytes.
  Bytes stream;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = be32(&file[at]);
    const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                           file.begin() + static_cast<std::ptrdiff_t>(at) + 8);
    if (type == "IHDR") out.colour_type = file[at + 8 + 9];
    if (type == "IDAT") stream.insert(stream.end(), &file[at + 8], &file[at + 8 + length]);
    at += 12 + length;
  }
  if (stream.size() > 1) out.zlib_flags = stream[1];
  const std::size_t line = std::size_t{width} * channels + 1;
  Bytes rows(line * height);
  uLongf size = rows.size();
  EXPECT_EQ(uncompress(rows.data(), &size, stream.data(), stream.size()), Z_OK);
  EXPECT_EQ(size, rows.size());
  for (std::uint32_t y = 0; y < height; ++y) out.filters.push_back(rows[y * line]);
  return out;
}

// Pixels from a rule (x, y, channel) → byte.
Bytes raster(std::uint32_t width, std::uint32_t height, unsigned channels,
             const std::function<std::uint8_t(std::uint32_t, std::uint32_t, unsigned)>& rule) {
  Bytes out;
  out.reserve(std::size_t{width} * height * channels);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      for (unsigned c = 0; c < channels; ++c) out.push_back(rule(x, y, c));
  return out;
}

// White paper with lines of dark, anti-aliased slanted strokes: "text".
std::uint8_t text_page(std::uint32_t x, std::uint32_t y, unsigned c) {
  if (c == 3) return 255;
  const bool line = y % 40 >= 10 && y % 40 < 30;
  const std::uint32_t stroke = (x * 7 + y * 3) % 23;
  if (!line || stroke > 4) return 255;
  return static_cast<std::uint8_t>(stroke * 50);
}

// Smooth mid-tone gradients with a little deterministic noise.
std::uint8_t photo(std::uint32_t x, std::uint32_t y, unsigned c) {
  if (c == 3) return 255;
  return static_cast<std::uint8_t>(60 + (x + 2 * y + 40 * c) % 120 + (x * 13 + y * 7) % 5);
}

TEST(Png, FilesHoldExactlyThePixels) {
  struct Case {
    const char* name;
    std::uint32_t width, height;
    unsigned channels;
    std::function<std::uint8_t(std::uint32_t, std::uint32_t, unsigned)> rule;
    int level;
    // Expected filter types: none of the rows filtered, or every row but the
    // first.
    enum { Unfiltered, Filtered, Any } rows;
  } const cases[] = {
      {"one pixel", 1, 1, 4, [](auto, auto, unsigned c) -> std::uint8_t { return c == 3 ? 255 : 9; }, 6,
       Case::Unfiltered},
      {"a page of text", 400, 300, 4, text_page, 6, Case::Unfiltered},
      {"a photograph", 300, 200, 3, photo, 6, Case::Filtered},
      {"a photograph with alpha", 300, 200, 4, photo, 1, Case::Filtered},
      // 1 MiB of RGBA rows: compressed in parts of whole rows, each also
      // filtering the rows before it that the compressor may look back to.
      {"text in several parts", 1000, 270, 4, text_page, 6, Case::Unfiltered},
      {"a photograph in several parts", 1000, 270, 4, photo, 6, Case::Filtered},
      // Blank paper in parts of 436 rows (the compressor's window: 28 rows);
      // a blank part after a blank part is compressed once. A mark in the
      // last row of a part, in the row just above the rows a part's window
      // holds and in the first of them makes each part around it differ.
      {"blank paper marked at the edges of parts", 300, 3488, 4,
       [](auto x, auto y, unsigned c) -> std::uint8_t {
         const bool mark = (y == 3 * 436 + 435 || y == 5 * 436 - 29 || y == 6 * 436 - 28) && x == 150;
         return c == 3 || !mark ? 255 : 0;
       },
       6, Case::Unfiltered},
      // Rows longer than a part: a part of one row each.
      {"rows longer than a part", 150000, 3, 4, photo, 6, Case::Filtered},
      {"noise", 97, 203, 3,
       [](auto x, auto y, unsigned c) {
         return static_cast<std::uint8_t>((x * 31 + y * 17 + c * 101) * 2654435761u >> 24);
       },
       1, Case::Any},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes pixels = raster(c.width, c.height, c.channels, c.rule);
    const auto file = encode_png(c.width, c.height, c.channels, pixels, c.level);
    ASSERT_TRUE(file) << file.error();
    const Read back = read(*file, c.width, c.height, c.channels);
    EXPECT_EQ(back.colour_type, c.channels == 4 ? 6 : 2);
    EXPECT_EQ(back.zlib_flags, c.level == 6 ? 0x9C : 0x01);
    EXPECT_TRUE(back.pixels == pixels);
    ASSERT_EQ(back.filters.size(), c.height);
    for (std::uint32_t y = 1; y < c.height; ++y) {
      if (c.rows == Case::Unfiltered) {
        EXPECT_EQ(back.filters[y], 0) << "row " << y;
      }
      if (c.rows == Case::Filtered) {
        EXPECT_NE(back.filters[y], 0) << "row " << y;
      }
    }
  }
}

TEST(Png, PremultipliedColourIsWrittenStraight) {
  // Alpha 0, 255 and partial in every row; colour premultiplied, so at
  // most the alpha.
  const std::uint32_t width = 700, height = 400;
  const Bytes given = raster(width, height, 4, [](std::uint32_t x, std::uint32_t y, unsigned c) -> std::uint8_t {
    const std::uint8_t alpha = x % 3 == 0 ? 0 : x % 3 == 1 ? 255 : static_cast<std::uint8_t>(1 + (x + y) % 254);
    return c == 3 ? alpha : static_cast<std::uint8_t>((x * 5 + y * 3 + c * 40) % (alpha + 1));
  });
  Bytes straight = given;
  for (std::size_t i = 0; i < straight.size(); i += 4) {
    const unsigned a = straight[i + 3];
    if (a == 0 || a == 255) continue;
    for (std::size_t c = i; c < i + 3; ++c)
      straight[c] = static_cast<std::uint8_t>(std::min(255u, (straight[c] * 255u + a / 2) / a));
  }
  const auto file = encode_png(width, height, 4, given, 6, Alpha::Premultiplied);
  ASSERT_TRUE(file) << file.error();
  EXPECT_TRUE(read(*file, width, height, 4).pixels == straight);
  // Opaque rows need nothing done.
  const Bytes opaque = raster(width, height, 4, text_page);
  const auto same = encode_png(width, height, 4, opaque, 6, Alpha::Premultiplied);
  ASSERT_TRUE(same) << same.error();
  EXPECT_TRUE(read(*same, width, height, 4).pixels == opaque);
}

TEST(Png, RefusesWhatIsNoImage) {
  EXPECT_FALSE(encode_png(2, 2, 3, Bytes(11), 1));
  EXPECT_FALSE(encode_png(0, 2, 3, Bytes{}, 1));
  EXPECT_FALSE(encode_png(1, 1, 2, Bytes(2), 1));
}

}  // namespace
}  // namespace tavrel::create
