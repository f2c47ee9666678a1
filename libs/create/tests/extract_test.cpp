// Images out of documents built by the tests: the conversion of one image
// object (CMYK also against pdfimages), the search of pages and forms, and
// the PNG files written.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "cos/document.h"
#include "create/extract.h"
#include "create/pixels.h"
#include "image_files.h"

namespace tavrel::create::extract {
namespace {

using testing::Bytes;

// Each byte is widened to 32 bits before its shift: a plain byte promotes to int, where 0x89 << 24
// would not fit. The pointer must have four readable bytes behind it.
std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The chunk types of a PNG file in order, checking every CRC.
std::vector<std::string> chunk_types(const Bytes& file) {
  // Only a file of at least eight bytes may be passed in, since the signature is taken before any
  // length is looked at.
  std::vector<std::string> types;
  EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "\x89PNG\r\n\x1a\n");
  // A chunk is a length, a type, the data and a CRC, so it takes 12 bytes more than its data. The
  // loop ends once fewer than 12 bytes are left.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = be32(&file[at]);
    types.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                       file.begin() + static_cast<std::ptrdiff_t>(at) + 8);
    // The CRC covers the type and the data but not the length field, so the sum starts at at + 4
    // and runs over length + 4 bytes.
    EXPECT_EQ(be32(&file[at + 8 + length]), crc32(0, &file[at + 4], length + 4)) << types.back();
    at += 12 + length;
  }
  return types;
}

// A picture as the tests compare it. After a failed read it keeps zero sizes and an empty rgba, so
// callers that index into the pixels assert the size or width first.
struct Decoded {
  std::uint32_t width = 0, height = 0;
  bool alpha = false;
  // Four bytes a pixel.
  Bytes rgba;
};

// Read back through libpng.
Decoded decode(const Bytes& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Decoded out;
  // A failure is recorded without ending the test, and the caller gets the empty result.
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
    ADD_FAILURE() << image.message;
    return out;
  }
  // Whether the file itself has an alpha channel must be noted before the next line: the format
  // set there always includes alpha.
  out.alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // Asking for RGBA makes libpng expand gray and truecolour files to one layout, with 255 as alpha
  // where the file has none. One comparison then serves every kind of file.
  image.format = PNG_FORMAT_RGBA;
  out.width = image.width;
  out.height = image.height;
  // The size macro works from the format as well as the width and height, so it is used only after
  // the format is set.
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) << image.message;
  return out;
}

cos::Object name(std::string_view n) { return cos::Object::name(n); }

// The smallest dictionary of a plain image. The tests add or replace single entries on top of it,
// so each case differs from a sound image only in what it is about.
cos::Dict image_dict(std::int64_t width, std::int64_t height, cos::Object space, std::int64_t bits = 8) {
  return cos::Dict{{"Type", name("XObject")}, {"Subtype", name("Image")},       {"Width", width},
                   {"Height", height},        {"ColorSpace", std::move(space)}, {"BitsPerComponent", bits}};
}

// The dictionary is taken by value: a caller that passes a named one keeps its own copy and can go
// on changing it without touching streams already made.
cos::Stream raw(cos::Dict dict, const Bytes& data) { return cos::Stream::from_raw(std::move(dict), data); }

// New objects get generation 0, so the number returned by the document is enough to form the
// reference.
cos::ObjRef add(cos::Document& doc, cos::Object object) { return cos::ObjRef{doc.add(std::move(object)), 0}; }

// A red 8 × 8 JPEG.
const Bytes& red_jpeg() {
  // The static makes the file once per run. Later calls return the same bytes, which lets tests
  // compare an exported JPEG with the one they put in.
  static const Bytes file = testing::magick({"-size", "8x8", "xc:red", "jpg:-"});
  return file;
}

