// New documents: blank pages, one page per image, plain text in Helvetica.
// Photos stored turned take the turned page size, and their content matrix
// shows them upright (pdftoppm draws each page, compared with the upright
// pixels) while the JPEG stream stays the file's own bytes.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "cos/document.h"
#include "cos/writer.h"
#include "create/document.h"
#include "image_files.h"
#include "image_headers.h"

// The fixtures name only the fields that matter to each case.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tavrel::create {
namespace {

using namespace testing;

// Holds copies, so a Page stays usable when the document it came from is moved. The content is
// decoded, and is empty when the page has no Contents key.
struct Page {
  cos::Dict dict;
  std::optional<std::string> content;
};

// Walks from the catalog to the page tree and takes each kid as a page, which is right only for a
// flat tree. The comparison of Count with the number of kids checks that: a nested tree with more
// pages than kids would fail it.
std::vector<Page> pages_of(const cos::Document& doc) {
  const cos::SharedObject catalog = doc.get(*doc.root());
  const cos::SharedObject tree = doc.get(*catalog->as_dict()->reference("Pages"));
  std::vector<Page> out;
  EXPECT_EQ(tree->as_dict()->integer("Count"),
            static_cast<std::int64_t>(tree->as_dict()->get("Kids")->as_array()->size()));
  for (const cos::Object& kid : *tree->as_dict()->get("Kids")->as_array()) {
    const cos::SharedObject page = doc.get(*kid.as_ref());
    Page p{*page->as_dict(), std::nullopt};
    if (auto contents = p.dict.reference("Contents")) {
      const cos::Buffer data = *doc.get(*contents)->as_stream()->decoded();
      p.content = std::string(data.begin(), data.end());
    }
    out.push_back(std::move(p));
  }
  return out;
}

// A missing key becomes "(none)", so the comparison fails with readable text and no null pointer
// is followed.
std::string pdf(const cos::Object* o) { return o ? cos::writer::to_pdf(*o) : "(none)"; }

// Gives nothing both when the document has no Info dictionary and when the key is missing or not a
// string.
std::optional<std::string> info(const cos::Document& doc, std::string_view key) {
  const auto ref = doc.trailer().reference("Info");
  if (!ref) return std::nullopt;
  const cos::Object* value = doc.get(*ref)->as_dict()->get(key);
  return value && value->as_string() ? std::optional(value->as_string()->to_text()) : std::nullopt;
}

// A call that succeeds against expectation shows up as "(no error)" next to the message the test
// wanted.
std::string error_text(const CreateResult<cos::Document>& r) { return r ? "(no error)" : r.error().display(); }

TEST(Blank, SizesAndCounts) {
  auto doc = blank(612, 792, 1);
  ASSERT_TRUE(doc) << doc.error().display();
  const auto pages = pages_of(*doc);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pdf(pages[0].dict.get("MediaBox")), "[0 0 612.0 792.0]");
  EXPECT_EQ(pdf(pages[0].dict.get("Resources")), "<<>>");
  EXPECT_FALSE(pages[0].dict.contains("Contents"));
  EXPECT_FALSE(doc->trailer().contains("Info"));

  // Every ordered comparison with NaN is false, so a check written only as "too small or too
  // large" would let it through. Hence a case for each side.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double width, height;
    std::size_t count;
  };
  // Values just outside the limits: a side under 3 or over 14400 points, and a count of 0 or
  // 10001. The limits themselves are accepted, as the calls after the loop show.
  for (const Case c : {Case{2.9, 792, 1}, Case{612, 14400.5, 1}, Case{nan, 792, 1}, Case{612, nan, 1},
                       Case{612, 792, 0}, Case{612, 792, 10001}}) {
    EXPECT_EQ(error_text(blank(c.width, c.height, c.count)), "invalid page size or count") << c.width << " " << c.count;
  }
  auto many = blank(3, 3, 10000);
  ASSERT_TRUE(many);
  EXPECT_EQ(pages_of(*many).size(), 10000u);
  EXPECT_TRUE(blank(14400, 14400, 1));
}

