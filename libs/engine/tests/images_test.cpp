// Embedding pictures through the engine: sideways JPEG photos turned upright
// with their density, everything else handed on unchanged; and page-mark
// sources told apart by "%PDF-" in their first 1024 bytes.
#include <gtest/gtest.h>

#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "cos/document.h"
#include "create/image.h"
#include "engine/image_export.h"
#include "engine/images.h"
#include "engine_fixture.h"
#include "image_headers.h"

namespace tavrel::engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A JPEG of `width` × `height` whose top-left pixel is red and the rest blue,
// with a JFIF density (units, x, y) and, when given, an EXIF orientation and
// resolution.
Bytes photo(std::uint32_t width, std::uint32_t height, std::uint8_t units, unsigned x, unsigned y,
            std::optional<std::uint16_t> orientation,
            std::optional<std::pair<std::uint32_t, std::uint32_t>> exif_resolution = std::nullopt) {
  Bytes rgba(std::size_t{width} * height * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i + 2] = 255, rgba[i + 3] = 255;
  for (std::uint32_t py = 0; py < 8; ++py)
    for (std::uint32_t px = 0; px < 8; ++px) {
      std::uint8_t* p = rgba.data() + (std::size_t{py} * width + px) * 4;
      p[0] = 255, p[2] = 0;
    }
  Bytes file = image_export::encode_jpeg(width, height, rgba, 95).value();
  // The encoder's JFIF segment follows SOI: units at 13, densities at 14 and 16.
  file[13] = units;
  file[14] = static_cast<std::uint8_t>(x >> 8), file[15] = static_cast<std::uint8_t>(x);
  file[16] = static_cast<std::uint8_t>(y >> 8), file[17] = static_cast<std::uint8_t>(y);
  if (orientation) {
    const Bytes exif = create::testing::app1_exif(
        create::testing::exif_tiff({.orientation = *orientation, .x = exif_resolution, .y = exif_resolution}));
    file.insert(file.begin() + 20, exif.begin(), exif.end());
  }
  return file;
}

struct Decoded {
  std::uint32_t width = 0, height = 0;
  Bytes rgb;
};
Decoded decode(const Bytes& jpeg) {
  jpeg_decompress_struct in{};
  jpeg_error_mgr err{};
  in.err = jpeg_std_error(&err);
  jpeg_create_decompress(&in);
  jpeg_mem_src(&in, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&in, TRUE);
  in.out_color_space = JCS_RGB;
  jpeg_start_decompress(&in);
  Decoded d{in.output_width, in.output_height, Bytes(std::size_t{in.output_width} * in.output_height * 3)};
  while (in.output_scanline < in.output_height) {
    JSAMPROW row = d.rgb.data() + std::size_t{in.output_scanline} * in.output_width * 3;
    jpeg_read_scanlines(&in, &row, 1);
  }
  jpeg_finish_decompress(&in);
  jpeg_destroy_decompress(&in);
  return d;
}

Bytes stream_data(const cos::Document& doc, cos::ObjRef ref) { return doc.get(ref)->as_stream()->data.to_vector(); }

