// Clearing image pixels under marks: which pixels change (centres under a
// mark, edges included), to which value, in every sample layout; what cannot
// be cleared; and the masks cleared with the image.
#include "redact/image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax.h"

namespace tavrel::redact::image {
namespace {

using content::Matrix;
using cos::testing::parse;

// Without flate the bytes are stored as given, whatever /Filter the dictionary names, so the DCT
// and CCITT cases need no real encoded data. The text must parse as a dictionary, since the result
// is dereferenced unchecked.
cos::Stream image(const std::string& dict, const std::string& data, bool flate = false) {
  const cos::Dict d = *parse(dict).as_dict();
  if (flate) return cos::Stream::flate(d, data);
  return cos::Stream::from_raw(d, cos::Buffer(data.begin(), data.end()));
}

// "cannot", "unchanged", or the replacement's decoded bytes.
std::string run(const cos::Document& doc, const cos::Stream& s, const Matrix& m, const std::vector<Rect>& rects) {
  const Outcome out = clear(doc, s, m, rects);
  if (!out) return "cannot";
  if (!*out) return "unchanged";
  // The replacement is compressed anew, so decode parameters left from the source would describe
  // an encoding that no longer applies.
  EXPECT_TRUE((*out)->dict.name("Filter") == "FlateDecode");
  EXPECT_FALSE((*out)->dict.contains("DecodeParms"));
  const auto bytes = (*out)->decoded();
  EXPECT_TRUE(bytes);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "";
}

// Taking int lets values such as 0xFF be written without a narrowing error, and zero bytes are
// kept, where a string built from a plain literal would end at the first.
std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST(ImageClear, PixelsAndLayouts) {
  cos::Document doc = cos::Document::new_empty();
  // Only the component count matters to the ICCBased case, so the profile stream is empty: /N 3
  // makes a pixel three samples wide.
  const cos::ObjRef icc{doc.add(cos::Object(image("<< /N 3 >>", ""))), 0};
  // The value is the right width for the 4 x 2 images, so that case is refused for the reference
  // itself and not for a wrong number.
  const cos::ObjRef width{doc.add(cos::Object(4)), 0};
  const std::string rgb8 = "<< /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>";
  const std::string rgb_data(24, '\x7f');
  // The 4 x 2 images fill [0 0 4 2]: pixel (c, r) has its centre at
  // (c + 0.5, 1.5 - r).
  const Matrix place{4, 0, 0, 2, 0, 0};
  // Covers the centres at x = 0.5 and 1.5 in both rows, which are the first two pixels of each
  // row.
  const Rect left{0, 0, 2, 2};
  // A row is 4 pixels of 3 bytes: 6 bytes cleared, then 6 kept.
  const std::string cleared_rgb =
      std::string(6, '\0') + std::string(6, '\x7f') + std::string(6, '\0') + std::string(6, '\x7f');
  // Expected bytes are worked out by hand. In 2-bit samples 0xFF is 11 11 11 11, and clearing the
  // second pixel gives 11 00 11 11, or 0xCF. For a stencil the cleared value is the one that
  // paints nothing: 1 by default, so two pixels give 0xC0, and 0 under [1 0], which gives 0x3F. In
  // the quarter turn x = 2 - 2v, so the top row, with its centre at v = 0.75, lies at x = 0.5
  // under the mark, and samples 1 and 2 become 0.
  const struct {
    const char* name;
    cos::Stream stream;
    Matrix m;
    std::vector<Rect> rects;
    std::string expected;
  } cases[] = {
      {"8-bit RGB, left half", image(rgb8, rgb_data, true), place, {left}, cleared_rgb},
      {"longer data are cut", image(rgb8, rgb_data + "tail"), place, {left}, cleared_rgb},
      {"16-bit CMYK, one pixel",
       image("<< /Width 2 /Height 1 /ColorSpace /CMYK /BitsPerComponent 16 >>", std::string(16, '\xff')),
       {2, 0, 0, 1, 0, 0},
       {{0, 0, 1, 1}},
       std::string(8, '\0') + std::string(8, '\xff')},
      {"image mask, default decode: 1",
       image("<< /Width 4 /Height 2 /ImageMask true >>", bytes({0x00, 0x00})),
       place,
       {left},
       bytes({0xC0, 0xC0})},
      {"image mask, decode [1 0]: 0",
       image("<< /Width 4 /Height 2 /ImageMask true /Decode [1 0] >>", bytes({0xFF, 0xFF})),
       place,
       {left},
       bytes({0x3F, 0x3F})},
      {"width 3 at 1 bit keeps the padding",
       image("<< /Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 >>", bytes({0xFF})),
       {3, 0, 0, 1, 0, 0},
       {{0, 0, 1, 1}},
       bytes({0x7F})},
      {"2-bit Indexed",
       image("<< /Width 4 /Height 1 /ColorSpace [/Indexed /DeviceRGB 3 <000000FFFFFF0000FF00FF00>] "
             "/BitsPerComponent 2 >>",
             bytes({0xFF})),
       {4, 0, 0, 1, 0, 0},
       {{1, 0, 2, 1}},
       bytes({0xCF})},
      {"ICCBased /N 3",
       image("<< /Width 4 /Height 2 /ColorSpace [/ICCBased " + icc.shown() + "] /BitsPerComponent 8 >>", rgb_data),
       place,
       {left},
       cleared_rgb},
      {"a centre on the edge is cleared",
       image(rgb8, rgb_data),
       place,
       {{0, 0, 0.5, 0.5}},
       std::string(12, '\x7f') + std::string(3, '\0') + std::string(9, '\x7f')},
      {"a thin mark between centres", image(rgb8, rgb_data), place, {{0.6, 0, 1.4, 2}}, "unchanged"},
      {"a mark of zero width on centres", image(rgb8, rgb_data), place, {{1.5, 0, 1.5, 2}}, "unchanged"},
      {"no marks", image(rgb8, rgb_data), place, {}, "unchanged"},
      // Turned a quarter: the unit square's u runs up the page, v leftwards,
      // so the image's top row lies on the left.
      {"90 degrees",
       image("<< /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 >>", bytes({1, 2, 3, 4})),
       {0, 2, -2, 0, 2, 0},
       {{0, 0, 1, 2}},
       bytes({0, 0, 3, 4})},
      {"DCT",
       image("<< /Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode >>", rgb_data),
       place,
       {left},
       "cannot"},
      {"a filter array with CCITT",
       image("<< /Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter [/AHx /CCF] >>", rgb_data),
       place,
       {left},
       "cannot"},
      {"indirect /Width",
       image("<< /Width " + width.shown() + " /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>", rgb_data),
       place,
       {left},
       "cannot"},
      {"indirect /Filter",
       image("<< /Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter " + width.shown() + " >>",
             rgb_data),
       place,
       {left},
       "cannot"},
      {"DeviceN",
       image("<< /Width 4 /Height 2 /ColorSpace [/DeviceN [/A /B] /DeviceRGB 1 0 R] /BitsPerComponent 8 >>", rgb_data),
       place,
       {left},
       "cannot"},
      {"12 bits",
       image("<< /Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 12 >>", rgb_data + rgb_data),
       place,
       {left},
       "cannot"},
      {"data too short", image(rgb8, rgb_data.substr(1)), place, {left}, "cannot"},
      {"width 0",
       image("<< /Width 0 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>", rgb_data),
       place,
       {left},
       "cannot"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(doc, c.stream, c.m, c.rects), c.expected) << c.name;
}

TEST(ImageClear, PixelBoundComesBeforeDecoding) {
  const cos::Document doc = cos::Document::new_empty();
  // 2^26 one-bit pixels (8 MiB) clear; one more pixel is refused, with
  // the same data, however they would decode.
  const std::string data(std::size_t{1} << 23, '\0');
  const cos::Stream at_bound = image("<< /Width 8192 /Height 8192 /ImageMask true >>", data);
  // The image fills the unit square, so a pixel is 1/8192 wide, about 0.000122. The mark reaches
  // the first 8 centres each way, enough for a replacement instead of an unchanged result.
  const Outcome ok = clear(doc, at_bound, {1, 0, 0, 1, 0, 0}, std::vector<Rect>{{0, 0, 0.001, 0.001}});
  ASSERT_TRUE(ok && *ok);
  const cos::Stream beyond = image("<< /Width 67108865 /Height 1 /ImageMask true >>", data);
  EXPECT_FALSE(clear(doc, beyond, {1, 0, 0, 1, 0, 0}, std::vector<Rect>{{0, 0, 1, 1}}));
  // 2^32 times 2^32 is 2^64, which wraps to 0 in 64 bits. A bound tested on the plain product
  // would let this image through.
  const cos::Stream overflow = image("<< /Width 4294967296 /Height 4294967296 /ImageMask true >>", data);
  EXPECT_FALSE(clear(doc, overflow, {1, 0, 0, 1, 0, 0}, std::vector<Rect>{{0, 0, 1, 1}}));
}

TEST(ImageClear, MasksAreClearedWithTheImage) {
  cos::Document doc = cos::Document::new_empty();
  const std::string grey = "<< /Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 >>";
  const cos::ObjRef soft{doc.add(cos::Object(image(grey, std::string(8, '\xff')))), 0};
  const cos::ObjRef stencil{doc.add(cos::Object(image("<< /Width 4 /Height 2 /ImageMask true >>", bytes({0, 0})))), 0};
  // The mask has the image's size and plain grey samples, so its filter is what keeps it from
  // being cleared.
  const cos::ObjRef dct{doc.add(cos::Object(image(
                            "<< /Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode >>",
                            std::string(8, '\xff')))),
                        0};
  // Taken once the three masks are in the document and before any clearing, so it holds the state
  // they must keep.
  const std::string before = cos::testing::snapshot(doc);
  const Matrix place{4, 0, 0, 2, 0, 0};
  const std::vector<Rect> left{{0, 0, 2, 2}};
  // /Interpolate plays no part in clearing. It is there to show that the replacement keeps the
  // other entries of the dictionary.
  const auto with = [&](const std::string& key, cos::ObjRef mask) {
    return image("<< /Width 4 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /" + key + " " + mask.shown() +
                     " /Interpolate true >>",
                 std::string(8, '\x40'));
  };
  // Each mask is cleared to the value that hides the image: 0 in a soft mask is fully transparent,
  // and 1 in a stencil masks the pixel out. Two of four columns give 0 0 ff ff a row in 8-bit
  // samples and 0xC0 in 1-bit samples.
  const struct {
    std::string key;
    cos::ObjRef mask;
    std::string cleared;
  } cases[] = {
      {"SMask", soft, bytes({0, 0, 0xff, 0xff, 0, 0, 0xff, 0xff})},
      {"Mask", stencil, bytes({0xC0, 0xC0})},
  };
  for (const auto& c : cases) {
    const Outcome out = clear_with_masks(doc, with(c.key, c.mask), place, left);
    ASSERT_TRUE(out && *out) << c.key;
    EXPECT_TRUE((*out)->dict.contains("Interpolate"));
    // The cleared mask must be a new object, because other images may use the old one. The
    // replacement image therefore names a different reference under the same key.
    const auto named = (*out)->dict.reference(c.key);
    ASSERT_TRUE(named && *named != c.mask) << c.key;
    const auto mask = doc.get(*named)->as_stream()->decoded();
    EXPECT_EQ(std::string(mask->begin(), mask->end()), c.cleared) << c.key;
  }
  // The mask objects themselves are not changed; one that cannot be
  // cleared leaves the image to be removed.
  EXPECT_FALSE(clear_with_masks(doc, with("SMask", dct), place, left));
  const std::string after = cos::testing::snapshot(doc);
  // Clearing adds new mask objects to the document, so the snapshots are not equal as a whole. The
  // earlier text must still stand unchanged at the start of the later one.
  EXPECT_EQ(after.substr(0, before.size()), before);
}

}  // namespace
}  // namespace tavrel::redact::image
