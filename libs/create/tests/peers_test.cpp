// Images embedded on a page and read back by the peer tools: qpdf checks the
// file, pdfimages lists what was written, pdftoppm draws it against the
// source as ImageMagick decodes it. And the two mended faults: white-is-zero
// scans and forged PNG sizes.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cos/document.h"
#include "create/image.h"
#include "image_files.h"
#include "raw_png.h"

// The fixtures name only the fields that matter to each case.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tavrel::create {
namespace {

using namespace testing;

struct Fixture {
  const char* name;
  std::vector<std::string> make;  // ImageMagick arguments that write the file to standard output
  const char* colour;             // as pdfimages lists it
  int bpc;
  bool smask;
  bool compare;  // drawn against ImageMagick's decoding
};

TEST(Peers, EachFixtureOnAPage) {
  const std::vector<Fixture> fixtures = {
      {"rgb.png", {"-size", "64x48", "-seed", "3", "plasma:", "png24:-"}, "rgb", 8, false, true},
      {"deep.png", {"-size", "40x30", "gradient:red-blue", "-depth", "16", "png48:-"}, "rgb", 8, false, true},
      {"gray.png",
       {"-size", "40x30", "gradient:", "-colorspace", "gray", "-type", "Grayscale", "png:-"},
       "gray",
       8,
       false,
       true},
      {"alpha.png", {"-size", "40x30", "gradient:rgba(255,0,0,1)-rgba(0,0,255,0.25)", "png32:-"}, "rgb", 8, true, true},
      {"palette.png",
       {"(", "-size", "20x30", "xc:red", "xc:none", "+append", ")", "-type", "PaletteAlpha", "png8:-"},
       "rgb",
       8,
       true,
       true},
      {"plasma.gif", {"-size", "48x40", "-seed", "5", "plasma:", "gif:-"}, "rgb", 8, false, true},
      {"clear.gif", {"(", "-size", "20x30", "xc:blue", "xc:none", "+append", ")", "gif:-"}, "rgb", 8, true, true},
      {"rgb.bmp", {"-size", "33x21", "-seed", "7", "plasma:", "bmp3:-"}, "rgb", 8, false, true},
      {"palette.bmp",
       {"-size", "33x21", "-seed", "7", "plasma:", "-colors", "16", "-type", "Palette", "bmp3:-"},
       "rgb",
       8,
       false,
       true},
      {"rgb.tif", {"-size", "50x40", "-seed", "9", "plasma:", "-compress", "lzw", "tiff:-"}, "rgb", 8, false, true},
      {"gray.tif",
       {"-size", "50x40", "gradient:", "-colorspace", "gray", "-compress", "zip", "tiff:-"},
       "gray",
       8,
       false,
       true},
      {"fax.tif",
       {"-size", "64x40", "pattern:checkerboard", "-monochrome", "-compress", "group4", "tiff:-"},
       "gray",
       1,
       false,
       true},
      {"photo.jpg", {"-size", "64x48", "-seed", "3", "plasma:", "-quality", "90", "jpg:-"}, "rgb", 8, false, false},
      {"cmyk.jpg",
       {"-size", "64x48", "-seed", "3", "plasma:", "-colorspace", "cmyk", "jpg:-"},
       "cmyk",
       8,
       false,
       false},
      {"photo.jp2", {"-size", "64x48", "-seed", "3", "plasma:", "jp2:-"}, "rgb", 8, false, false},
  };
  TempDir dir;
  for (const auto& f : fixtures) {
    SCOPED_TRACE(f.name);
    const Bytes source = magick(f.make);
    ASSERT_FALSE(source.empty());
    auto doc = cos::Document::new_empty();
    auto placed = image_xobject(doc, f.name, source);
    ASSERT_TRUE(placed) << placed.error().display();
    const Bytes pdf = page_with_image(std::move(doc), placed->ref, placed->width, placed->height);
    const auto pdf_file = dir.path / "page.pdf";
    write_file(pdf_file, pdf);
    EXPECT_NE(run({"qpdf", "--check", pdf_file.string()}).find("No syntax or stream encoding errors"),
              std::string::npos);

    // page num type width height color comp bpc enc …
    std::istringstream list(run({"pdfimages", "-list", pdf_file.string()}));
    std::string line;
    std::getline(list, line);
    std::getline(list, line);
    std::vector<std::vector<std::string>> rows;
    while (std::getline(list, line)) {
      std::istringstream words(line);
      rows.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
    }
    ASSERT_EQ(rows.size(), f.smask ? 2u : 1u);
    ASSERT_GE(rows[0].size(), 8u);
    EXPECT_EQ(rows[0][2], "image");
    EXPECT_EQ(rows[0][5], f.colour);
    EXPECT_EQ(rows[0][7], std::to_string(f.bpc));
    if (f.smask) {
      EXPECT_EQ(rows[1][2], "smask");
    }

    // The source as ImageMagick decodes it, over white; the page drawn at the
    // image's own density, one pixel a sample.
    const auto first = embed(f.name, source);
    ASSERT_TRUE(first);
    const auto& image = first->front();
    EXPECT_EQ(rows[0][3], std::to_string(image.width));
    EXPECT_EQ(rows[0][4], std::to_string(image.height));
    if (!f.compare) continue;
    write_file(dir.path / f.name, source);
    const Bytes want = magick({(dir.path / f.name).string() + "[0]", "-background", "white", "-alpha", "remove",
                               "-alpha", "off", "-depth", "8", "rgb:-"});
    // Drawn four device pixels a sample and read at each sample's centre, so
    // that the rasteriser's own edge filtering stays out of the comparison.
    const Drawn got = draw(dir, pdf, image.resolution.x * 4);
    ASSERT_EQ(got.width, image.width * 4);
    ASSERT_EQ(got.height, image.height * 4);
    ASSERT_EQ(std::size_t{image.width} * image.height * 3, want.size());
    double sum = 0;
    for (std::size_t y = 0; y < image.height; ++y)
      for (std::size_t x = 0; x < image.width; ++x)
        for (std::size_t c = 0; c < 3; ++c)
          sum += std::abs(int{got.rgb[((4 * y + 2) * got.width + 4 * x + 2) * 3 + c]} -
                          int{want[(y * image.width + x) * 3 + c]});
    EXPECT_LE(sum / want.size(), 2.0);
  }
}

TEST(Mends, WhiteIsZeroGroup4ScanRendersDarkOnWhite) {
  // A fax page: white paper (bit 0 when white is zero) with a black bar over
  // a fifth of its rows.
  const std::uint32_t width = 200, height = 100;
  Bytes bits(width / 8 * height, 0);
  std::fill(bits.begin() + 40 * width / 8, bits.begin() + 60 * width / 8, 0xFF);
  const double source_dark = 0.2;
  const Bytes file = tiff({{.width = width,
                            .height = height,
                            .bits = 1,
                            .photometric = PHOTOMETRIC_MINISWHITE,
                            .compression = COMPRESSION_CCITTFAX4,
                            .data = bits}});
  auto doc = cos::Document::new_empty();
  auto placed = image_xobject(doc, "fax.tif", file);
  ASSERT_TRUE(placed) << placed.error().display();
  TempDir dir;
  const Drawn page = draw(dir, page_with_image(std::move(doc), placed->ref, placed->width, placed->height), 72, true);
  ASSERT_EQ(page.rgb.size(), std::size_t{width} * height);
  const auto dark = std::count_if(page.rgb.begin(), page.rgb.end(), [](std::uint8_t v) { return v < 128; });
  EXPECT_NEAR(static_cast<double>(dark) / page.rgb.size(), source_dark, 0.01);
  EXPECT_GT(page.rgb.front(), 200);  // the paper is white
}

// A PNG whose header promises `width` × `height` but whose data holds a few rows.
Bytes forged_png(std::uint32_t width, std::uint32_t height, std::uint8_t colour_type, bool interlaced) {
  return raw_png(width, height, colour_type, interlaced, Bytes(64, 0));
}

TEST(Mends, ForgedPngSizeCommitsNoMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer writes shadow memory for every large allocation";
#endif
  struct Case {
    std::uint32_t width, height;
    std::uint8_t colour_type;
    bool interlaced;
  };
  for (const Case& c : {Case{60000, 60000, 0, false}, Case{40000, 40000, 0, false}, Case{20000, 30000, 2, false},
                        Case{20000, 30000, 2, true}}) {
    const Bytes file = forged_png(c.width, c.height, c.colour_type, c.interlaced);
    ASSERT_LT(file.size(), 120u);
    // Resets the peak resident size to the current one.
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::uint64_t before = status_kib("VmRSS:");
    auto r = embed("forged.png", file);
    const std::uint64_t peak = status_kib("VmHWM:");
    EXPECT_FALSE(r) << c.width << "×" << c.height;
    EXPECT_LT(peak - before, 64u * 1024) << c.width << "×" << c.height;
  }
  EXPECT_EQ(embed("forged.png", forged_png(60000, 60000, 0, false)).error().display(), "forged.png: image too large");
}

}  // namespace
}  // namespace tavrel::create