TEST(EmbedImage, SidewaysPhotoTurnedUprightWithItsDensity) {
  // Stored 64 × 32 with the red corner top left; orientation 6 shows it
  // turned a quarter clockwise: 32 × 64 with the red corner top right.
  auto doc = cos::Document::new_empty();
  auto placed = embed_image(doc, "photo.jpg", photo(64, 32, 1, 300, 150, 6));
  ASSERT_TRUE(placed) << placed.error().display();
  const Bytes written = stream_data(doc, placed->ref);
  auto header = create::jpeg("w", written);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->width, 32u);
  EXPECT_EQ(header->height, 64u);
  EXPECT_EQ(header->resolution, (create::Resolution{150, 300}));
  EXPECT_DOUBLE_EQ(placed->width, 32 * 72 / 150.0);
  EXPECT_DOUBLE_EQ(placed->height, 64 * 72 / 300.0);
  const Decoded d = decode(written);
  auto red_at = [&](std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = d.rgb.data() + (std::size_t{y} * d.width + x) * 3;
    return p[0] > 200 && p[2] < 60;
  };
  EXPECT_TRUE(red_at(28, 3));
  EXPECT_FALSE(red_at(3, 3));
  EXPECT_FALSE(red_at(28, 60));

  // Each orientation puts the red corner where it is seen.
  struct Turn {
    std::uint16_t orientation;
    std::uint32_t width, height, x, y;
  };
  for (const Turn& t : {Turn{2, 64, 32, 60, 3}, Turn{3, 64, 32, 60, 28}, Turn{4, 64, 32, 3, 28}, Turn{5, 32, 64, 3, 3},
                        Turn{7, 32, 64, 28, 60}, Turn{8, 32, 64, 3, 60}}) {
    auto d2doc = cos::Document::new_empty();
    auto p = embed_image(d2doc, "t.jpg", photo(64, 32, 1, 72, 72, t.orientation));
    ASSERT_TRUE(p);
    const Decoded turned = decode(stream_data(d2doc, p->ref));
    EXPECT_EQ(turned.width, t.width) << t.orientation;
    EXPECT_EQ(turned.height, t.height) << t.orientation;
    const std::uint8_t* px = turned.rgb.data() + (std::size_t{t.y} * turned.width + t.x) * 3;
    EXPECT_GT(px[0], 200) << t.orientation;
  }

  // Units 0 carry no density: the encoder's default, which reads as 72.
  auto units0 = cos::Document::new_empty();
  auto p0 = embed_image(units0, "u.jpg", photo(64, 32, 0, 300, 150, 6));
  ASSERT_TRUE(p0);
  EXPECT_EQ(create::jpeg("w", stream_data(units0, p0->ref))->resolution, (create::Resolution{72, 72}));

  // A resolution that only EXIF gives still sizes the turned photo, each axis
  // turned with it.
  auto exif_only = cos::Document::new_empty();
  auto pe = embed_image(exif_only, "e.jpg", photo(64, 32, 0, 1, 1, 6, std::pair{240u, 1u}));
  ASSERT_TRUE(pe);
  EXPECT_DOUBLE_EQ(pe->width, 32 * 72 / 240.0);
  EXPECT_DOUBLE_EQ(pe->height, 64 * 72 / 240.0);
}

TEST(EmbedImage, EverythingElseReachesTheCreationLibraryUnchanged) {
  // A header-only photo of 10,000 × 7,000 pixels: too large to turn.
  const Bytes huge = {0xFF, 0xD8, 0xFF, 0xE1, 0,    34,   'E', 'x',  'i',  'f',  0,    0,  'M',  'M',  0,
                      42,   0,    0,    0,    8,    0,    1,   0x01, 0x12, 0,    3,    0,  0,    0,    1,
                      0,    6,    0,    0,    0,    0,    0,   0,    0xFF, 0xC0, 0,    17, 8,    0x1B, 0x58,
                      0x27, 0x10, 3,    1,    0x22, 0,    2,   0x11, 1,    3,    0x11, 1,  0xFF, 0xDA, 0,
                      12,   3,    1,    0,    2,    0x11, 3,   0x11, 0,    0x3F, 0};
  const Bytes upright = photo(16, 8, 1, 300, 300, std::nullopt);
  const Bytes upright_tagged = photo(16, 8, 1, 300, 300, 1);
  const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  const Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0};
  for (const Bytes* file : std::vector<const Bytes*>{&huge, &upright, &upright_tagged, &png, &tiff}) {
    auto ours = cos::Document::new_empty();
    auto direct = cos::Document::new_empty();
    auto a = embed_image(ours, "f", *file);
    auto b = create::image_xobject(direct, "f", *file);
    ASSERT_EQ(a.has_value(), b.has_value());
    if (!a) {
      EXPECT_EQ(a.error(), b.error());
      continue;
    }
    EXPECT_EQ(*ours.get(a->ref), *direct.get(b->ref));
    EXPECT_EQ(a->width, b->width);
  }
  auto doc = cos::Document::new_empty();
  auto placed = embed_image(doc, "huge.jpg", huge);
  ASSERT_TRUE(placed) << placed.error().display();
  EXPECT_EQ(stream_data(doc, placed->ref), huge);
}

