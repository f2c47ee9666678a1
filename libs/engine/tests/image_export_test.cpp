// Page pictures as PNG, JPEG and TIFF files, the resolution a page is drawn
// at, page text joined for a file, and the names of extracted images (undoing
// premultiplied colour is also tested with the automation's page pictures).
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "create/pixels.h"
#include "engine/image_export.h"
#include "filters/filters.h"
#include "pdf_fixture.h"

namespace tavrel::engine::image_export {
namespace {

// PNG stores its integers most significant byte first. Each byte is widened to 32 bits before its
// shift, because a plain byte would promote to a signed int, which a value of 0x80 or more shifted
// by 24 does not fit. The bytes 00 00 01 2D give 301.
std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// What decode() read back from a PNG. The two -1 defaults lie outside what a byte can hold, so a
// missing IHDR chunk or too little image data cannot pass for a real value.
struct Decoded {
  std::uint32_t width = 0, height = 0;
  int colour_type = -1;
  // The zlib stream's second byte: its level field.
  int zlib_flags = -1;
  // The pixels, unfiltered.
  std::vector<std::uint8_t> rgba;
};

// Reads the chunks (checking each CRC) and inflates the image data.
Decoded decode(const std::vector<std::uint8_t>& png) {
  Decoded out;
  // The eight-byte PNG signature. The checks in this function are EXPECT, not ASSERT, since ASSERT
  // returns without a value and so cannot stand in a function that returns one.
  EXPECT_EQ(std::string(png.begin(), png.begin() + 8), "\x89PNG\r\n\x1a\n");
  std::vector<std::uint8_t> data;
  std::size_t at = 8;
  bool ended = false;
  // A chunk is length, type, body and CRC, so 12 bytes is the size of one with an empty body, such
  // as IEND.
  while (at + 12 <= png.size()) {
    const std::uint32_t length = be32(&png[at]);
    const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                           png.begin() + static_cast<std::ptrdiff_t>(at) + 8);
    const std::uint8_t* body = &png[at + 8];
    // The CRC covers the type and the body but not the length field, hence the start at at + 4 and
    // the extra 4 bytes. The stored CRC follows the body.
    EXPECT_EQ(be32(body + length), crc32(0, &png[at + 4], length + 4)) << type;
    if (type == "IHDR") {
      out.width = be32(body);
      out.height = be32(body + 4);
      // In IHDR the width takes bytes 0 to 3, the height 4 to 7, the bit depth byte 8 and the
      // colour type byte 9.
      out.colour_type = body[9];
    } else if (type == "IDAT") {
      // The IDAT chunks together hold one zlib stream that may be cut anywhere, so the bodies are
      // joined in file order before anything is inflated.
      data.insert(data.end(), body, body + length);
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + length;
  }
  EXPECT_TRUE(ended);
  if (data.size() > 1) out.zlib_flags = data[1];
  // Each row carries a filter byte before its pixels: 301 × 1003 pixels inflate to 1003 × (1 +
  // 1204) = 1,208,615 bytes.
  std::vector<std::uint8_t> rows(out.height * (1 + out.width * 4));
  // uncompress takes the room available in this variable and leaves the length written. Too much
  // data therefore fails the call, and too little fails the size comparison after it.
  uLongf size = rows.size();
  EXPECT_EQ(uncompress(rows.data(), &size, data.data(), data.size()), Z_OK);
  EXPECT_EQ(size, rows.size());
  // The PNG filters are the predictors of PDF's Flate filter.
  filters::Params params;
  // Predictor 15 lets the leading byte of each row name that row's PNG filter, so the encoder is
  // free to change filters between rows.
  params.predictor = 15;
  params.colors = 4;
  params.columns = out.width;
  // This starts again from the compressed data; the rows inflated above serve just to check the
  // size.
  auto decoded = filters::decode({{filters::Filter(filters::Filter::Kind::Flate), params}}, data, filters::kMaxBound);
  EXPECT_TRUE(decoded);
  if (decoded) out.rgba = std::move(*decoded);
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
    // The i / 997 term shifts the pattern, which would otherwise repeat every 256 bytes, so rows
    // or bands put in the wrong place do not look alike.
    for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 7 + i / 997);
    // The condition groups as (opaque or odd pixel) ? 255 : 0. In the transparent case pixel 0
    // gets alpha 0, pixel 1 gets 255, and so on.
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = c.opaque || i / 4 % 2 ? 255 : 0;
    auto png = encode_png(c.width, c.height, rgba);
    ASSERT_TRUE(png) << png.error();
    const Decoded image = decode(*png);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.colour_type, 6);
    // zlib level 6 announces its level field 2.
    EXPECT_EQ(image.zlib_flags, 0x9C);
    // Pixels with alpha 0 still carry colour bytes from the pattern, and these must come back as
    // they went in.
    EXPECT_TRUE(image.rgba == rgba);
  }
  // An empty picture is refused, and so is a buffer of the wrong size: 2 × 2 pixels need 16 bytes,
  // not 15.
  EXPECT_FALSE(encode_png(0, 5, {}));
  EXPECT_FALSE(encode_png(2, 2, std::vector<std::uint8_t>(15)));
}

