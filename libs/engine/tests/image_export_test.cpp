// Page images as PNG: the file a reader gets back holds the very pixels,
// whatever the number of bands the data was compressed in (undoing
// premultiplied colour is tested with the automation's page pictures).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/image_export.h"

namespace tavrel::engine::image_export {
namespace {

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

struct Decoded {
  std::uint32_t width = 0, height = 0;
  int colour_type = -1;
  // Rows with their filter bytes, as stored.
  std::vector<std::uint8_t> rows;
};

// Reads the chunks (checking each CRC) and inflates the image data.
Decoded decode(const std::vector<std::uint8_t>& png) {
  Decoded out;
  EXPECT_EQ(std::string(png.begin(), png.begin() + 8), "\x89PNG\r\n\x1a\n");
  std::vector<std::uint8_t> data;
  std::size_t at = 8;
  bool ended = false;
  while (at + 12 <= png.size()) {
    const std::uint32_t length = be32(&png[at]);
    const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                           png.begin() + static_cast<std::ptrdiff_t>(at) + 8);
    const std::uint8_t* body = &png[at + 8];
    EXPECT_EQ(be32(body + length), crc32(0, &png[at + 4], length + 4)) << type;
    if (type == "IHDR") {
      out.width = be32(body);
      out.height = be32(body + 4);
      out.colour_type = body[9];
    } else if (type == "IDAT") {
      data.insert(data.end(), body, body + length);
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + length;
  }
  EXPECT_TRUE(ended);
  out.rows.resize(out.height * (1 + out.width * 4));
  uLongf size = out.rows.size();
  EXPECT_EQ(uncompress(out.rows.data(), &size, data.data(), data.size()), Z_OK);
  EXPECT_EQ(size, out.rows.size());
  return out;
}

TEST(ImageExport, PngHoldsThePixelsAsGiven) {
  struct Case {
    const char* name;
    std::uint32_t width, height;
    // Otherwise every other pixel is fully transparent.
    bool opaque;
  } const cases[] = {
      {"one pixel", 1, 1, true},
      {"a page of many bands", 301, 1003, true},
      {"transparent pixels in several bands", 64, 700, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> rgba(std::size_t{c.width} * c.height * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 7 + i / 997);
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = c.opaque || i / 4 % 2 ? 255 : 0;
    auto png = encode_png(c.width, c.height, rgba);
    ASSERT_TRUE(png) << png.error();
    const Decoded image = decode(*png);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.colour_type, 6);
    std::vector<std::uint8_t> expected;
    for (std::uint32_t y = 0; y < c.height; ++y) {
      expected.push_back(0);
      const auto row = rgba.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * c.width * 4);
      expected.insert(expected.end(), row, row + static_cast<std::ptrdiff_t>(c.width) * 4);
    }
    EXPECT_TRUE(image.rows == expected);
  }
  EXPECT_FALSE(encode_png(0, 5, {}));
  EXPECT_FALSE(encode_png(2, 2, std::vector<std::uint8_t>(15)));
}

}  // namespace
}  // namespace tavrel::engine::image_export