TEST(FromImages, ResolutionIsCheckedFirst) {
  const Bytes photo = jpeg_file(30, 20, 300);
  const std::vector<ImageFile> one = {{"a.jpg", photo}};
  for (const double dpi : {0.5, 1200.5, std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(error_text(from_images_with_resolution(one, dpi)), "image DPI must be finite and between 1 and 1200");
    // With no images and a bad resolution there are two errors to report, and the resolution must
    // win.
    EXPECT_EQ(error_text(from_images_with_resolution({}, dpi)), "image DPI must be finite and between 1 and 1200");
  }
  EXPECT_EQ(error_text(from_images({})), "no images");
  // Both ends of the range are allowed.
  EXPECT_TRUE(from_images_with_resolution(one, 1.0));
  EXPECT_TRUE(from_images_with_resolution(one, 1200.0));
  // One byte short of a GIF signature, so no format matches. The good photo before it doesn't save
  // the call, and the message names the file at fault.
  const Bytes junk = {'G', 'I', 'F', '8', '7'};
  const std::vector<ImageFile> bad = {{"a.jpg", photo}, {"b.gif", junk}};
  EXPECT_EQ(error_text(from_images(bad)), "b.gif: use a PNG, JPEG, JPEG 2000, TIFF, GIF or BMP image");
}

TEST(FromImages, PageSizesAndContent) {
  struct Case {
    const char* what;
    Bytes file;
    // Without a value, the density stored in the file decides the page size.
    std::optional<double> dpi;
    const char* box;
    const char* content;
  };
  // A side in points is pixels * 72 / dpi: 3000 * 72 / 300 = 720 and 2000 * 72 / 300 = 480. In the
  // capped case 57600 points come down to 14400, a quarter, and the short side goes with it from
  // 192 to 48.
  const std::vector<Case> cases = {
      {"3000 x 2000 at 300", jpeg_file(3000, 2000, 72), 300.0, "[0 0 720.0 480.0]",
       "q 720.000 0 0 480.000 0 0 cm /Im0 Do Q\n"},
      {"own density 150", jpeg_file(1500, 1500, 150), std::nullopt, "[0 0 720.0 720.0]",
       "q 720.000 0 0 720.000 0 0 cm /Im0 Do Q\n"},
      {"density 150 placed at 72", jpeg_file(1500, 1500, 150), 72.0, "[0 0 1500.0 1500.0]",
       "q 1500.000 0 0 1500.000 0 0 cm /Im0 Do Q\n"},
      // The sides keep their proportion (a JPEG 2000 image, which is not
      // decoded, may be 100,000 pixels wide).
      {"longest side capped", jp2(ihdr(192, 57600)), 72.0, "[0 0 14400.0 48.0]",
       "q 14400.000 0 0 48.000 0 0 cm /Im0 Do Q\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The JPEG 2000 case carries the .jpg name too, so the format has to be found from the bytes.
    const std::vector<ImageFile> files = {{"photo.jpg", c.file}};
    auto doc = from_images_with_resolution(files, c.dpi);
    ASSERT_TRUE(doc) << doc.error().display();
    const auto pages = pages_of(*doc);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pdf(pages[0].dict.get("MediaBox")), c.box);
    EXPECT_EQ(pages[0].content, c.content);
    const cos::Dict* xobjects = pages[0].dict.get("Resources")->as_dict()->get("XObject")->as_dict();
    EXPECT_EQ(xobjects->size(), 1u);
    // The image must be an indirect reference; a direct object under this name would not do.
    EXPECT_TRUE(xobjects->reference("Im0"));
  }
}

// Three bytes a pixel, rows from the top with no padding. In a picture 64 wide, at(1, 1) is byte
// (64 + 1) * 3 = 195. Coordinates aren't checked.
struct Picture {
  std::uint32_t width = 0, height = 0;
  Bytes rgb;
  const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
    return rgb.data() + (std::size_t{y} * width + x) * 3;
  }
};

// 64 × 32 pixels in four 32 × 16 quadrants, red and green over blue and
// white: every turn and mirror of it looks different. The quadrants follow
// the JPEG blocks, so the encoder keeps their colours.
Picture quadrants() {
  Picture p{64, 32, Bytes(64 * 32 * 3)};
  const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  for (std::uint32_t y = 0; y < p.height; ++y)
    for (std::uint32_t x = 0; x < p.width; ++x) {
      // The row picks the first or second pair of colours and the column the one inside the pair:
      // pixel (40, 20) gives 2 + 1 = 3, white.
      const std::uint8_t* c = colours[(y < 16 ? 0 : 2) + (x < 32 ? 0 : 1)];
      std::copy(c, c + 3, p.rgb.begin() + static_cast<std::ptrdiff_t>((std::size_t{y} * p.width + x) * 3));
    }
  return p;
}