TEST(ImageConversion, ReasonsAndStoredJpegs) {
  auto doc = cos::Document::new_empty();
  // Exactly the 4 × 4 samples of an 8-bit gray image, so the base image has all its data and a
  // refusal comes from the entry that a case changes.
  const Bytes samples(16, 0);
  struct Case {
    const char* name;
    cos::Dict dict;
    Bytes data;
    const char* reason;  // null: the stored data come back as "jpg"
  };
  // Works on a copy, so the shared base dictionaries stay as they are; calls can be nested to
  // change several entries.
  auto with = [](cos::Dict d, std::string_view key, cos::Object value) {
    d.set(key, std::move(value));
    return d;
  };
  const cos::Dict gray = image_dict(4, 4, name("DeviceGray"));
  const cos::Dict jpeg = with(image_dict(8, 8, name("DeviceRGB")), "Filter", name("DCTDecode"));
  // The size limit is on the pixel count: 20000 × 10000 is refused as too large, while 10000 ×
  // 10000 passes that check and fails on its 16 bytes of data. The stored JPEG cases show what
  // does not stop the copying: a size of 0, an ImageMask entry, or a Mask of two numbers where
  // three components need six.
  const std::vector<Case> cases = {
      {"JPEG behind Flate", with(gray, "Filter", cos::Array{name("FlateDecode"), name("DCTDecode")}), samples,
       "JPEG images inside other filters can't be exported yet"},
      {"JPEG alone", jpeg, red_jpeg(), nullptr},
      {"JPEG with the short name, no size", with(image_dict(0, 0, name("DeviceRGB")), "Filter", name("DCT")),
       red_jpeg(), nullptr},
      {"JPEG stencil mask", with(with(jpeg, "ImageMask", true), "Filter", name("DCTDecode")), red_jpeg(), nullptr},
      {"JPEG with a colour key of the wrong count", with(jpeg, "Mask", cos::Array{0, 10}), red_jpeg(), nullptr},
      {"JPEG 2000", with(gray, "Filter", name("JPXDecode")), samples, "JPEG 2000 images can't be exported yet"},
      {"JBIG2", with(gray, "Filter", name("JBIG2Decode")), samples, "JBIG2 images can't be exported yet"},
      {"fax", with(gray, "Filter", cos::Array{name("CCF")}), samples, "CCITT fax images can't be exported yet"},
      {"width 0", image_dict(0, 4, name("DeviceGray")), samples, "the image has no size"},
      {"height as text", with(gray, "Height", cos::Object::string("4")), samples, "the image has no size"},
      {"too large", image_dict(20000, 10000, name("DeviceGray")), samples, "20000 \u00d7 10000 is too large to export"},
      {"exactly the largest size, short data", image_dict(10000, 10000, name("DeviceGray")), samples,
       "the image data is shorter than its size says"},
      {"12 bits", image_dict(4, 4, name("DeviceGray"), 12), samples, "12 bits per component isn't supported"},
      {"0 bits", image_dict(4, 4, name("DeviceGray"), 0), samples, "0 bits per component isn't supported"},
      {"Lab", image_dict(4, 4, cos::Array{name("Lab"), cos::Dict{}}), samples, "Lab images can't be exported yet"},
      {"Separation", image_dict(4, 4, cos::Array{name("Separation"), name("Spot")}), samples,
       "Separation images can't be exported yet"},
      {"a number as colour space", image_dict(4, 4, 7), samples, "a damaged colour space"},
      {"nested indexed",
       image_dict(
           4, 4,
           cos::Array{name("Indexed"), cos::Array{name("Indexed"), name("DeviceRGB"), 0, cos::Object::string("abc")}, 0,
                      cos::Object::string("a")}),
       samples, "nested indexed colour spaces aren't valid"},
      {"indexed without a table", image_dict(4, 4, cos::Array{name("Indexed"), name("DeviceRGB"), 1}), samples,
       "an indexed colour space without a lookup table"},
      {"ICC without a stream", image_dict(4, 4, cos::Array{name("ICCBased"), cos::Dict{}}), samples,
       "a damaged ICC colour space"},
      {"ICC with two components",
       image_dict(4, 4, cos::Array{name("ICCBased"), add(doc, raw(cos::Dict{{"N", 2}}, {}))}), samples,
       "an ICC colour space with an unusual number of components"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = image(doc, raw(c.dict, c.data));
    if (c.reason) {
      EXPECT_EQ(result ? std::string("(exported)") : result.error(), c.reason);
    } else {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(result->extension, "jpg");
      // Compared inside EXPECT_TRUE, so a mismatch prints no dump of two whole files.
      EXPECT_TRUE(result->bytes == c.data);
    }
  }
  // Without any /ColorSpace entry.
  cos::Dict none = gray;
  // The entry is removed from a copy; image_dict cannot leave it out by itself.
  none.remove("ColorSpace");
  auto result = image(doc, raw(none, samples));
  EXPECT_EQ(result ? std::string() : result.error(), "the image has no colour space");
}

// One exported image read back; every pixel given as RGBA.
Decoded exported(const cos::Document& doc, const cos::Stream& stream) {
  // Goes through the same image() call as the refusals, then through libpng, so the checks see
  // what a reader of the PNG sees. An error is recorded and gives an empty picture.
  auto result = image(doc, stream);
  if (!result) {
    ADD_FAILURE() << result.error();
    return {};
  }
  EXPECT_EQ(result->extension, "png");
  return decode(result->bytes);
}

// Each case holds two pixels chosen so that a wrong scale, order or inversion changes at least one
// byte of the result.
TEST(ImageConversion, SamplesToPixels) {
  auto doc = cos::Document::new_empty();
  auto with = [](cos::Dict d, std::string_view key, cos::Object value) {
    d.set(key, std::move(value));
    return d;
  };
  struct Case {
    const char* name;
    cos::Dict dict;
    Bytes data;
    Bytes rgba;  // the two pixels of the 2 × 1 image
  };
  const cos::Dict gray = image_dict(2, 1, name("DeviceGray"));
  const cos::Dict rgb = image_dict(2, 1, name("DeviceRGB"));
  // The highest index is 1, and the table holds two RGB entries of three bytes: index 0 is 10 20
  // 30 and index 1 is 40 50 60, in hexadecimal.
  const cos::Object indexed =
      cos::Array{name("Indexed"), name("DeviceRGB"), 1, cos::Object::string("\x10\x20\x30\x40\x50\x60")};
  // Some values worked out: 4-bit samples are multiplied by 17, so 0xF8 holds 15 and 8 and gives
  // 255 and 136. An inverted 200 is 255 - 200 = 55. CMYK 0, 255, 0, 128 gives 255 - 128 = 127 for
  // red and blue, and 0 for green. In the stencil, 0x40 starts with the bits 0 and 1. Index 5 lies
  // past the table and comes out black.
  const std::vector<Case> cases = {
      {"gray", gray, {0, 200}, {0, 0, 0, 255, 200, 200, 200, 255}},
      {"Decode [1 0] inverts", with(gray, "Decode", cos::Array{1, 0}), {0, 200}, {255, 255, 255, 255, 55, 55, 55, 255}},
      {"Decode [1] inverts", with(gray, "Decode", cos::Array{1}), {0, 200}, {255, 255, 255, 255, 55, 55, 55, 255}},
      {"Decode [0 1] does not", with(gray, "Decode", cos::Array{0, 1}), {0, 200}, {0, 0, 0, 255, 200, 200, 200, 255}},
      {"4-bit gray scaled", image_dict(2, 1, name("DeviceGray"), 4), {0xF8}, {255, 255, 255, 255, 136, 136, 136, 255}},
      {"16-bit keeps the high byte",
       image_dict(2, 1, name("DeviceGray"), 16),
       {0x12, 0xFF, 0xAB, 0x00},
       {0x12, 0x12, 0x12, 255, 0xAB, 0xAB, 0xAB, 255}},
      {"CMYK",
       image_dict(2, 1, name("DeviceCMYK")),
       {0, 0, 0, 0, 0, 255, 0, 128},
       {255, 255, 255, 255, 127, 0, 127, 255}},
      {"indexed: an entry of two and one past them",
       with(gray, "ColorSpace", indexed.clone()),
       {1, 5},
       {0x40, 0x50, 0x60, 255, 0, 0, 0, 255}},
      {"stencil mask: white for 0, black for 1",
       with(with(gray, "ImageMask", true), "BitsPerComponent", 1),
       {0x40},
       {255, 255, 255, 255, 0, 0, 0, 255}},
      {"colour key: dark pixels transparent",
       with(rgb, "Mask", cos::Array{0, 10, 0, 10, 0, 10}),
       {5, 5, 5, 200, 5, 5},
       {5, 5, 5, 0, 200, 5, 5, 255}},
      {"colour key of 4 values does nothing",
       with(rgb, "Mask", cos::Array{0, 10, 0, 10}),
       {5, 5, 5, 200, 5, 5},
       {5, 5, 5, 255, 200, 5, 5, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = exported(doc, raw(c.dict, c.data));
    // Only the width is checked by itself; the length of rgba then settles the height.
    EXPECT_EQ(d.width, 2u);
    EXPECT_EQ(d.rgba, c.rgba);
  }
}

TEST(ImageConversion, SoftMasksAndMatte) {
  auto doc = cos::Document::new_empty();
  // A half-size soft mask (2 × 1 for 4 × 1) is resampled, not repeated.
  const auto half = add(doc, raw(image_dict(2, 1, name("DeviceGray")), {0, 255}));
  // Four pixels lie over two mask samples, so each mask sample covers two pixels.
  cos::Dict four = image_dict(4, 1, name("DeviceGray"));
  four.set("SMask", half);
  Decoded d = exported(doc, raw(four, {9, 9, 9, 9}));
  // The alpha bytes are picked by index below, up to 15, so a wrong size must end the test here.
  ASSERT_EQ(d.rgba.size(), 16u);
  // The pixel centres fall at -0.25, 0.25, 0.75 and 1.25 in mask samples. Between 0 and 255 that
  // gives 63.75, rounded to 64, and 191.25, rounded to 191; the outer two are held at the ends.
  // Plain repetition would give 0, 0, 255, 255.
  EXPECT_EQ((Bytes{d.rgba[3], d.rgba[7], d.rgba[11], d.rgba[15]}), (Bytes{0, 64, 191, 255}));

  // Red at alpha 128 premultiplied against white comes back as pure red.
  cos::Dict mask = image_dict(1, 1, name("DeviceGray"));
  // The matte is the colour the samples were blended with, here white. Green was stored as 255 +
  // (0 - 255) × 128 / 255 = 127, and undoing it gives 255 + (127 - 255) × 255 / 128 = 0. Red
  // equals the matte and stays 255.
  mask.set("Matte", cos::Array{1, 1, 1});
  cos::Dict red = image_dict(1, 1, name("DeviceRGB"));
  red.set("SMask", add(doc, raw(mask, {128})));
  d = exported(doc, raw(red, {255, 127, 127}));
  EXPECT_EQ(d.rgba, (Bytes{255, 0, 0, 128}));
  // A matte of the wrong count leaves the colour alone.
  mask.set("Matte", cos::Array{1});
  // The changed mask has to be added again and SMask pointed at it: the first mask object was
  // built from a copy of this dictionary.
  red.set("SMask", add(doc, raw(mask, {128})));
  d = exported(doc, raw(red, {255, 127, 127}));
  EXPECT_EQ(d.rgba, (Bytes{255, 127, 127, 128}));

  // A /Mask stream: its samples of 1 are transparent.
  cos::Dict stencil = image_dict(2, 1, name("DeviceGray"), 1);
  // Marks the stream as a one-bit stencil, so its samples say which pixels to paint and are not
  // gray values.
  stencil.set("ImageMask", true);
  cos::Dict masked = image_dict(2, 1, name("DeviceGray"));
  // 0x80 starts with the bits 1 and 0, so the first pixel becomes transparent and the second stays
  // opaque.
  masked.set("Mask", add(doc, raw(stencil, {0x80})));
  d = exported(doc, raw(masked, {50, 60}));
  EXPECT_EQ(d.rgba, (Bytes{50, 50, 50, 0, 60, 60, 60, 255}));

  // A JPEG with a soft mask is decoded and written as PNG with the mask.
  cos::Dict jpeg = image_dict(8, 8, name("DeviceRGB"));
  jpeg.set("Filter", name("DCTDecode"));
  // A single mask sample is stretched over all 8 × 8 pixels, so any pixel can be used to check the
  // alpha.
  jpeg.set("SMask", add(doc, raw(image_dict(1, 1, name("DeviceGray")), {77})));
  d = exported(doc, raw(jpeg, red_jpeg()));
  ASSERT_EQ(d.width, 8u);
  // JPEG is lossy, so red is checked within bounds. The alpha comes from the mask and must be
  // exact.
  EXPECT_GT(d.rgba[0], 240);
  EXPECT_LT(d.rgba[1], 16);
  EXPECT_EQ(d.rgba[3], 77);
  // One of another size than its image keeps the stored bytes.
  jpeg.set("Width", 9);
  auto stored = image(doc, raw(jpeg, red_jpeg()));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->extension, "jpg");
}

// Adds a page whose resources are `resources` to the document's page tree.
void add_page(cos::Document& doc, cos::Dict resources) {
  // Relies on the document having a root with a Pages reference; neither is checked here.
  const auto pages = doc.get(*doc.root())->as_dict()->reference("Pages");
  cos::Dict page{{"Type", name("Page")}, {"Parent", *pages}, {"Resources", std::move(resources)}};
  // The page is added first because Kids needs its reference. Its Parent entry already points back
  // to the tree node.
  const auto ref = add(doc, std::move(page));
  (void)doc.update_dict(pages->num, pages->gen, [&](cos::Dict& d) {
    // The array is copied, extended and put back, so pages keep the order in which they were
    // added. Without a Kids array the list starts empty.
    cos::Array kids;
    if (const cos::Object* k = d.get("Kids"); k && k->as_array()) kids = *k->as_array();
    kids.push_back(ref);
    // Count is set before the array is moved away in the next line. It may equal the number of
    // kids because every page hangs directly under this one node.
    d.set("Count", static_cast<std::int64_t>(kids.size()));
    d.set("Kids", std::move(kids));
  });
}

// Returns a whole resource dictionary, not just its XObject part, so the result fits both add_page
// and add_form.
cos::Dict xobjects(std::vector<std::pair<std::string, cos::ObjRef>> entries) {
  cos::Dict x;
  for (auto& [key, ref] : entries) x.set(key, ref);
  return cos::Dict{{"XObject", std::move(x)}};
}

cos::ObjRef gray_image(cos::Document& doc, std::uint32_t width, std::uint32_t height) {
  // The width is widened before the multiplication, so the product is not cut to 32 bits. The data
  // are exactly one byte a pixel.
  return add(doc, raw(image_dict(width, height, name("DeviceGray")), Bytes(std::size_t{width} * height, 128)));
}

// The content stream is empty: no form draws anything, so an image inside one can be found only
// through the resources.
cos::ObjRef add_form(cos::Document& doc, cos::Dict resources) {
  return add(doc, raw(cos::Dict{{"Subtype", name("Form")}, {"Resources", std::move(resources)}}, {}));
}

TEST(ImageExtraction, EachImageOnceWithItsFirstPage) {
  auto doc = cos::Document::new_empty();
  // Named twice on the first page and once on the second, yet it must be listed once, under page
  // 0.
  const auto shared = gray_image(doc, 2, 2);
  const auto jpeg = add(doc, raw(
                                 [] {
                                   cos::Dict d = image_dict(8, 8, name("DeviceRGB"));
                                   d.set("Filter", name("DCTDecode"));
                                   return d;
                                 }(),
                                 red_jpeg()));
  // Twelve bytes are 2 × 2 pixels of three components. The image is refused for its colour space,
  // which gives the list of skipped images its one entry.
  const auto lab = add(doc, raw(image_dict(2, 2, cos::Array{name("Lab")}), Bytes(12)));
  add_page(doc, xobjects({{"A", shared}, {"B", shared}}));
  add_page(doc, xobjects({{"A", shared}, {"J", jpeg}, {"L", lab}}));

  // Page indexes count from 0. The document has two pages, so 2 names none, and the second 0
  // repeats a page; neither may add an entry or cause a failure.
  const std::vector<std::size_t> pages = {0, 1, 2, 0};
  const ImageExport out = extract_images(doc, pages, 0);
  ASSERT_EQ(out.images.size(), 2u);
  EXPECT_EQ(out.images[0].object, shared);
  EXPECT_EQ(out.images[0].page, 0u);
  EXPECT_EQ(out.images[0].extension, "png");
  EXPECT_EQ(out.images[1].object, jpeg);
  EXPECT_EQ(out.images[1].page, 1u);
  EXPECT_EQ(out.images[1].extension, "jpg");
  EXPECT_EQ(out.images[1].width, 8u);
  EXPECT_TRUE(out.images[1].bytes == red_jpeg());
  // A refused image does not stop the export: it is listed with its page, object and reason, while
  // the others come out as usual.
  ASSERT_EQ(out.skipped.size(), 1u);
  EXPECT_EQ(out.skipped[0].page, 1u);
  EXPECT_EQ(out.skipped[0].object, lab);
  EXPECT_EQ(out.skipped[0].reason, "Lab images can't be exported yet");
}

TEST(ImageExtraction, FormsSearchedOnceAndTwelveDeep) {
  auto doc = cos::Document::new_empty();
  // A form that names itself among its own resources.
  const auto inner = gray_image(doc, 12, 12);
  // An empty object is added first to get a number, since the form's own resources must hold a
  // reference to it. The stream is put under that number afterwards.
  const auto self = add(doc, cos::Object());
  doc.set(self.num, 0,
          raw(cos::Dict{{"Subtype", name("Form")}, {"Resources", xobjects({{"Me", self}, {"I", inner}})}}, {}));
  // A chain of forms: the image of the form at depth 12 is found, the one
  // at depth 13 is not.
  const auto found = gray_image(doc, 13, 13);
  const auto too_deep = gray_image(doc, 14, 14);
  // The chain is built from its far end. This form ends up at depth 13, the next at depth 12, and
  // the loop wraps them in 11 more, so the form named by the page is at depth 1.
  cos::ObjRef chain = add_form(doc, xobjects({{"Deep", too_deep}}));
  chain = add_form(doc, xobjects({{"F", chain}, {"Twelve", found}}));
  for (int depth = 11; depth >= 1; --depth) chain = add_form(doc, xobjects({{"F", chain}}));
  // Too small for the size filter: 10 × 500 against 11.
  const auto thin = gray_image(doc, 10, 500);
  add_page(doc, xobjects({{"S", self}, {"F", chain}, {"T", thin}}));

  // The search has to end although one form contains itself, and must still find the image beside
  // that self-reference.
  const std::vector<std::size_t> first = {0};
  ImageExport out = extract_images(doc, first, 11);
  ASSERT_EQ(out.images.size(), 2u);
  EXPECT_EQ(out.images[0].object, inner);
  EXPECT_EQ(out.images[1].object, found);
  // Images that are too small or too deep are left out without being reported as skipped.
  EXPECT_TRUE(out.skipped.empty());
  // The limit is inclusive: with 10 the image 10 pixels wide is let in as the third. The one at
  // depth 13 is still missing.
  out = extract_images(doc, first, 10);
  EXPECT_EQ(out.images.size(), 3u);
}

TEST(ImageExtraction, OneImageByReference) {
  auto doc = cos::Document::new_empty();
  const auto font = add(doc, raw(cos::Dict{{"Length1", 4}}, {1, 2, 3, 4}));
  const auto a_form = add_form(doc, cos::Dict{});
  const auto plain = gray_image(doc, 1, 1);
  // Three ways of not being an image: a stream without a Subtype, a stream with another Subtype,
  // and a number that no object has. All give the same error.
  for (const auto ref : {font, a_form, cos::ObjRef{999, 0}}) {
    auto r = image_file(doc, ref);
    EXPECT_EQ(r ? std::string() : r.error(), "not an image");
  }
  // A single pixel is enough here, as image_file takes no size limit.
  auto r = image_file(doc, plain);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->extension, "png");
}

TEST(PngWriter, OnlyTheThreeChunksFastestDeflate) {
  const Bytes pixel = {10, 20, 30};
  auto file = png(1, 1, pixel, std::nullopt);
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(chunk_types(*file), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  // IHDR: 8-bit truecolour, no interlacing; the zlib stream's first bytes.
  EXPECT_EQ((*file)[24], 8);
  // The offsets follow from the layout: 8 bytes of signature, then 4 of length and 4 of type, put
  // the IHDR data at 16. Width and height take 8 bytes, so the bit depth is at 24, the colour type
  // at 25 and interlacing at 28.
  EXPECT_EQ((*file)[25], 2);
  EXPECT_EQ((*file)[28], 0);
  // IHDR ends with its CRC at byte 32. The length and type of IDAT take 33 to 40, so its data
  // start at 41. In a zlib header, 0x78 stands for deflate with a 32 KB window and 0x01 for the
  // fastest level.
  EXPECT_EQ((*file)[41], 0x78);
  EXPECT_EQ((*file)[42], 0x01);
  Decoded d = decode(*file);
  EXPECT_FALSE(d.alpha);
  EXPECT_EQ(d.rgba, (Bytes{10, 20, 30, 255}));

  // An alpha plane longer than the pixels: only the first bytes count.
  const Bytes rgb = {1, 2, 3, 4, 5, 6};
  const Bytes alpha = {7, 8, 9};
  // Two pixels need two alpha bytes; the third, 9, must not show up anywhere.
  file = png(2, 1, rgb, std::span<const std::uint8_t>(alpha));
  ASSERT_TRUE(file) << file.error();
  // Colour type 6 is truecolour with alpha, against 2 without.
  EXPECT_EQ((*file)[25], 6);
  EXPECT_EQ(chunk_types(*file), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  d = decode(*file);
  EXPECT_EQ(d.rgba, (Bytes{1, 2, 3, 7, 4, 5, 6, 8}));

  // A larger picture reads back too.
  const std::uint32_t w = 97, h = 203;
  Bytes noisy(std::size_t{w} * h * 3);
  // The sum can pass 255 and wraps in the cast, which does no harm since only equality counts. A
  // row is 291 bytes, not a multiple of 7, so the pattern shifts from row to row and a misplaced
  // row would be noticed.
  for (std::size_t i = 0; i < noisy.size(); ++i) noisy[i] = static_cast<std::uint8_t>(i % 7 * 31 + i / 611);
  file = png(w, h, noisy, std::nullopt);
  ASSERT_TRUE(file) << file.error();
  d = decode(*file);
  // The loop below reads four bytes for each pixel, so the size must be right before it starts.
  ASSERT_EQ(d.rgba.size(), std::size_t{w} * h * 4);
  // One flag gathers the result of all 19691 pixels, so a broken picture gives one failure. The
  // colours are compared in steps of three bytes against four; alpha is not.
  bool same = true;
  for (std::size_t p = 0; p < std::size_t{w} * h; ++p)
    same = same && std::equal(noisy.begin() + static_cast<std::ptrdiff_t>(p * 3),
                              noisy.begin() + static_cast<std::ptrdiff_t>(p * 3 + 3),
                              d.rgba.begin() + static_cast<std::ptrdiff_t>(p * 4));
  EXPECT_TRUE(same);

  // 2 × 2 pixels of three components need 12 bytes, so 11 are refused. A width of 0 is refused
  // too, although no data would then be needed.
  EXPECT_FALSE(encode_png(2, 2, 3, Bytes(11), 1));
  EXPECT_FALSE(encode_png(0, 2, 3, Bytes{}, 1));
}

// CMYK samples turned into RGB, against pdfimages -png: the two
// conversions differ, so within a tolerance.
// The first image of a one-page file as we export it and as pdfimages
// -png does.
std::pair<Decoded, Decoded> first_image_both_ways(const Bytes& pdf) {
  const testing::TempDir dir;
  testing::write_file(dir.path / "in.pdf", pdf);
  testing::run({"pdfimages", "-png", (dir.path / "in.pdf").string(), (dir.path / "img").string()});
  // pdfimages numbers its files from 000, so this is the first image of the page.
  Decoded theirs = decode(testing::read_file(dir.path / "img-000.png"));
  auto doc = cos::Document::open(std::make_shared<const cos::Buffer>(pdf));
  // The ASSERT macros work only in functions that return nothing, so this helper throws;
  // GoogleTest reports the exception as a failure of the calling test.
  if (!doc) throw std::runtime_error("the file does not open");
  const std::vector<std::size_t> first = {0};
  const ImageExport out = extract_images(*doc, first, 0);
  // With exactly one image on our side, there is no doubt which one is compared with the other
  // program's first.
  if (out.images.size() != 1) throw std::runtime_error("not one image");
  return {decode(out.images[0].bytes), std::move(theirs)};
}

TEST(ImageExtraction, CmykNearPdfimages) {
  // Every combination of six levels of each ink: 36 × 36 pixels.
  constexpr std::uint8_t kLevels[] = {0, 51, 102, 153, 204, 255};
  Bytes samples;
  // Six levels of four inks give 6 × 6 × 6 × 6 = 1296 pixels, which is 36 × 36. Black changes
  // fastest, so pixel p has its inks at samples[4 * p] onwards.
  for (auto c : kLevels)
    for (auto m : kLevels)
      for (auto y : kLevels)
        for (auto k : kLevels) samples.insert(samples.end(), {c, m, y, k});
  auto source = cos::Document::new_empty();
  const auto ref = add(source, raw(image_dict(36, 36, name("DeviceCMYK")), samples));
  const Bytes pdf = testing::page_with_image(std::move(source), ref, 36, 36);
  const auto [ours, theirs] = first_image_both_ways(pdf);
  ASSERT_EQ(ours.rgba.size(), theirs.rgba.size());
  // pdfimages models real inks: magenta alone is 236, 0, 140 there and
  // 255, 0, 255 here, full black ink 35, 31, 32 there and 0, 0, 0 here. So:
  // black ink alone within 36 levels, every value within 128, and most
  // values (90 % measured) within 32.
  std::size_t close = 0;
  for (std::size_t p = 0; p < samples.size() / 4; ++p) {
    // Paper without any ink counts here too, since only cyan, magenta and yellow are tested for 0.
    const bool black_only = samples[4 * p] == 0 && samples[4 * p + 1] == 0 && samples[4 * p + 2] == 0;
    for (std::size_t c = 0; c < 3; ++c) {
      const int d = std::abs(ours.rgba[4 * p + c] - theirs.rgba[4 * p + c]);
      // The unary plus turns the bytes into int, so the message shows ink levels as numbers and
      // not as characters.
      EXPECT_LE(d, black_only ? 36 : 128) << "CMYK " << +samples[4 * p] << " " << +samples[4 * p + 1] << " "
                                          << +samples[4 * p + 2] << " " << +samples[4 * p + 3];
      // Counts single colour values, not pixels: each close one adds 1.
      close += d <= 32;
    }
  }
  // There are 1296 × 3 = 3888 values, and 85 % of them, rounded down, is 3304. Multiplying before
  // dividing keeps the integer arithmetic from losing more than that last fraction.
  EXPECT_GE(close, samples.size() / 4 * 3 * 85 / 100);
}

// Filter parameters given by reference, as a whole or as an array element,
// still carry the predictor: the samples come out as pdfimages gives them.
TEST(ImageExtraction, DecodeParmsByReferenceAsPdfimages) {
  constexpr std::uint32_t kW = 40, kH = 30;
  // PNG-predicted rows (Sub and Up alternating) of a gradient.
  Bytes rows;
  for (std::uint32_t y = 0; y < kH; ++y) {
    // Each row starts with its filter type: even rows use 1 (Sub, the difference to the pixel on
    // the left), odd rows 2 (Up, the difference to the row above).
    const std::uint8_t type = y % 2 ? 2 : 1;
    rows.push_back(type);
    for (std::uint32_t x = 0; x < kW; ++x)
      for (std::uint32_t c = 0; c < 3; ++c) {
        // The gradient reaches 39 × 6 + 29 × 5 + 80 = 459 and wraps at 256. PNG filters also count
        // modulo 256, so the differences still restore the right bytes. Away from the edges, a Sub
        // row stores 6 everywhere and an Up row 5.
        const auto v = static_cast<std::uint8_t>(x * 6 + y * 5 + c * 40);
        // The neighbour is the same component one pixel back, not the byte before. Outside the
        // picture it counts as 0.
        const std::uint8_t left = x ? static_cast<std::uint8_t>((x - 1) * 6 + y * 5 + c * 40) : 0;
        const std::uint8_t up = y ? static_cast<std::uint8_t>(x * 6 + (y - 1) * 5 + c * 40) : 0;
        rows.push_back(static_cast<std::uint8_t>(v - (type == 1 ? left : up)));
      }
  }
  // The buffer starts at the worst-case size. compress then sets size to the length really
  // written, and the buffer is cut to it.
  uLongf size = compressBound(rows.size());
  Bytes deflated(size);
  ASSERT_EQ(compress(deflated.data(), &size, rows.data(), rows.size()), Z_OK);
  deflated.resize(size);
  // Predictor 15 announces rows that each begin with a filter type. A row is 40 × 3 + 1 = 121
  // bytes, so the data are 3630 bytes and not 3600; if these parameters were missed, the type
  // bytes and differences would be taken for samples.
  const cos::Dict params{{"Predictor", 15}, {"Colors", 3}, {"Columns", std::int64_t{kW}}};

  for (const bool in_array : {false, true}) {
    SCOPED_TRACE(in_array ? "[12 0 R]" : "12 0 R");
    auto source = cos::Document::new_empty();
    const auto held = add(source, cos::Object(cos::Dict(params)));
    cos::Dict dict = image_dict(kW, kH, name("DeviceRGB"));
    // Filter and DecodeParms take the same form, both single or both arrays, because array entries
    // are matched by position.
    dict.set("Filter", in_array ? cos::Object(cos::Array{name("FlateDecode")}) : name("FlateDecode"));
    dict.set("DecodeParms", in_array ? cos::Object(cos::Array{cos::Object(held)}) : cos::Object(held));
    const auto ref = add(source, raw(std::move(dict), deflated));
    const Bytes pdf = testing::page_with_image(std::move(source), ref, kW, kH);
    const auto [ours, theirs] = first_image_both_ways(pdf);
    EXPECT_EQ(ours.width, kW);
    // Undoing the predictor loses nothing and RGB needs no conversion, so the two results must
    // agree exactly, with no tolerance.
    EXPECT_EQ(ours.rgba, theirs.rgba);
  }
}

}  // namespace
}  // namespace tavrel::create::extract
