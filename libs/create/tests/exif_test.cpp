// The EXIF reader: the orientation and resolution of a photo's main image
// from the 0th directory, in either byte order; damaged data read as nothing,
// never as an error. And a JPEG's resolution taken from JFIF, then EXIF, then
// 72 dots per inch.
#include <gtest/gtest.h>

#include "create/image.h"
#include "image_headers.h"

// The cases name only the fields that matter to each.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tavrel::create {
namespace {

using namespace testing;

using Pair = std::pair<std::uint32_t, std::uint32_t>;

TEST(ExifReader, OrientationAndResolutionOfTheMainImage) {
  struct Case {
    const char* name;
    ExifSpec spec;
    Exif want;
  };
  const Resolution r240{240, 240};
  const std::vector<Case> cases = {
      {"nothing", {}, {}},
      {"big-endian orientation", {.orientation = 6}, {6}},
      {"little-endian, inches by default",
       {.little = true, .orientation = 3, .x = Pair{240, 1}, .y = Pair{480, 2}},
       {3, r240}},
      {"inches", {.orientation = 8, .x = Pair{300, 1}, .y = Pair{150, 1}, .unit = 2}, {8, Resolution{300, 150}}},
      {"centimetres", {.little = true, .x = Pair{100, 1}, .y = Pair{100, 1}, .unit = 3}, {1, Resolution{254, 254}}},
      {"a LONG orientation", {.orientation = 5, .orientation_type = 4}, {5}},
      {"an ASCII orientation", {.orientation = 6, .orientation_type = 2}, {}},
      {"orientation 0", {.orientation = 0, .x = Pair{240, 1}, .y = Pair{240, 1}}, {1, r240}},
      {"orientation 9", {.orientation = 9}, {}},
      {"orientation 65542", {.orientation = 65542, .orientation_type = 4}, {}},
      {"no unit: only an aspect ratio", {.x = Pair{240, 1}, .y = Pair{240, 1}, .unit = 1}, {}},
      {"an unknown unit", {.x = Pair{240, 1}, .y = Pair{240, 1}, .unit = 4}, {}},
      {"one axis only", {.orientation = 6, .x = Pair{240, 1}}, {6}},
      {"zero", {.x = Pair{0, 1}, .y = Pair{240, 1}}, {}},
      {"zero denominator", {.x = Pair{240, 0}, .y = Pair{240, 1}}, {}},
      {"below one", {.x = Pair{1, 2}, .y = Pair{1, 2}}, {}},
      {"at most 10,000", {.x = Pair{20000, 2}, .y = Pair{10000, 1}}, {1, Resolution{10000, 10000}}},
      {"above 10,000", {.x = Pair{10001, 1}, .y = Pair{240, 1}}, {}},
      {"above 10,000 in centimetres", {.x = Pair{4000, 1}, .y = Pair{4000, 1}, .unit = 3}, {}},
      {"signed rationals", {.x = Pair{240, 1}, .y = Pair{480, 2}, .resolution_type = 10}, {1, r240}},
      {"negative", {.x = Pair{0xFFFFFF10, 1}, .y = Pair{240, 1}, .resolution_type = 10}, {}},
      {"a SHORT resolution", {.x = Pair{240, 1}, .y = Pair{240, 1}, .resolution_type = 3}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Exif got = read_exif(exif_tiff(c.spec));
    EXPECT_EQ(got.orientation, c.want.orientation);
    EXPECT_EQ(got.resolution.has_value(), c.want.resolution.has_value());
    if (got.resolution && c.want.resolution) {
      EXPECT_DOUBLE_EQ(got.resolution->x, c.want.resolution->x);
      EXPECT_DOUBLE_EQ(got.resolution->y, c.want.resolution->y);
    }
  }

  // The first entry of a tag counts.
  const Bytes twice = str("MM") + be16(42) + be32(8) + be16(2) + be16(0x0112) + be16(3) + be32(1) + be16(6) + be16(0) +
                      be16(0x0112) + be16(3) + be32(1) + be16(3) + be16(0) + be32(0);
  EXPECT_EQ(read_exif(twice).orientation, 6);
}

TEST(ExifReader, DamagedDataGivesTheDefaults) {
  for (const auto& [name, data] : hostile_exif()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read_exif(data), Exif{});
  }
  // Every cut of sound data reads within its bytes (the sanitizer build
  // checks) and gives all of it or less.
  const Bytes sound = exif_tiff({.little = true, .orientation = 6, .x = Pair{240, 1}, .y = Pair{240, 1}, .unit = 2});
  for (std::size_t n = 0; n <= sound.size(); ++n) {
    const Exif got = read_exif(ByteView(sound.data(), n));
    EXPECT_TRUE(got == Exif{} || got.orientation == 6) << n;
  }
  EXPECT_EQ(read_exif(sound), (Exif{6, Resolution{240, 240}}));
}

TEST(JpegExif, ResolutionFromJfifThenExifThen72) {
  const Bytes exif240 = app1_exif(exif_tiff({.orientation = 6, .x = Pair{240, 1}, .y = Pair{240, 1}}));
  struct Case {
    const char* name;
    Bytes file;
    Resolution resolution;
    std::uint8_t orientation;
  };
  const Bytes frame = sof(480, 640, 3) + kSos;
  const std::vector<Case> cases = {
      {"EXIF alone", kSoi + exif240 + frame, {240, 240}, 6},
      {"JFIF wins", kSoi + jfif(1, 300, 300) + exif240 + frame, {300, 300}, 6},
      {"JFIF in centimetres wins", kSoi + jfif(2, 118, 118) + exif240 + frame, {299.72, 299.72}, 6},
      {"JFIF without units", kSoi + jfif(0, 300, 300) + exif240 + frame, {240, 240}, 6},
      {"JFIF of zero", kSoi + jfif(1, 0, 300) + exif240 + frame, {240, 240}, 6},
      {"JFIF above 10,000", kSoi + jfif(1, 10001, 10001) + exif240 + frame, {240, 240}, 6},
      {"JFIF above 10,000 in centimetres", kSoi + jfif(2, 3938, 3938) + frame, {72, 72}, 1},
      {"neither", kSoi + jfif(0, 1, 1) + frame, {72, 72}, 1},
      // Only the first EXIF segment counts; other APP1 data is not EXIF.
      {"a second EXIF segment", kSoi + exif240 + app1_exif(exif_tiff({.orientation = 3})) + frame, {240, 240}, 6},
      {"XMP",
       kSoi + segment(0xE1, str("http://ns.adobe.com/xap/1.0/") + Bytes{0} + exif_tiff({.orientation = 3})) + frame,
       {72, 72},
       1},
      {"EXIF after the scan", kSoi + frame + exif240, {72, 72}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = jpeg("x.jpg", c.file);
    ASSERT_TRUE(image) << image.error().display();
    EXPECT_NEAR(image->resolution.x, c.resolution.x, 1e-9);
    EXPECT_NEAR(image->resolution.y, c.resolution.y, 1e-9);
    EXPECT_EQ(image->orientation, c.orientation);
    EXPECT_EQ(image->data, c.file);
  }
  // Hostile EXIF never fails the file: it is read as stored, at the density
  // found elsewhere.
  for (const auto& [name, data] : hostile_exif()) {
    SCOPED_TRACE(name);
    auto image = jpeg("x.jpg", kSoi + jfif(1, 150, 150) + app1_exif(data) + frame);
    ASSERT_TRUE(image) << image.error().display();
    EXPECT_EQ(image->orientation, 1);
    EXPECT_EQ(image->resolution, (Resolution{150, 150}));
  }
}

}  // namespace
}  // namespace tavrel::create