// The picture as the EXIF orientation says it is seen, from its definition:
// which side of the view the stored 0th row and 0th column lie on.
Picture upright(const Picture& stored, int orientation) {
  // Orientations 1 to 4 keep stored rows as rows. From 5 on they become columns, so width and
  // height change places.
  const bool row_top_or_bottom = orientation <= 4;
  // For 1 to 4 the stored first row lies at the top or bottom of the view, for 5 to 8 at its left
  // or right; this is true for top and left.
  const bool row_first = orientation == 1 || orientation == 2 || orientation == 5 || orientation == 8;  // top or left
  // The same for the stored first column: left for 1 and 4, top for 5 and 6.
  const bool column_first = orientation == 1 || orientation == 4 || orientation == 5 || orientation == 6;
  Picture seen;
  seen.width = row_top_or_bottom ? stored.width : stored.height;
  seen.height = row_top_or_bottom ? stored.height : stored.width;
  seen.rgb.resize(stored.rgb.size());
  for (std::uint32_t y = 0; y < stored.height; ++y)
    for (std::uint32_t x = 0; x < stored.width; ++x) {
      // Orientation 6 on 64 × 32 pixels: for the stored pixel (0, 0) along_rows is 31 and
      // along_columns is 0. The sides are swapped, so it lands at (31, 0), the top right corner of
      // the 32 × 64 view.
      const std::uint32_t along_rows = row_first ? y : stored.height - 1 - y;
      const std::uint32_t along_columns = column_first ? x : stored.width - 1 - x;
      const std::uint32_t sx = row_top_or_bottom ? along_columns : along_rows;
      const std::uint32_t sy = row_top_or_bottom ? along_rows : along_columns;
      std::copy(stored.at(x, y), stored.at(x, y) + 3,
                seen.rgb.begin() + static_cast<std::ptrdiff_t>((std::size_t{sy} * seen.width + sx) * 3));
    }
  return seen;
}

// The document made of one image file, with its one page.
std::optional<std::pair<cos::Document, Page>> one_page(std::string name, const Bytes& file) {
  const ImageFile input{std::move(name), file};
  auto doc = from_images(std::span(&input, 1));
  // EXPECT with a plain return, because the ASSERT macros work only in functions that return void.
  // Callers check the optional themselves.
  EXPECT_TRUE(doc) << doc.error().display();
  if (!doc) return std::nullopt;
  auto pages = pages_of(*doc);
  EXPECT_EQ(pages.size(), 1u);
  if (pages.size() != 1) return std::nullopt;
  // The document is returned with the page because a reference in the page's dictionary, such as
  // the one to its image, can be followed only through it.
  return std::pair{std::move(*doc), std::move(pages[0])};
}

// The page's image object: its stream as stored.
Bytes image_of(const cos::Document& doc, const cos::Dict& page) {
  const cos::Dict* xobjects = page.get("Resources")->as_dict()->get("XObject")->as_dict();
  // Takes the stream without decoding it, so a test can compare it with the input file byte by
  // byte.
  return doc.get(*xobjects->reference("Im0"))->as_stream()->data.to_vector();
}

// The drawing of the page against the upright pixels, colour by colour, two
// pixels away from the edges between colours (which the JPEG decoder's
// colour interpolation and the rasteriser each may blur by a pixel).
void expect_drawn_upright(const Drawn& drawn, const Picture& want) {
  ASSERT_EQ(drawn.width, want.width);
  ASSERT_EQ(drawn.height, want.height);
  // True when all pixels up to two away, within the picture, have the same colour. The bounds are
  // clipped before subtracting, since y - 2 would wrap for an unsigned y below 2. The border of
  // the picture itself doesn't rule a pixel out, only a change of colour does.
  auto inside = [&](std::uint32_t x, std::uint32_t y) {
    for (std::uint32_t ny = y < 2 ? 0 : y - 2; ny <= std::min(y + 2, want.height - 1); ++ny)
      for (std::uint32_t nx = x < 2 ? 0 : x - 2; nx <= std::min(x + 2, want.width - 1); ++nx)
        if (!std::equal(want.at(x, y), want.at(x, y) + 3, want.at(nx, ny))) return false;
    return true;
  };
  std::size_t wrong = 0, compared = 0;
  for (std::uint32_t y = 0; y < want.height; ++y)
    for (std::uint32_t x = 0; x < want.width; ++x) {
      if (!inside(x, y)) continue;
      ++compared;
      const std::size_t at = (std::size_t{y} * want.width + x) * 3;
      // Counts colour components, not pixels, that are off by more than 48 of 255; the slack is
      // for JPEG loss and rasterising.
      for (std::size_t c = 0; c < 3; ++c) wrong += std::abs(int{drawn.rgb[at + c]} - int{want.rgb[at + c]}) > 48;
    }
  // Makes sure that the filter left enough to compare. In the 64 × 32 quadrants it drops columns
  // 30 to 33 and rows 14 to 17, which leaves 60 * 28 = 1680 of 2048 pixels.
  EXPECT_GT(compared, want.width * want.height / 2);
  EXPECT_EQ(wrong, 0u);
}