// One RGBA pixel repeated over a square.
std::vector<std::uint8_t> flat(std::uint32_t side, std::array<std::uint8_t, 4> pixel) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t i = 0; i < side * side; ++i) out.insert(out.end(), pixel.begin(), pixel.end());
  return out;
}

// TIFFGetField writes through untyped pointers, so each member must have the exact type libtiff
// uses for its tag. A tag the file lacks leaves the zero here.
struct TiffTags {
  std::uint32_t width = 0, rows_per_strip = 0;
  std::uint16_t samples = 0, bits = 0, compression = 0, photometric = 0, unit = 0, format = 0;
  float x_resolution = 0;
  std::vector<std::uint8_t> first_row;
};

TiffTags read_tiff(const std::vector<std::uint8_t>& file) {
  // mkstemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char name[] = "/tmp/tavrel-tiff-XXXXXX";
  const int fd = ::mkstemp(name);
  EXPECT_GE(fd, 0);
  ::close(fd);
  // The unnamed stream is destroyed at the end of this statement, which flushes the file before
  // libtiff opens it by name.
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  TiffTags t;
  // Without the "c", libtiff may present one large uncompressed strip as several small ones, and
  // the rows per strip read below would not be those in the file.
  TIFF* tiff = TIFFOpen(name, "rc");  // strips as stored, not chopped
  EXPECT_NE(tiff, nullptr);
  if (tiff) {
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &t.width);
    TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &t.rows_per_strip);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &t.samples);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &t.bits);
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &t.compression);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &t.photometric);
    TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &t.unit);
    TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &t.format);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &t.x_resolution);
    t.first_row.resize(TIFFScanlineSize(tiff));
    TIFFReadScanline(tiff, t.first_row.data(), 0, 0);
    TIFFClose(tiff);
  }
  std::filesystem::remove(name);
  return t;
}

TEST(ImageExport, PremultipliedColourInEachFormat) {
  // Red 64 at alpha 128, premultiplied: straight red 128 in PNG, 64 + 127
  // over white paper in JPEG and TIFF.
  const auto pixels = flat(16, {64, 0, 0, 128});
  // Straight red is 64 × 255 / 128 = 127.5, rounded to 128.
  const Decoded png = decode(encode_png(16, 16, pixels).value());
  EXPECT_EQ(std::vector<std::uint8_t>(png.rgba.begin(), png.rgba.begin() + 4),
            (std::vector<std::uint8_t>{128, 0, 0, 128}));

  // Over white, red is 64 + (255 - 128) = 191, and green and blue are 127. JPEG is lossy even at
  // quality 100, hence the tolerance of 2.
  const auto jpeg = encode_jpeg(16, 16, pixels, 100).value();
  const auto seen = create::decode_jpeg(jpeg, 1 << 20).value();
  ASSERT_EQ(seen.channels, 3u);
  EXPECT_NEAR(seen.samples[0], 191, 2);
  EXPECT_NEAR(seen.samples[1], 127, 2);

  const TiffTags tiff = read_tiff(encode_tiff(16, 16, pixels).value());
  EXPECT_EQ(tiff.width, 16u);
  EXPECT_EQ(tiff.samples, 3);
  EXPECT_EQ(tiff.bits, 8);
  EXPECT_EQ(tiff.compression, COMPRESSION_NONE);
  EXPECT_EQ(tiff.photometric, PHOTOMETRIC_RGB);
  EXPECT_EQ(tiff.format, SAMPLEFORMAT_UINT);
  EXPECT_EQ(tiff.unit, RESUNIT_NONE);
  EXPECT_EQ(tiff.x_resolution, 1.0f);
  // The picture has just 16 rows, so the tag follows from the row size and is not cut down to the
  // height.
  EXPECT_EQ(tiff.rows_per_strip, 20834u);  // ceil(1,000,000 / 48)
  ASSERT_GE(tiff.first_row.size(), 3u);
  EXPECT_EQ((std::vector<std::uint8_t>(tiff.first_row.begin(), tiff.first_row.begin() + 3)),
            (std::vector<std::uint8_t>{191, 127, 127}));
  const std::vector<std::uint8_t> black = {0, 0, 0, 255};
  const auto header = encode_tiff(1, 1, black).value();
  // The length is given because the text ends in a zero byte, at which a plain C string would
  // stop.
  EXPECT_EQ(std::string(header.begin(), header.begin() + 4), std::string("II*\0", 4));
}

