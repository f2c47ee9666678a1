// Reading PNG, TIFF, GIF and BMP files into image records and writing the
// records into a document, over small files made by the tests.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "cos/document.h"
#include "cos/writer.h"
#include "create/image.h"
#include "image_files.h"

// The fixtures name only the fields that matter to each case.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tavrel::create {
namespace {

using namespace testing;

// A success gives a text that matches no expected message, so a test that wants a refusal fails
// with a readable difference instead of reading a missing error.
std::string error_of(const CreateResult<std::vector<Embedded>>& r) { return r ? "(no error)" : r.error().display(); }
// Tests compare this text whole, so they also pin the order of the entries and the absence of
// extra ones.
std::string dict_text(const cos::Dict& d) { return cos::writer::to_pdf(cos::Object(d)); }

// Reads a file that must hold exactly one image. On an error or another count it records a failure
// and returns an empty record, so the caller's checks carry on without touching a missing value.
Embedded only(std::string_view name, const Bytes& file) {
  auto r = embed(name, file);
  EXPECT_TRUE(r) << error_of(r);
  if (!r || r->size() != 1) {
    ADD_FAILURE() << "expected one image";
    return {};
  }
  return std::move(r->front());
}

// Values wrap at 256: with a step of 7, index 36 gives 252 and index 37 gives 259, stored as 3.
Bytes iota(std::size_t n, std::uint8_t step = 1) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * step);
  return b;
}