TEST(FromImages, EveryOrientationDrawnUpright) {
  const Picture stored = quadrants();
  struct Case {
    int orientation;
    const char* media_box;
    std::string content;
  };
  // The matrix maps the unit square, with the image's top left corner at (0, 1), onto the page.
  // For orientation 6, x' = 32y and y' = 64 - 64x, so that corner goes to (32, 64), the top right
  // of the page, as upright() has it. The offsets bring a turned or mirrored square back inside
  // the page.
  const std::vector<Case> cases = {
      {1, "[0 0 64.0 32.0]", "q 64.000 0 0 32.000 0 0 cm /Im0 Do Q\n"},
      {2, "[0 0 64.0 32.0]", "q -64.000 0 0 32.000 64.000 0 cm /Im0 Do Q\n"},
      {3, "[0 0 64.0 32.0]", "q -64.000 0 0 -32.000 64.000 32.000 cm /Im0 Do Q\n"},
      {4, "[0 0 64.0 32.0]", "q 64.000 0 0 -32.000 0 32.000 cm /Im0 Do Q\n"},
      {5, "[0 0 32.0 64.0]", "q 0 -64.000 -32.000 0 32.000 64.000 cm /Im0 Do Q\n"},
      {6, "[0 0 32.0 64.0]", "q 0 -64.000 32.000 0 0 64.000 cm /Im0 Do Q\n"},
      {7, "[0 0 32.0 64.0]", "q 0 64.000 32.000 0 0 0 cm /Im0 Do Q\n"},
      {8, "[0 0 32.0 64.0]", "q 0 64.000 -32.000 0 32.000 0 cm /Im0 Do Q\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const auto o = static_cast<std::uint16_t>(c.orientation);
    const Picture want = upright(stored, c.orientation);
    // Even orientations are written little-endian and odd ones big-endian, so both byte orders of
    // EXIF are read.
    const Bytes exif = exif_tiff({.little = c.orientation % 2 == 0, .orientation = o});
    const Bytes photo = jpeg_photo({stored.width, stored.height, stored.rgb, true, 1, 72, 72, exif});
    const Bytes png_file = png({.width = stored.width, .height = stored.height, .samples = stored.rgb, .exif = exif});
    // TIFF has an orientation tag of its own, so this file gets the value directly and needs no
    // EXIF block.
    const Bytes tiff_file = tiff({{.width = stored.width,
                                   .height = stored.height,
                                   .samples = 3,
                                   .photometric = PHOTOMETRIC_RGB,
                                   .data = stored.rgb,
                                   .orientation = o}});
    // Pointers, so that the files aren't copied and the JPEG can be told apart by its address
    // further down.
    for (const auto& [kind, file] :
         {std::pair{"jpg", &photo}, std::pair{"png", &png_file}, std::pair{"tif", &tiff_file}}) {
      SCOPED_TRACE(fmt::format("{} orientation {}", kind, c.orientation));
      auto made = one_page(fmt::format("photo.{}", kind), *file);
      ASSERT_TRUE(made);
      const auto& [doc, page] = *made;
      // At 72 dots per inch a pixel is a point.
      EXPECT_EQ(pdf(page.dict.get("MediaBox")), c.media_box);
      EXPECT_EQ(page.content, c.content);
      // The JPEG stream is the file itself: no pixel was decoded or encoded.
      if (file == &photo) {
        EXPECT_EQ(image_of(doc, page.dict), photo);
      }
      // The whole document is written out and drawn by another program. That tests the matrix as a
      // reader applies it, apart from the expected strings above.
      auto bytes = cos::writer::write_full(doc, {});
      ASSERT_TRUE(bytes);
      // At 72 dots per inch the drawing has one pixel for each point, hence the same size as the
      // upright picture.
      expect_drawn_upright(draw(dir, *bytes, 72), want);
    }
  }
}

TEST(FromImages, ResolutionFromExifAndHostileExifPlacedAsStored) {
  struct Case {
    const char* name;
    Bytes file;
    const char* media_box;
    const char* content;
  };
  using Pair = std::pair<std::uint32_t, std::uint32_t>;
  // Markers only: a frame header 480 high and 640 wide, then the start of a scan with no image
  // data. That is enough here because the test looks at the page size and content and never draws
  // the page.
  const Bytes frame = sof(480, 640, 3) + kSos;
  // 640 * 72 / 240 = 192 and 480 * 72 / 240 = 144; at 160 they are 288 and 216. In the turned case
  // the stored width gives 640 * 72 / 240 = 192 points, which become the page height, and the
  // stored height gives 480 * 72 / 120 = 288, the page width.
  std::vector<Case> cases = {
      {"EXIF 240", kSoi + app1_exif(exif_tiff({.x = Pair{240, 1}, .y = Pair{240, 1}})) + frame, "[0 0 192.0 144.0]",
       "q 192.000 0 0 144.000 0 0 cm /Im0 Do Q\n"},
      {"JFIF 160 wins over EXIF 240",
       kSoi + jfif(1, 160, 160) + app1_exif(exif_tiff({.x = Pair{240, 1}, .y = Pair{240, 1}})) + frame,
       "[0 0 288.0 216.0]", "q 288.000 0 0 216.000 0 0 cm /Im0 Do Q\n"},
      // A quarter turn takes each axis's own resolution with it.
      {"turned, 240 across and 120 down",
       kSoi + app1_exif(exif_tiff({.orientation = 6, .x = Pair{240, 1}, .y = Pair{120, 1}})) + frame,
       "[0 0 288.0 192.0]", "q 0 -192.000 288.000 0 0 192.000 cm /Im0 Do Q\n"},
  };
  // Hostile EXIF never fails the conversion: the photo is placed as stored,
  // at the density found elsewhere.
  for (const auto& [name, data] : hostile_exif())
    cases.push_back({name, kSoi + jfif(1, 150, 150) + app1_exif(data) + frame, "[0 0 307.2 230.4]",
                     "q 307.200 0 0 230.400 0 0 cm /Im0 Do Q\n"});
  // The hostile cases expect 640 * 72 / 150 = 307.2 and 480 * 72 / 150 = 230.4, the JFIF density,
  // with no turn or mirror in the matrix.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto made = one_page("p.jpg", c.file);
    ASSERT_TRUE(made);
    EXPECT_EQ(pdf(made->second.dict.get("MediaBox")), c.media_box);
    EXPECT_EQ(made->second.content, c.content);
  }
}