TEST(MarkSource, PdfWithinTheFirst1024BytesElseAnImage) {
  auto file = [](std::size_t at) {
    auto bytes = std::make_shared<cos::Buffer>(2000, ' ');
    std::memcpy(bytes->data() + at, "%PDF-", 5);
    return MarkFile{"mark", bytes, 0};
  };
  auto doc = cos::Document::new_empty();
  // At offset 3 the file is read as a PDF (and these bytes are no PDF).
  auto pdf = mark_source(doc, file(3));
  ASSERT_FALSE(pdf);
  EXPECT_EQ(pdf.error().kind(), EditError::Kind::Source);
  EXPECT_EQ(pdf.error().display().rfind("couldn't use mark: ", 0), 0u);
  // At offset 1020 it is not: the image branch refuses it.
  auto image = mark_source(doc, file(1020));
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error(),
            EditError(EditError::Kind::Create, "mark: use a PNG, JPEG, JPEG 2000, TIFF, GIF or BMP image"));
  auto picture = mark_source(doc, {"p.jpg", std::make_shared<cos::Buffer>(photo(16, 8, 1, 144, 144, std::nullopt)), 0});
  ASSERT_TRUE(picture) << picture.error().display();
  EXPECT_TRUE(picture->is_image);
  EXPECT_DOUBLE_EQ(picture->placed.width, 8);
  // A real PDF gives the chosen page as a form of its displayed size.
  auto page = mark_source(doc, {"m.pdf", testing::make_pdf(2), 1});
  ASSERT_TRUE(page) << page.error().display();
  EXPECT_FALSE(page->is_image);
  EXPECT_DOUBLE_EQ(page->placed.width, 612);
  EXPECT_DOUBLE_EQ(page->placed.height, 792);
  EXPECT_EQ(doc.get(page->placed.ref)->as_stream()->dict.name("Subtype"), "Form");
  EXPECT_FALSE(mark_source(doc, {"m.pdf", testing::make_pdf(2), 2}));
}

// A file named as a PDF that does not read as one says so, rather than
// asking for an image; a picture named .pdf is still a picture.
TEST(MarkSource, ABrokenPdfSaysItCouldNotBeReadAsAPdf) {
  auto doc = cos::Document::new_empty();
  const auto text = [](std::string_view s) { return std::make_shared<cos::Buffer>(s.begin(), s.end()); };
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, cos::SharedBuffer>>{
           {"broken.pdf", text("this is no PDF at all, only some words")},
           {"Cut.PDF", text("%PDF-1.7\n1 0 obj <<")},
           {"tiny.pdf", text("%P")}}) {
    auto source = mark_source(doc, {name, bytes, 0});
    ASSERT_FALSE(source) << name;
    EXPECT_EQ(source.error().kind(), EditError::Kind::Source) << name;
    EXPECT_EQ(source.error().display().rfind("couldn't use " + name + ": could not be read as a PDF: ", 0), 0u)
        << source.error().display();
  }
  auto picture =
      mark_source(doc, {"photo.pdf", std::make_shared<cos::Buffer>(photo(16, 8, 1, 144, 144, std::nullopt)), 0});
  ASSERT_TRUE(picture) << picture.error().display();
  EXPECT_TRUE(picture->is_image);
}

}  // namespace
}  // namespace tavrel::engine