TEST(Embed, ReaderChosenByFirstBytes) {
  struct Case {
    Bytes file;
    const char* want;
  };
  // The cases keep pointers into this string, so it must outlive them. The "x: " in front is the
  // name given to embed().
  const std::string refuse = "x: use a PNG, JPEG, JPEG 2000, TIFF, GIF or BMP image";
  // The near misses show how much of a signature counts: "GIF87" lacks its last letter, "GIF88a"
  // is no known version and a lone 0xFF is not enough for JPEG. Once a reader has been chosen, its
  // own message replaces the general one.
  const std::vector<Case> cases = {
      {{0xFF}, refuse.c_str()},
      {{}, refuse.c_str()},
      {{'G', 'I', 'F', '8', '7'}, refuse.c_str()},
      {{'G', 'I', 'F', '8', '8', 'a'}, refuse.c_str()},
      {{'%', 'P', 'D', 'F', '-'}, refuse.c_str()},
      // Any "BM" goes to the bitmap reader, which judges the rest.
      {{'B', 'M', 0, 0}, "x: not a BMP file"},
      {{0xFF, 0xD8, 0xFF}, "x: not a JPEG file"},
      {{0xFF, 0x4F, 0xFF, 0x51, 0}, "x: a damaged JPEG 2000 codestream"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(embed("x", c.file)), c.want);
}

TEST(Embed, PngNormalisedToEightBits) {
  // 16-bit RGB: the high byte of each sample.
  PngSpec deep{.width = 2, .height = 1, .colour_type = PNG_COLOR_TYPE_RGB, .depth = 16};
  // PNG stores 16-bit samples high byte first, so 0x1234 is kept as 0x12 and 0x5678 as 0x56. The
  // low bytes are dropped, not rounded in.
  deep.samples = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x01, 0x02, 0x03, 0x04};
  Embedded e = only("deep.png", png(deep));
  EXPECT_EQ(dict_text(e.dict), "<</ColorSpace /DeviceRGB/BitsPerComponent 8>>");
  EXPECT_EQ(e.data, (Bytes{0x12, 0x56, 0x9A, 0xDE, 0x01, 0x03}));
  EXPECT_FALSE(e.soft_mask);
  EXPECT_FALSE(e.encoded);

  // A palette with a transparent entry: RGB samples and a soft mask.
  PngSpec indexed{.width = 3, .height = 1, .colour_type = PNG_COLOR_TYPE_PALETTE, .depth = 8};
  indexed.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  // Only two of the three palette entries have an alpha here. PNG treats the rest as opaque, which
  // is why the third mask sample is 255. The transparent pixel still keeps its green in the colour
  // data.
  indexed.transparency = {255, 0};
  indexed.samples = {0, 1, 2};
  e = only("indexed.png", png(indexed));
  EXPECT_EQ(dict_text(e.dict), "<</ColorSpace /DeviceRGB/BitsPerComponent 8>>");
  EXPECT_EQ(e.data, (Bytes{255, 0, 0, 0, 255, 0, 0, 0, 255}));
  ASSERT_TRUE(e.soft_mask);
  EXPECT_EQ(e.soft_mask->data, (Bytes{255, 0, 255}));
  EXPECT_EQ(dict_text(e.soft_mask->dict),
            "<</Type /XObject/Subtype /Image/Width 3/Height 1/ColorSpace /DeviceGray/BitsPerComponent 8>>");

  // RGBA opaque everywhere: no soft mask. Gray with alpha keeps gray.
  PngSpec opaque{.width = 2, .height = 1, .colour_type = PNG_COLOR_TYPE_RGBA, .depth = 8};
  // The alpha channel is removed from the samples either way; it turns into a soft mask only if
  // some pixel is not fully opaque, as with the 128 in the next image.
  opaque.samples = {1, 2, 3, 255, 4, 5, 6, 255};
  e = only("opaque.png", png(opaque));
  EXPECT_EQ(e.data, (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(e.soft_mask);
  PngSpec gray_alpha{.width = 2, .height = 1, .colour_type = PNG_COLOR_TYPE_GRAY_ALPHA, .depth = 8};
  gray_alpha.samples = {10, 255, 20, 128};
  e = only("ga.png", png(gray_alpha));
  EXPECT_EQ(dict_text(e.dict), "<</ColorSpace /DeviceGray/BitsPerComponent 8>>");
  EXPECT_EQ(e.data, (Bytes{10, 20}));
  ASSERT_TRUE(e.soft_mask);
  EXPECT_EQ(e.soft_mask->data, (Bytes{255, 128}));

  // 2-bit gray is scaled to 8 bits; interlacing gives the same samples.
  PngSpec small{.width = 4, .height = 1, .colour_type = PNG_COLOR_TYPE_GRAY, .depth = 2};
  // The byte holds the four samples 0, 1, 2 and 3, and scaling by 255 / 3 = 85 gives 0, 85, 170
  // and 255.
  small.samples = {0b00011011};
  EXPECT_EQ(only("small.png", png(small)).data, (Bytes{0, 85, 170, 255}));
  PngSpec plain{.width = 9, .height = 7, .colour_type = PNG_COLOR_TYPE_RGB, .depth = 8};
  // The 189 bytes are all different, because 7 shares no factor with 256, so any sample put in the
  // wrong place by the interlaced passes shows up. A 9 by 7 image also leaves some of the 8 by 8
  // interlacing blocks incomplete.
  plain.samples = iota(9 * 7 * 3, 7);
  PngSpec interlaced = plain;
  interlaced.interlaced = true;
  EXPECT_EQ(only("i.png", png(interlaced)).data, plain.samples);
}

TEST(Embed, PngResolutionAndProfile) {
  struct Case {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> phys;
    int unit;
    Resolution want;
  };
  // Pixels per metre times 0.0254 give dots per inch: 2835 becomes 72.009 and 11811 becomes
  // 299.9994. An unknown unit, a missing chunk or a zero on one axis gives 72 on both axes; in the
  // zero case the valid 2835 is ignored too.
  const std::vector<Case> cases = {
      {std::pair{2835u, 2835u}, PNG_RESOLUTION_METER, {72.009, 72.009}},
      {std::pair{11811u, 5906u}, PNG_RESOLUTION_METER, {299.9994, 150.0124}},
      {std::pair{2835u, 2835u}, PNG_RESOLUTION_UNKNOWN, {72, 72}},
      {std::pair{0u, 2835u}, PNG_RESOLUTION_METER, {72, 72}},
      {std::nullopt, PNG_RESOLUTION_METER, {72, 72}},
  };
  for (const auto& c : cases) {
    PngSpec spec{.samples = {1, 2, 3}, .phys = c.phys, .phys_unit = c.unit};
    Embedded e = only("r.png", png(spec));
    // The tolerance is tight enough to tell a computed 72.009 from the fallback of 72.
    EXPECT_NEAR(e.resolution.x, c.want.x, 1e-4);
    EXPECT_NEAR(e.resolution.y, c.want.y, 1e-4);
  }
}

// An ICC profile header of `size` bytes for the colour space signature.
Bytes profile(const char* space, std::size_t size = 132, std::uint8_t fill = 0) {
  // Fills in just the size, the colour space at byte 16 and the "acsp" mark at byte 36. `space`
  // must have four characters, hence the trailing blank in "RGB ", and `size` must be at least 40
  // for the mark to fit.
  Bytes p(size, fill);
  // The size is stored high byte first, so 132 becomes 0, 0, 0, 132.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
  std::memcpy(p.data() + 16, space, 4);
  std::memcpy(p.data() + 36, "acsp", 4);
  return p;
}

TEST(AddImage, DictionaryOrderSoftMaskAndSamples) {
  auto doc = cos::Document::new_empty();
  ProfileCache cache;
  // The second pixel is fully transparent. Its colour must survive in the image samples while its
  // alpha goes to the mask.
  Embedded e = rgba_image(Bytes{10, 20, 30, 255, 40, 50, 60, 0}, 2, 1, {});
  const auto ref = add_image(doc, std::move(e), cache);
  const auto image = doc.get(ref);
  ASSERT_TRUE(image->as_stream());
  const auto& stream = *image->as_stream();
  // The entries of the record come first, then those that add_image() adds. The mask has the
  // object number just before the image's, since it is added first and the image then refers to
  // it.
  EXPECT_EQ(dict_text(stream.dict),
            fmt::format("<</ColorSpace /DeviceRGB/BitsPerComponent 8/Type /XObject/Subtype /Image/Width 2/Height 1"
                        "/SMask {} 0 R/Filter /FlateDecode>>",
                        ref.num - 1));
  EXPECT_EQ(stream.decoded().value(), (Bytes{10, 20, 30, 40, 50, 60}));
  const auto mask = doc.get(*stream.dict.reference("SMask"));
  EXPECT_EQ(mask->as_stream()->decoded().value(), (Bytes{255, 0}));
  EXPECT_TRUE(cache.entries.empty());

  // Encoded data is stored as it is.
  Embedded jpx_image;
  // The record brings its own filter. With `encoded` set, add_image() must neither compress the
  // data again nor add a FlateDecode entry, as it does for plain samples.
  jpx_image.dict.set("Filter", cos::Object::name("JPXDecode"));
  jpx_image.data = {1, 2, 3};
  jpx_image.width = jpx_image.height = 1;
  jpx_image.encoded = true;
  const auto raw = doc.get(add_image(doc, std::move(jpx_image), cache));
  EXPECT_EQ(raw->as_stream()->data.to_vector(), (Bytes{1, 2, 3}));
  EXPECT_EQ(dict_text(raw->as_stream()->dict), "<</Filter /JPXDecode/Type /XObject/Subtype /Image/Width 1/Height 1>>");
}

TEST(AddImage, ProfilesCheckedAndWrittenOncePerCache) {
  auto doc = cos::Document::new_empty();
  ProfileCache cache;
  // Builds a one-pixel record with the given profile. The colour space can be set apart from the
  // profile so that the two can disagree.
  auto gray_image = [](std::optional<Bytes> icc, const char* space = "DeviceGray") {
    Embedded e;
    e.dict.set("ColorSpace", cos::Object::name(space));
    e.dict.set("BitsPerComponent", 8);
    e.data = {0};
    e.width = e.height = 1;
    e.icc_profile = std::move(icc);
    return e;
  };
  const auto first = doc.get(add_image(doc, gray_image(profile("GRAY")), cache));
  const auto second = doc.get(add_image(doc, gray_image(profile("GRAY")), cache));
  const auto* space1 = first->as_stream()->dict.get("ColorSpace");
  ASSERT_TRUE(space1 && space1->as_array());
  // The arrays are equal only if both refer to the same profile object, so equal profile bytes in
  // two separate records lead to one stream in the document.
  EXPECT_EQ(*space1, *second->as_stream()->dict.get("ColorSpace"));
  EXPECT_EQ(cache.entries.size(), 1u);
  // The second element of the colour space array is the reference to the profile stream. Its N of
  // 1 is the number of components of a gray profile.
  const auto icc = doc.get(*(*space1->as_array())[1].as_ref());
  EXPECT_EQ(dict_text(icc->as_stream()->dict), "<</N 1/Alternate /DeviceGray/Filter /FlateDecode>>");
  EXPECT_EQ(icc->as_stream()->decoded().value(), profile("GRAY"));

  // Profiles that do not fit are dropped and the device space stays.
  const std::vector<std::pair<Embedded, const char*>> unfit = [&] {
    // Each record breaks one condition: an RGB profile on a CMYK image, 127 bytes where an ICC
    // header takes 128, a damaged "acsp" mark, and a colour space that is not one of the plain
    // device spaces.
    std::vector<std::pair<Embedded, const char*>> v;
    v.emplace_back(gray_image(profile("RGB ", 132), "DeviceCMYK"), "/DeviceCMYK");
    v.emplace_back(gray_image(profile("GRAY", 127)), "/DeviceGray");
    Bytes no_signature = profile("GRAY");
    no_signature[36] = 'x';
    v.emplace_back(gray_image(no_signature), "/DeviceGray");
    v.emplace_back(gray_image(profile("GRAY"), "Indexed"), "/Indexed");
    return v;
  }();
  const auto objects = doc.object_numbers().size();
  for (const auto& [image, want] : unfit) {
    // add_image() is given a record to move from, and the list is const, so each round works on a
    // copy.
    Embedded copy = image;
    const auto written = doc.get(add_image(doc, std::move(copy), cache));
    EXPECT_EQ(cos::writer::to_pdf(*written->as_stream()->dict.get("ColorSpace")), want);
  }
  // One new object for each image proves that no rejected profile was written: the four records
  // add four objects.
  EXPECT_EQ(doc.object_numbers().size(), objects + unfit.size());
}

TEST(Embed, CmykJpegWithRgbProfileStaysDeviceCmyk) {
  // APP2 ICC_PROFILE with an RGB profile, then a 4-component frame.
  const Bytes rgb = profile("RGB ");
  Bytes file = {0xFF, 0xD8};
  // The identifier ends in a zero byte and is followed by the chunk number and the chunk count,
  // here 1 of 1, before the profile itself.
  Bytes app2 = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
  app2.insert(app2.end(), rgb.begin(), rgb.end());
  // A JPEG segment length counts its own two bytes: 14 bytes of lead-in and 132 of profile make
  // 146, stored as 148, or 0x00 0x94.
  file.insert(file.end(), {0xFF, 0xE2, static_cast<std::uint8_t>((app2.size() + 2) >> 8),
                           static_cast<std::uint8_t>(app2.size() + 2)});
  file.insert(file.end(), app2.begin(), app2.end());
  // The frame header gives 8-bit samples, a height and width of 1 and 4 components. It has no
  // component entries and no picture data follows, so the expected dictionary comes from the
  // headers alone.
  file.insert(file.end(), {0xFF, 0xC0, 0, 8, 8, 0, 1, 0, 1, 4, 0xFF, 0xDA});
  auto doc = cos::Document::new_empty();
  auto placed = image_xobject(doc, "cmyk.jpg", file);
  ASSERT_TRUE(placed) << placed.error().display();
  const auto image = doc.get(placed->ref);
  EXPECT_EQ(dict_text(image->as_stream()->dict),
            "<</ColorSpace /DeviceCMYK/BitsPerComponent 8/Filter /DCTDecode/Type /XObject/Subtype /Image/Width 1"
            "/Height 1>>");
  // The whole file becomes the stream data, so the profile that was not used for the colour space
  // is still inside it.
  EXPECT_EQ(image->as_stream()->data.to_vector(), file);
  // The total includes the objects that an empty document starts with. A separate profile stream
  // would raise it to four.
  EXPECT_EQ(doc.object_numbers().size(), 3u);
}

TEST(Embed, TiffImagesSamplesAndResolution) {
  // Three pages: three images in file order, each with its own samples.
  std::vector<TiffPage> pages;
  // The first sample is the page's index, so swapped or repeated pages are noticed.
  for (std::uint8_t i = 0; i < 3; ++i) pages.push_back({.width = 2, .height = 1, .data = {i, 200}});
  auto three = embed("three.tif", tiff(pages));
  ASSERT_TRUE(three) << error_of(three);
  ASSERT_EQ(three->size(), 3u);
  for (std::uint8_t i = 0; i < 3; ++i) EXPECT_EQ((*three)[i].data, (Bytes{i, 200}));
  auto doc = cos::Document::new_empty();
  auto placed = image_xobject(doc, "three.tif", tiff(pages));
  ASSERT_TRUE(placed);
  // Of a file with several images, image_xobject() places the first, whose samples are 0 and 200.
  EXPECT_EQ(doc.get(placed->ref)->as_stream()->decoded().value(), (Bytes{0, 200}));

  struct Res {
    std::optional<float> x;
    std::uint16_t unit;
    double want;
  };
  // Dots per centimetre are multiplied by 2.54, so 300 becomes 762. A resolution of 0.5 is not
  // taken over, and like a missing one it gives 72, even when a unit is set.
  for (const Res& c : {Res{300.f, RESUNIT_CENTIMETER, 762}, Res{300.f, RESUNIT_INCH, 300}, Res{0.5f, RESUNIT_INCH, 72},
                       Res{std::nullopt, RESUNIT_CENTIMETER, 72}}) {
    Embedded e = only("r.tif", tiff({{.data = {0}, .x_resolution = c.x, .unit = c.unit}}));
    EXPECT_NEAR(e.resolution.x, c.want, 1e-3);
    EXPECT_NEAR(e.resolution.y, c.want, 1e-3);
  }

  struct Layout {
    const char* what;
    TiffPage page;
    const char* dict;
    Bytes data;
    // Empty means that the image must have no soft mask at all, as for the opaque RGBA page.
    std::optional<Bytes> alpha;
  };
  // Where white is zero the samples are inverted, so 5 becomes 250. The 16-bit samples are given
  // low byte first, so 0x34, 0x12 is kept as 0x12. Bilevel pages stay packed at one bit: ten
  // pixels take two bytes. Their inversion works on whole bytes, so the five unused bits after
  // three pixels become ones too, and 10100000 turns into 01011111.
  const std::vector<Layout> layouts = {
      {"gray", {.width = 2, .data = {5, 250}}, "<</ColorSpace /DeviceGray/BitsPerComponent 8>>", {5, 250}},
      {"white is zero",
       {.width = 2, .photometric = PHOTOMETRIC_MINISWHITE, .data = {5, 250}},
       "<</ColorSpace /DeviceGray/BitsPerComponent 8>>",
       {250, 5}},
      {"16-bit RGB",
       {.samples = 3, .bits = 16, .photometric = PHOTOMETRIC_RGB, .data = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}},
       "<</ColorSpace /DeviceRGB/BitsPerComponent 8>>",
       {0x12, 0x56, 0x9A}},
      {"CMYK",
       {.samples = 4, .photometric = PHOTOMETRIC_SEPARATED, .data = {1, 2, 3, 4}},
       "<</ColorSpace /DeviceCMYK/BitsPerComponent 8>>",
       {1, 2, 3, 4}},
      {"bilevel",
       {.width = 10, .bits = 1, .data = {0b10110000, 0b01000000}},
       "<</ColorSpace /DeviceGray/BitsPerComponent 1>>",
       {0b10110000, 0b01000000}},
      {"bilevel white is zero",
       {.width = 3, .bits = 1, .photometric = PHOTOMETRIC_MINISWHITE, .data = {0b10100000}},
       "<</ColorSpace /DeviceGray/BitsPerComponent 1>>",
       {0b01011111}},
      {"gray with alpha",
       {.width = 2, .samples = 2, .data = {9, 255, 8, 10}, .extra = {EXTRASAMPLE_UNASSALPHA}},
       "<</ColorSpace /DeviceGray/BitsPerComponent 8>>",
       {9, 8},
       Bytes{255, 10}},
      {"RGBA opaque",
       {.samples = 4, .photometric = PHOTOMETRIC_RGB, .data = {1, 2, 3, 255}, .extra = {EXTRASAMPLE_UNASSALPHA}},
       "<</ColorSpace /DeviceRGB/BitsPerComponent 8>>",
       {1, 2, 3}},
  };
  for (const auto& l : layouts) {
    Embedded e = only(l.what, tiff({l.page}));
    EXPECT_EQ(dict_text(e.dict), l.dict) << l.what;
    EXPECT_EQ(e.data, l.data) << l.what;
    EXPECT_EQ(e.soft_mask.has_value(), l.alpha.has_value()) << l.what;
    if (e.soft_mask && l.alpha) {
      EXPECT_EQ(e.soft_mask->data, *l.alpha) << l.what;
    }
  }
}

TEST(Embed, TiffRefusals) {
  struct Case {
    TiffPage page;
    const char* want;
  };
  // The bit depth matters as well as the colour type: gray is read at 1, 8 and 16 bits or refused,
  // as here, at 4. RGB with two extra samples of no stated kind is reported as a multiband image,
  // not as RGB with alpha.
  const std::vector<Case> cases = {
      {{.bits = 32, .format = SAMPLEFORMAT_IEEEFP, .data = {0, 0, 0, 0}}, "this TIFF sample format isn't supported"},
      // The sample format is judged before the colour type.
      {{.bits = 32, .photometric = PHOTOMETRIC_PALETTE, .format = SAMPLEFORMAT_IEEEFP, .data = {0, 0, 0, 0}},
       "this TIFF sample format isn't supported"},
      {{.bits = 16, .format = SAMPLEFORMAT_INT, .data = {0, 0}}, "this TIFF sample format isn't supported"},
      {{.photometric = PHOTOMETRIC_PALETTE, .data = {0}, .palette = true},
       "Palette(8) TIFF images aren't supported yet"},
      {{.bits = 4, .data = {0}}, "Gray(4) TIFF images aren't supported yet"},
      {{.samples = 5, .photometric = PHOTOMETRIC_SEPARATED, .data = {0, 0, 0, 0, 0}, .extra = {EXTRASAMPLE_UNASSALPHA}},
       "CMYKA(8) TIFF images aren't supported yet"},
      {{.samples = 5, .photometric = PHOTOMETRIC_RGB, .data = {0, 0, 0, 0, 0}, .extra = {0, 0}},
       "Multiband { bit_depth: 8, num_samples: 5 } TIFF images aren't supported yet"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(embed("t.tif", tiff({c.page}))), std::string("t.tif: ") + c.want);
  // An error in a later image discards the earlier ones.
  EXPECT_EQ(error_of(embed("t.tif", tiff({{.data = {0}}, cases[0].page}))),
            "t.tif: this TIFF sample format isn't supported");
}

// A bitmap file: 14-byte file header, a 40-byte information header, then
// `after_header` (palette or bit fields) and the pixel rows.
Bytes bitmap(std::int32_t width, std::int32_t height, std::uint16_t bpp, std::uint32_t compression,
             const Bytes& after_header, const Bytes& rows) {
  // Appends the low `n` bytes of `v`, lowest first, as BMP fields are stored.
  auto le = [](Bytes& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  Bytes b = {'B', 'M'};
  // The 54 is the 14-byte and the 40-byte header together. The pixel offset written below also
  // counts `after_header`, so a two-colour palette of 8 bytes puts the rows at 62.
  le(b, static_cast<std::uint32_t>(54 + after_header.size() + rows.size()), 4);
  le(b, 0, 4);
  le(b, static_cast<std::uint32_t>(54 + after_header.size()), 4);
  le(b, 40, 4);
  le(b, static_cast<std::uint32_t>(width), 4);
  // A negative height marks rows stored from the top down. The cast keeps its bit pattern, so -2
  // is written as FE FF FF FF.
  le(b, static_cast<std::uint32_t>(height), 4);
  le(b, 1, 2);
  le(b, bpp, 2);
  le(b, compression, 4);
  // These 20 zero bytes complete the 40-byte header: image size, the two resolutions and the two
  // colour counts.
  for (int i = 0; i < 5; ++i) le(b, 0, 4);
  b.insert(b.end(), after_header.begin(), after_header.end());
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

TEST(Embed, BitmapsThroughOurReader) {
  struct Case {
    const char* what;
    Bytes file;
    const char* space;
    Bytes data;
    std::optional<Bytes> alpha;
  };
  // Each 24-bit row is one pixel and a padding byte; bottom-up, the second row 4, 5, 6 comes out
  // first as 6, 5, 4. A palette of black and white gives gray samples, so bits 101 become 255, 0,
  // 255. The four masks pick red, green, blue and alpha from bytes 2, 1, 0 and 3 of the pixel. The
  // 16-bit pixel is 0x7C1F, with all five red and all five blue bits set, which scale to 255.
  const std::vector<Case> cases = {
      // Bottom-up BGR rows padded to four bytes.
      {"24-bit", bitmap(1, 2, 24, 0, {}, {1, 2, 3, 0, 4, 5, 6, 0}), "/DeviceRGB", {6, 5, 4, 3, 2, 1}},
      {"top-down", bitmap(1, -2, 24, 0, {}, {1, 2, 3, 0, 4, 5, 6, 0}), "/DeviceRGB", {3, 2, 1, 6, 5, 4}},
      {"1-bit palette",
       bitmap(3, 1, 1, 0, {0, 0, 0, 0, 255, 255, 255, 0}, {0b10100000, 0, 0, 0}),
       "/DeviceGray",
       {255, 0, 255}},
      {"32-bit fields with alpha",
       bitmap(1, 1, 32, 6, {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF}, {0x30, 0x20, 0x10, 0x80}),
       "/DeviceRGB",
       {0x10, 0x20, 0x30},
       Bytes{0x80}},
      {"16-bit 5-5-5", bitmap(1, 1, 16, 0, {}, {0x1F, 0x7C, 0, 0}), "/DeviceRGB", {255, 0, 255}},
  };
  for (const auto& c : cases) {
    Embedded e = only(c.what, c.file);
    EXPECT_EQ(cos::writer::to_pdf(*e.dict.get("ColorSpace")), c.space) << c.what;
    EXPECT_EQ(e.data, c.data) << c.what;
    EXPECT_EQ(e.soft_mask.has_value(), c.alpha.has_value()) << c.what;
    if (e.soft_mask && c.alpha) {
      EXPECT_EQ(e.soft_mask->data, *c.alpha) << c.what;
    }
    EXPECT_EQ(e.resolution, Resolution{});
  }
  // The 2 by 2 image needs two rows of 8 bytes and has 3 bytes. The huge image has no pixel data
  // either, yet it is reported as too large, so the size must be judged before the data is looked
  // for.
  for (const auto& [file, want] : std::vector<std::pair<Bytes, std::string>>{
           {bitmap(2, 2, 24, 0, {}, {1, 2, 3}), "b.bmp: the BMP pixel data ends early"},
           {bitmap(2, 2, 8, 1, {}, {0, 0}), "b.bmp: run-length compressed BMP images aren't supported"},
           {bitmap(0, 2, 24, 0, {}, {}), "b.bmp: the BMP image has no size"},
           {bitmap(100000, 100000, 24, 0, {}, {}), "b.bmp: image too large"},
       })
    EXPECT_EQ(error_of(embed("b.bmp", file)), want);
}

TEST(Embed, GifFirstFrameWithTransparency) {
  // Two frames: the first is red with a transparent pixel, the second blue.
  const Bytes gif = magick(
      {"(", "-size", "1x1", "xc:red", "xc:none", "+append", ")", "-size", "2x1", "xc:blue", "-loop", "0", "gif:-"});
  Embedded e = only("a.gif", gif);
  EXPECT_EQ(e.width, 2u);
  // The clear pixel comes out as black, and the blue frame leaves no trace: only() has already
  // made sure that one image was returned.
  EXPECT_EQ(e.data, (Bytes{255, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(e.soft_mask);
  EXPECT_EQ(e.soft_mask->data, (Bytes{255, 0}));
  // The first 20 bytes keep the signature, so the GIF reader is chosen and then runs out of data.
  // Finding the name at position 0 checks just the start of the message, leaving the reader's
  // wording open.
  EXPECT_EQ(error_of(embed("a.gif", Bytes(gif.begin(), gif.begin() + 20))).rfind("a.gif: ", 0), 0u);
}

TEST(ImageXobject, NaturalSizeInPoints) {
  auto doc = cos::Document::new_empty();
  // The two axes differ on purpose: 300 * 72 / 299.9994 is about 72.0001 and 150 * 72 / 150.0124
  // about 71.994. Using the horizontal resolution for both would give a height near 36.
  PngSpec spec{.width = 300,
               .height = 150,
               .colour_type = PNG_COLOR_TYPE_GRAY,
               .samples = Bytes(300 * 150),
               .phys = std::pair{11811u, 5906u}};
  auto placed = image_xobject(doc, "a.png", png(spec));
  ASSERT_TRUE(placed);
  EXPECT_NEAR(placed->width, 72.0001, 1e-3);
  EXPECT_NEAR(placed->height, 71.994, 1e-3);
  // This compares the error value itself and not its displayed text, so the file name and the
  // message must both match.
  EXPECT_EQ(image_xobject(doc, "a.png", Bytes{1}).error(),
            CreateError::file("a.png", "use a PNG, JPEG, JPEG 2000, TIFF, GIF or BMP image"));
}

}  // namespace
}  // namespace tavrel::create