TEST(FromImages, EveryTiffPageThenThePngInOrderWithTheTitle) {
  std::vector<TiffPage> tiff_pages;
  // Each image gets its own width, and the PNG goes on with 40, so the page boxes alone prove the
  // order: page i is 10 * (i + 1) points wide.
  for (std::uint32_t w : {10u, 20u, 30u})
    tiff_pages.push_back({w, 5, 1, 8, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_UINT, COMPRESSION_NONE, Bytes(w * 5, 128)});
  const Bytes scans = tiff(tiff_pages);
  const Bytes picture = png({.width = 40, .height = 5, .colour_type = PNG_COLOR_TYPE_GRAY, .samples = Bytes(200, 9)});
  const std::vector<ImageFile> files = {{"scan.001.tif", scans}, {"b.png", picture}};
  auto doc = from_images(files);
  ASSERT_TRUE(doc) << doc.error().display();
  const auto pages = pages_of(*doc);
  ASSERT_EQ(pages.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(pdf(pages[i].dict.get("MediaBox")), "[0 0 " + std::to_string(10 * (i + 1)) + ".0 5.0]");
  }
  // The title comes from the first file, and only the last extension is removed, so the ".001"
  // stays.
  EXPECT_EQ(info(*doc, "Title"), "scan.001");
  EXPECT_EQ(info(*doc, "Producer"), "Tavrel");

  // A name without an extension is kept whole, and one that is only an extension leaves an empty
  // title. The picture is recognised in both cases, whatever its name.
  for (const auto& [name, title] : std::vector<std::pair<std::string, std::string>>{{"photo", "photo"}, {".png", ""}}) {
    const std::vector<ImageFile> single = {{name, picture}};
    auto named = from_images(single);
    ASSERT_TRUE(named);
    EXPECT_EQ(info(*named, "Title"), title) << name;
  }
}

