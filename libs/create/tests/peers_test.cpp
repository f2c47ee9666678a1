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
#include "create/pixels.h"
#include "filters/filters.h"

#include "cos/document.h"
#include "create/image.h"
#include "image_files.h"
#include "raw_gif.h"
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

std::uint8_t shade(std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(x * 7 + y * 31); }

// The rows of a gray picture as stored, every row led by filter 0; an
// interlaced one pass by pass, passes without pixels left out.
Bytes gray_rows(std::uint32_t width, std::uint32_t height, bool interlaced) {
  struct Pass {
    std::uint32_t x0, y0, dx, dy;
  };
  const std::vector<Pass> passes = interlaced
                                       ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                       : std::vector<Pass>{{0, 0, 1, 1}};
  Bytes rows;
  for (const Pass& p : passes) {
    if (p.x0 >= width || p.y0 >= height) continue;
    for (std::uint32_t y = p.y0; y < height; y += p.dy) {
      rows.push_back(0);
      for (std::uint32_t x = p.x0; x < width; x += p.dx) rows.push_back(shade(x, y));
    }
  }
  return rows;
}

TEST(Mends, DeflateDataPastTheLastRowIsLeftAlone) {
  // The image data runs on for 16 MiB past the picture; only the picture is
  // decoded (the rest was once inflated to its end, seconds for gigabytes).
  struct Case {
    std::uint32_t width, height;
    bool interlaced;
  };
  for (const Case& c : {Case{16, 16, false}, Case{16, 16, true}, Case{5, 3, true}, Case{1, 1, true}}) {
    const Bytes idat = deflate_with_zeros(gray_rows(c.width, c.height, c.interlaced), 16u << 20);
    const Bytes file = png_of_chunks(c.width, c.height, 0, c.interlaced, {}, idat);
    auto decoded = decode_png(file, PixelLimit{});
    ASSERT_TRUE(decoded) << decoded.error().text;
    Bytes expected;
    for (std::uint32_t y = 0; y < c.height; ++y)
      for (std::uint32_t x = 0; x < c.width; ++x) expected.push_back(shade(x, y));
    EXPECT_EQ(decoded->samples, expected) << c.width << "×" << c.height << (c.interlaced ? " interlaced" : "");
    // Cut inside the picture's rows, the file still fails as it did.
    const Bytes short_idat(idat.begin(), idat.begin() + 8);
    EXPECT_FALSE(decode_png(png_of_chunks(c.width, c.height, 0, c.interlaced, {}, short_idat), PixelLimit{}));
  }
}

TEST(Mends, TextChunksAreNotInflated) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer writes shadow memory for every large allocation";
#endif
  // Three compressed text chunks of 48 MiB of zeros each, and a profile.
  std::vector<std::pair<std::string, Bytes>> chunks;
  for (const char* key : {"Comment", "Author", "Title"}) {
    Bytes z(key, key + std::strlen(key));
    z.insert(z.end(), {0, 0});
    const Bytes text = deflate_with_zeros(Bytes{'x'}, 48u << 20);
    z.insert(z.end(), text.begin(), text.end());
    chunks.emplace_back("zTXt", std::move(z));
  }
  const Bytes file = png_of_chunks(4, 4, 0, false, chunks, filters::encode_flate(gray_rows(4, 4, false)));
  std::ofstream("/proc/self/clear_refs") << "5";
  const std::uint64_t before = status_kib("VmRSS:");
  auto decoded = decode_png(file, PixelLimit{});
  const std::uint64_t peak = status_kib("VmHWM:");
  ASSERT_TRUE(decoded) << decoded.error().text;
  EXPECT_EQ(decoded->samples.size(), 16u);
  EXPECT_LT(peak - before, 16u * 1024);
}

TEST(Mends, LargeAncillaryChunksArePassedOverByTheirLengths) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer writes shadow memory for every large allocation: the
  // walk is checked on smaller chunks, without the memory figure.
  constexpr std::size_t kChunk = 1u << 20;
  constexpr bool kMeasured = false;
#else
  constexpr std::size_t kChunk = 32u << 20;
  constexpr bool kMeasured = true;
#endif
  // A stored text chunk and a private chunk of 32 MiB before the image data
  // were once gathered whole by libpng, growing a buffer 64 KiB at a time
  // (minutes of copying for 100 MB); they are stepped over unread.
  const Bytes rows = gray_rows(4, 4, false);
  Bytes expected;
  for (std::uint32_t y = 0; y < 4; ++y)
    for (std::uint32_t x = 0; x < 4; ++x) expected.push_back(shade(x, y));
  for (const char* type : {"tEXt", "prVt"}) {
    Bytes data(kChunk, 'x');
    std::memcpy(data.data(), "Comment\0", 8);
    const Bytes file = png_of_chunks(4, 4, 0, false, {{type, std::move(data)}}, filters::encode_flate(rows));
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::uint64_t before = status_kib("VmRSS:");
    auto decoded = decode_png(file, PixelLimit{});
    const std::uint64_t peak = status_kib("VmHWM:");
    ASSERT_TRUE(decoded) << type << ": " << decoded.error().text;
    EXPECT_EQ(decoded->samples, expected) << type;
    if (kMeasured) {
      EXPECT_LT(peak - before, 8u * 1024) << type;
    }
  }
  // A chunk whose length runs past the end of the file ends the data early.
  Bytes cut = png_of_chunks(4, 4, 0, false, {{"tEXt", Bytes(100, 'x')}}, filters::encode_flate(rows));
  cut.resize(33 + 8 + 50);
  auto decoded = decode_png(cut, PixelLimit{});
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().text, "the PNG data ends early");
}

TEST(Mends, GifCodesDecodedAsImageMagickDoes) {
  // A Clear code before every pixel: each pixel its own string.
  const std::uint16_t w = 300, h = 200;
  std::vector<std::uint16_t> codes;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) codes.insert(codes.end(), {256, shade(x, y)});
  codes.push_back(257);
  auto cleared = decode_gif(gif_of_codes(w, h, codes), PixelLimit{});
  ASSERT_TRUE(cleared) << cleared.error().text;
  ASSERT_EQ(cleared->pixels.size(), std::size_t{w} * h * 4);
  for (std::uint32_t i = 0; i < std::uint32_t{w} * h; ++i) ASSERT_EQ(cleared->pixels[i * 4], shade(i % w, i / w)) << i;
  // Damaged codes fail: a code past the next free one, and data that ends early.
  EXPECT_FALSE(decode_gif(gif_of_codes(2, 1, {256, 1, 300, 257}), PixelLimit{}));
  EXPECT_FALSE(decode_gif(gif_of_codes(4, 4, {256, 1, 2}), PixelLimit{}));
  // Pictures whose tables fill up and restart, as ImageMagick writes them,
  // read as ImageMagick reads them.
  TempDir dir;
  for (const char* size : {"640x480", "37x1100"}) {
    const Bytes gif = magick({"-size", size, "-seed", "5", "plasma:", "-colors", "256", "gif:-"});
    write_file(dir.path / "p.gif", gif);
    const Bytes rgba = magick({(dir.path / "p.gif").string(), "-alpha", "on", "rgba:-"});
    auto ours = decode_gif(gif, PixelLimit{});
    ASSERT_TRUE(ours) << ours.error().text;
    EXPECT_TRUE(ours->pixels == rgba) << size;
  }
}

}  // namespace
}  // namespace tavrel::create