TEST(ImageExport, JpegQualityAndTiffStrips) {
  std::vector<std::uint8_t> noisy(64 * 64 * 4);
  for (std::size_t i = 0; i < noisy.size(); ++i) noisy[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(i * 37 % 251);
  // Qualities outside 1 to 100 are brought to the nearer end. The last of the three checks shows
  // that quality changes the file at all, without which the two equalities would prove nothing.
  EXPECT_EQ(encode_jpeg(64, 64, noisy, 0).value(), encode_jpeg(64, 64, noisy, 1).value());
  EXPECT_EQ(encode_jpeg(64, 64, noisy, 250).value(), encode_jpeg(64, 64, noisy, 100).value());
  EXPECT_NE(encode_jpeg(64, 64, noisy, 1).value(), encode_jpeg(64, 64, noisy, 100).value());

  struct Case {
    std::uint32_t width, rows;
  };
  // A row takes three bytes a pixel and the strip is rounded up to reach 1,000,000 bytes: 10,000
  // pixels give 33.3, so 34 rows. Width 333,333 is one byte short of a full strip in a single row
  // and needs 2; 333,334 needs 1.
  for (const Case c : {Case{10000, 34}, Case{400000, 1}, Case{333333, 2}, Case{333334, 1}, Case{1, 333334}})
    EXPECT_EQ(tiff_rows_per_strip(c.width), c.rows) << c.width;
}

ExportSource source_of(std::string_view pdf, std::vector<std::pair<float, float>> sizes) {
  ExportSource source;
  // The count must be taken before the list is moved from. It follows the list and not the PDF, so
  // a test can declare pages the PDF does not hold.
  source.page_count = sizes.size();
  source.page_sizes = std::move(sizes);
  source.display_bytes = std::make_shared<const cos::Buffer>(pdf.begin(), pdf.end());
  return source;
}

TEST(Exporter, ResolutionBoundedAndLowered) {
  const std::string inch = render::testing::one_page("", "/MediaBox [0 0 72 72]");
  Exporter exporter = Exporter::from_source(source_of(inch, {{72, 72}, {14400, 14400}, {612, 792}, {0, 0}}));
  struct Case {
    std::size_t page;
    double dpi, used;
  };
  // The 14,400-point page is 200 inches wide, so 40 dpi makes it 8,000 pixels; 11 inches at 744.7
  // dpi come to about 8,192. Page 9 is past the list and still gets the lower bound, and the 0 × 0
  // page keeps the resolution asked for.
  for (const Case c : {Case{0, 10, 18}, Case{0, 5000, 1200}, Case{0, 150, 150}, Case{1, 1200, 40}, Case{2, 1200, 744.7},
                       Case{9, 5, 18}, Case{3, 300, 300}})
    EXPECT_NEAR(exporter.dpi_used(c.page, c.dpi), c.used, 0.05) << c.page << " at " << c.dpi;

  // Drawn at the bounded resolution: a one-inch page at 18 and 1200 dpi.
  for (const Case c : {Case{0, 10, 18}, Case{0, 5000, 1200}}) {
    const Decoded png = decode(exporter.image(0, c.dpi, ImageFormat::Png, 85).value());
    // The page is one inch wide, so its width in pixels equals the resolution.
    EXPECT_EQ(png.width, static_cast<std::uint32_t>(c.used));
  }
  // Pages are indexed from 0 but named from 1 in messages; index 4 is the first one past the four
  // declared.
  EXPECT_EQ(exporter.image(4, 150, ImageFormat::Png, 85).error(), "page 5 does not exist");
  EXPECT_EQ(exporter.text(4).error(), "page 5 does not exist");
}

TEST(Exporter, PageTextJoinedWithFormFeeds) {
  render::testing::PdfFixture pdf;
  // The pages name the tree as their parent and the tree lists the pages, so the numbers are
  // reserved first and the two dictionaries are set once the pages exist.
  const int catalog = pdf.reserve();
  const int tree = pdf.reserve();
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::string kids;
  for (const char* text : {"A", "B  "}) {
    const int content = pdf.add_stream("", std::string("BT /F1 12 Tf 72 700 Td (") + text + ") Tj ET");
    const int page = pdf.add("<< /Type /Page /Parent " + std::to_string(tree) +
                             " 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + std::to_string(font) +
                             " 0 R >> >> /Contents " + std::to_string(content) + " 0 R >>");
    kids += std::to_string(page) + " 0 R ";
  }
  pdf.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count 2 >>");
  pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R >>");
  Exporter exporter = Exporter::from_source(source_of(pdf.build(catalog), {{612, 792}, {612, 792}}));
  const std::vector<std::size_t> both = {0, 1};
  // The blanks after B are dropped. The form feed stands between pages and does not follow the
  // last one.
  EXPECT_EQ(exporter.text_of(both).value(), "A\n\fB\n");
  EXPECT_EQ(exporter.text_of({}).value(), "");
  const std::vector<std::size_t> past = {1, 2};
  // One missing page fails the whole call, although index 1 exists.
  EXPECT_EQ(exporter.text_of(past).error(), "page 3 does not exist");
}

TEST(ImageExport, ExtractedImageNames) {
  create::extract::ExtractedImage image;
  image.page = 1;
  image.extension = "jpg";
  // The page index 1 is written as 2. The image number is padded to four digits, and a longer one
  // is kept whole.
  EXPECT_EQ(image_file_name("report", image, 3), "report_Page_2_Image_0003.jpg");
  EXPECT_EQ(image_file_name("report", image, 12), "report_Page_2_Image_0012.jpg");
  EXPECT_EQ(image_file_name("report", image, 12345), "report_Page_2_Image_12345.jpg");
}

}  // namespace
}  // namespace tavrel::engine::image_export