// The text operators before the first line of every page.
std::string head_of(const std::string& content) { return content.substr(0, content.find('\n') + 1); }

TEST(FromText, FontSizeLeadingAndMargins) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double size;
    const char* head;
  };
  // Sizes 0, below 0 and NaN fall back to 11, and others are held between 4 and 72. The leading is
  // 1.25 times the size (11 gives 13.75), and the first baseline lies the 72-point margin and one
  // font size below the top: 792 - 72 - 11 = 709.
  for (const Case c :
       {Case{11, "BT /F1 11 Tf 13.750 TL 72 709.000 Td\n"}, Case{0, "BT /F1 11 Tf 13.750 TL 72 709.000 Td\n"},
        Case{-1, "BT /F1 11 Tf 13.750 TL 72 709.000 Td\n"}, Case{nan, "BT /F1 11 Tf 13.750 TL 72 709.000 Td\n"},
        Case{100, "BT /F1 72 Tf 90.000 TL 72 648.000 Td\n"}, Case{2, "BT /F1 4 Tf 5.000 TL 72 716.000 Td\n"},
        Case{10.5, "BT /F1 10.5 Tf 13.125 TL 72 709.500 Td\n"}}) {
    auto doc = from_text("t", "x", 612, 792, c.size);
    ASSERT_TRUE(doc);
    EXPECT_EQ(head_of(*pages_of(*doc)[0].content), c.head) << c.size;
  }
  // Empty text still makes one page holding one empty line, not a document without pages.
  auto doc = from_text("Notes", "", 612, 792, 11);
  ASSERT_TRUE(doc);
  const auto pages = pages_of(*doc);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].content, "BT /F1 11 Tf 13.750 TL 72 709.000 Td\n() Tj T*\nET\n");
  EXPECT_EQ(pdf(pages[0].dict.get("MediaBox")), "[0 0 612.0 792.0]");
  const cos::SharedObject font =
      doc->get(*pages[0].dict.get("Resources")->as_dict()->get("Font")->as_dict()->reference("F1"));
  // Compared as a whole, so an added or reordered key fails too. The encoding matters to the byte
  // values that the text tests expect.
  EXPECT_EQ(pdf(font.get()), "<</Type /Font/Subtype /Type1/BaseFont /Helvetica/Encoding /WinAnsiEncoding>>");
  EXPECT_EQ(info(*doc, "Title"), "Notes");
  EXPECT_EQ(info(*doc, "Producer"), "Tavrel");
}

// Without the last line break, which would otherwise count as the start of one more, empty line. n
// must be at least 1, because pop_back on an empty string is undefined.
std::string lines(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += "line " + std::to_string(i + 1) + "\n";
  text.pop_back();
  return text;
}

// Each line of text is written with this pair of operators, so counting them counts lines, empty
// ones included. A text that contained the operators itself would be counted wrongly.
std::size_t line_count(const std::string& content) {
  std::size_t n = 0;
  for (std::size_t at = content.find(" Tj T*"); at != std::string::npos; at = content.find(" Tj T*", at + 1)) ++n;
  return n;
}

TEST(FromText, LinesPagesAndBreaks) {
  struct Case {
    const char* what;
    std::string text;
    double height;
    std::vector<std::size_t> per_page;
    // Left empty where only the number of lines matters; otherwise checked from the first page on.
    std::vector<std::string> first_lines;  // of each page, when given
  };
  // A Letter page leaves 792 - 144 = 648 points, and 648 / 13.75 is a little over 47 lines. At
  // height 100 the margins leave no room at all, yet each page must take one line or the text
  // would never end. A form feed starts a page even when nothing follows it. In the last case é
  // and € become the single bytes E9 and 80, and the literal is split so that the 5 isn't read as
  // part of the hex escape.
  const std::vector<Case> cases = {
      {"47 lines fill a Letter page", lines(47), 792, {47}, {}},
      {"48 lines need two", lines(48), 792, {47, 1}, {"(line 1) Tj T*", "(line 48) Tj T*"}},
      {"height 100 holds one line", lines(3), 100, {1, 1, 1}, {}},
      {"CR LF is one break, a tab four spaces", "a\r\nb\tc", 792, {2}, {"(a) Tj T*"}},
      {"the spaces around a line are kept", "  a \n b", 792, {2}, {"(  a ) Tj T*"}},
      {"a lone CR breaks the line", "a\rb", 792, {2}, {}},
      {"form feed", "x\fy", 792, {1, 1}, {"(x) Tj T*", "(y) Tj T*"}},
      {"form feed at the end", "x\f", 792, {1, 1}, {"(x) Tj T*", "() Tj T*"}},
      {"two form feeds", "x\f\fy", 792, {1, 1, 1}, {"(x) Tj T*", "() Tj T*", "(y) Tj T*"}},
      {"form feed at the start", "\fy", 792, {1, 1}, {"() Tj T*", "(y) Tj T*"}},
      {"Latin-1 and the euro sign",
       "caf\u00e9 \u20ac5 (x)",
       792,
       {1},
       {"(caf\xe9 \x80"
        "5 \\(x\\)) Tj T*"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto doc = from_text("t", c.text, 612, c.height, 11);
    ASSERT_TRUE(doc) << doc.error().display();
    const auto pages = pages_of(*doc);
    ASSERT_EQ(pages.size(), c.per_page.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
      EXPECT_EQ(line_count(*pages[i].content), c.per_page[i]) << i;
      if (i < c.first_lines.size()) {
        const std::string& content = *pages[i].content;
        // The text starts after the first line of the content, which holds the font, leading and
        // position operators that head_of returns.
        const std::size_t start = content.find('\n') + 1;
        EXPECT_EQ(content.substr(start, content.find('\n', start) - start), c.first_lines[i]) << i;
      }
    }
  }
  // The table compares only the first line of each page, and its tab stands on the second, so the
  // four spaces are checked here.
  auto tabbed = from_text("t", "a\tb", 612, 792, 11);
  EXPECT_NE(pages_of(*tabbed)[0].content->find("(a    b) Tj T*"), std::string::npos);
  // A 100-point page leaves 36 points for the text: a few letters a line.
  auto narrow = from_text("t", "aaaa bbbb cccc dddd", 100, 792, 11);
  // In 11-point Helvetica each of these words is 22 to 25 points wide. Two with a space between
  // them need about 50 and don't fit in 36, so every word gets its own line.
  EXPECT_EQ(line_count(*pages_of(*narrow)[0].content), 4u);
}

TEST(FromText, CharactersTheStandardFontsCannotDrawAreRefused) {
  // The message names the first character that can't be drawn and stops there: the second one of
  // this text isn't mentioned. The code point has at least four hex digits, as U+0001 below shows,
  // and more when needed, as in U+1F600.
  EXPECT_EQ(error_text(from_text("t", "\u65e5\u672c", 612, 792, 11)),
            "the standard fonts can't draw \"\u65e5\" (U+65E5); only Western European characters can be added as "
            "text for now");
  EXPECT_EQ(error_text(from_text("t", "ok \U0001F600", 612, 792, 11)),
            "the standard fonts can't draw \"\U0001F600\" (U+1F600); only Western European characters can be added "
            "as text for now");
  EXPECT_EQ(error_text(from_text("t", "a\x01", 612, 792, 11)),
            "the standard fonts can't draw \"\x01\" (U+0001); only Western European characters can be added as text "
            "for now");
  // A Latin letter, but not one in WinAnsiEncoding, so being Latin isn't enough.
  EXPECT_EQ(error_text(from_text("t", "\u011f", 612, 792, 11)),
            "the standard fonts can't draw \"\u011f\" (U+011F); only Western European characters can be added as "
            "text for now");
  // Tab, line breaks and form feed are control characters too, but they are used for layout and so
  // must not be refused like U+0001 above.
  EXPECT_TRUE(from_text("t", "\u20ac\t\r\n\f", 612, 792, 11));
}

TEST(AddPage, NeedsThePageTree) {
  cos::Document doc = cos::Document::new_empty();
  // Without Root the trailer leads to no catalog and so to no page tree. add_page has to report
  // that as an error.
  doc.trailer_mut().remove("Root");
  auto page = add_page(doc, 10, 10, {}, std::nullopt);
  ASSERT_FALSE(page);
  EXPECT_EQ(page.error().display(), "the new document has no page tree");
}

}  // namespace
}  // namespace tavrel::create
