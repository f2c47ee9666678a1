// The JPEG marker scanner and the JPEG 2000 box reader, over files built here
// segment by segment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cos/writer.h"
#include "create/image.h"
#include "image_headers.h"

namespace tavrel::create {
namespace {

using namespace testing;

// An unexpected success gives a text that matches no expected error, so the comparison fails with
// a readable message.
std::string error_of(const CreateResult<Embedded>& r) { return r ? "(no error)" : r.error().display(); }
// The tests compare the written text, so they fix the order of the dictionary's keys as well as
// the values.
std::string dict_text(const Embedded& e) { return cos::writer::to_pdf(cos::Object(e.dict)); }

TEST(JpegHeader, Refusals) {
  // The expected text includes the file name handed to jpeg(), which stands in front of each
  // reason.
  struct Case {
    Bytes file;
    const char* want;
  };
  // A segment's length counts its own two bytes, so 1 is invalid, and 8 promises six more bytes
  // where only two follow. The bad frame header stops after the width, before the number of
  // components.
  const std::vector<Case> cases = {
      {{0xFF, 0xD8, 0xFF}, "x.jpg: not a JPEG file"},
      {kSoi + Bytes{0xFF, 0xFF}, "x.jpg: truncated JPEG marker"},
      {kSoi + Bytes{0xFF, 0xE0, 0x00}, "x.jpg: truncated JPEG segment length"},
      {kSoi + Bytes{0xFF, 0xE0, 0x00, 0x01}, "x.jpg: invalid JPEG segment length"},
      {kSoi + Bytes{0xFF, 0xE0, 0x00, 0x08, 1, 2}, "x.jpg: truncated JPEG segment"},
      {kSoi + segment(0xC0, {8, 0, 1, 0, 1}) + kSos, "x.jpg: bad frame header"},
      // The height comes later in a DNL marker: nothing to size a page by.
      {kSoi + sof(0, 10, 3) + kSos, "x.jpg: no image size"},
      {kSoi + jfif(1, 72, 72) + kSos, "x.jpg: no image size"},
      {kSoi + sof(10, 10, 2) + kSos, "x.jpg: 2 colour components are not supported"},
      {kSoi + sof(10, 10, 3, 12) + kSos, "x.jpg: 12-bit JPEG images aren't supported"},
      {kSoi + sof(10, 10, 1, 16) + kSos, "x.jpg: 16-bit JPEG images aren't supported"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(jpeg("x.jpg", c.file)), c.want);
}

TEST(JpegHeader, DictionaryResolutionAndData) {
  // A case without a dictionary text skips that comparison. The resolution is compared in every
  // case, against the default of its type where none is given.
  struct Case {
    Bytes file;
    const char* dict = nullptr;
    Resolution resolution{};
  };
  // The inverting Decode array needs both the Adobe segment and four components; either alone
  // leaves it out. 118 dots per centimetre are 118 × 2.54 = 299.72 per inch, and a zero on one
  // axis drops the density of both.
  const std::vector<Case> cases = {
      {kSoi + kAdobe + sof(20, 30, 4) + kSos,
       "<</Decode [1 0 1 0 1 0 1 0]/ColorSpace /DeviceCMYK/BitsPerComponent 8/Filter /DCTDecode>>"},
      {kSoi + sof(20, 30, 4) + kSos, "<</ColorSpace /DeviceCMYK/BitsPerComponent 8/Filter /DCTDecode>>"},
      {kSoi + kAdobe + sof(20, 30, 3) + kSos, "<</ColorSpace /DeviceRGB/BitsPerComponent 8/Filter /DCTDecode>>"},
      {kSoi + jfif(1, 300, 150) + sof(20, 30, 1) + kSos,
       "<</ColorSpace /DeviceGray/BitsPerComponent 8/Filter /DCTDecode>>",
       {300, 150}},
      {kSoi + jfif(2, 118, 118) + sof(20, 30, 1) + kSos, nullptr, {299.72, 299.72}},
      {kSoi + jfif(0, 300, 300) + sof(20, 30, 1) + kSos, nullptr, {72, 72}},
      {kSoi + jfif(1, 0, 300) + sof(20, 30, 1) + kSos, nullptr, {72, 72}},
      // A later JFIF segment wins; only the first frame header counts; fill
      // bytes and stand-alone markers are skipped; the scan stops at SOS.
      {kSoi + jfif(1, 100, 100) + Bytes{0xFF, 0xFF, 0xFF, 0x01, 0xFF, 0xD0} + jfif(1, 200, 200) + sof(20, 30, 1) +
           sof(5, 5, 2) + kSos + Bytes{0xFF},
       nullptr,
       {200, 200}},
  };
  for (const auto& c : cases) {
    auto r = jpeg("x.jpg", c.file);
    ASSERT_TRUE(r) << error_of(r);
    if (c.dict) {
      EXPECT_EQ(dict_text(*r), c.dict);
    }
    // All cases share one size, as sof takes the height before the width: sof(20, 30, ...) is 30
    // wide and 20 high.
    EXPECT_EQ(r->width, 30u);
    EXPECT_EQ(r->height, 20u);
    EXPECT_NEAR(r->resolution.x, c.resolution.x, 1e-9);
    EXPECT_NEAR(r->resolution.y, c.resolution.y, 1e-9);
    // The stored data are the whole file, with its markers and whatever follows the start of the
    // scan.
    EXPECT_EQ(r->data, c.file);
    EXPECT_TRUE(r->encoded);
  }
}

TEST(JpegHeader, IccChunksJoinedOnlyWhenComplete) {
  struct Case {
    Bytes segments;
    std::optional<std::string> want;
  };
  // The first number is the chunk's place, counted from 1, and the second the total. Chunks are
  // joined by place, not by order in the file. A missing place, a repeated one, totals that
  // disagree or a place of 0 leave no profile at all, never a partial one.
  const std::vector<Case> cases = {
      {icc(2, 2, "world") + icc(1, 2, "hello "), "hello world"},
      {icc(1, 1, "whole"), "whole"},
      {icc(1, 3, "a") + icc(2, 3, "b"), std::nullopt},
      {icc(1, 2, "a") + icc(1, 2, "b"), std::nullopt},
      {icc(1, 2, "a") + icc(2, 3, "b"), std::nullopt},
      {icc(0, 0, "a"), std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = jpeg("x.jpg", kSoi + c.segments + sof(1, 1, 3) + kSos);
    // An incomplete profile must not fail the image, so success is required even where no profile
    // is expected.
    ASSERT_TRUE(r) << error_of(r);
    std::optional<std::string> got;
    if (r->icc_profile) got.emplace(r->icc_profile->begin(), r->icc_profile->end());
    EXPECT_EQ(got, c.want);
  }
}

// A bare codestream: the start marker, the size marker with its length of 41 and two bytes of
// capabilities, then the four numbers. The component data that the length promises are not there,
// so the size has to be read from these fields alone.
Bytes codestream(std::uint32_t xsiz, std::uint32_t ysiz, std::uint32_t xo, std::uint32_t yo) {
  return Bytes{0xFF, 0x4F, 0xFF, 0x51, 0, 41, 0, 0} + be32(xsiz) + be32(ysiz) + be32(xo) + be32(yo);
}

TEST(Jpeg2000Header, SizesResolutionsAndRefusals) {
  struct Case {
    const char* what;
    Bytes file;
    const char* error = nullptr;
    std::uint32_t width = 0, height = 0;
    Resolution resolution{};
  };
  // ihdr takes the height before the width, and res the vertical value before the horizontal. A
  // resolution is numerator / denominator × 10^exponent per metre, times 0.0254 for inches: 7874
  // gives 199.9996, and both 1181 × 10 and 1181 / 10 × 100 give 299.974. A codestream's size is
  // its extent less its offset: 110 - 10 = 100 by 60 - 20 = 40.
  const std::vector<Case> cases = {
      {"ihdr", jp2(ihdr(200, 300)), nullptr, 300, 200},
      {"width 100000", jp2(ihdr(1, 100000)), nullptr, 100000, 1},
      {"width 100001", jp2(ihdr(1, 100001)), "unusual JPEG 2000 image size"},
      {"height 0", jp2(ihdr(0, 5)), "unusual JPEG 2000 image size"},
      {"no jp2h", kJp2Signature + box("ftyp", str("jp2 ")), "a JPEG 2000 file without a header"},
      {"no ihdr", jp2(box("colr", {1, 0, 0, 0, 0, 16})), "a JPEG 2000 file without image size"},
      {"short ihdr", jp2(box("ihdr", {0, 0, 0, 1, 0, 0, 0})), "bad image header"},
      // 11811 per metre is 299.9994 dpi.
      {"resc alone",
       jp2(ihdr(2, 3) + box("res ", res("resc", 11811, 1, 11811, 1, 0, 0))),
       nullptr,
       3,
       2,
       {299.9994, 299.9994}},
      {"resd before resc",
       jp2(ihdr(2, 3) + box("res ", res("resd", 3937, 1, 7874, 1, 0, 0) + res("resc", 1, 1, 1, 1, 0, 0))),
       nullptr,
       3,
       2,
       {199.9996, 99.9998}},
      {"exponents",
       jp2(ihdr(2, 3) + box("res ", res("resc", 1181, 1, 1181, 10, 1, 2))),
       nullptr,
       3,
       2,
       {299.974, 299.974}},
      {"VRd 0", jp2(ihdr(2, 3) + box("res ", res("resd", 11811, 0, 11811, 1, 0, 0))), nullptr, 3, 2, {72, 72}},
      {"too low", jp2(ihdr(2, 3) + box("res ", res("resd", 1, 1, 1, 1, 0, 0))), nullptr, 3, 2, {72, 72}},
      {"codestream", codestream(110, 60, 10, 20), nullptr, 100, 40},
      {"codestream XOsiz = Xsiz", codestream(110, 60, 110, 0), "a damaged JPEG 2000 codestream"},
      {"codestream cut", Bytes{0xFF, 0x4F, 0xFF, 0x51, 0, 0}, "a damaged JPEG 2000 codestream"},
  };
  for (const auto& c : cases) {
    auto r = jpx("x.jp2", c.file);
    if (c.error) {
      EXPECT_EQ(error_of(r), std::string("x.jp2: ") + c.error) << c.what;
      // A refused file has no image to look at, so the checks below are passed over.
      continue;
    }
    ASSERT_TRUE(r) << c.what << ": " << error_of(r);
    // Only the filter is written: no colour space or bit depth is put beside JPEG 2000 data.
    EXPECT_EQ(dict_text(*r), "<</Filter /JPXDecode>>");
    EXPECT_EQ(r->width, c.width) << c.what;
    EXPECT_EQ(r->height, c.height) << c.what;
    EXPECT_NEAR(r->resolution.x, c.resolution.x, 1e-3) << c.what;
    EXPECT_NEAR(r->resolution.y, c.resolution.y, 1e-3) << c.what;
    EXPECT_EQ(r->data, c.file);
  }
}

TEST(Jpeg2000Boxes, LengthsOfEveryForm) {
  // Writes each box as its type and content size, so one string checks the number of boxes, their
  // order and their lengths.
  auto types = [](const Bytes& b) {
    std::string out;
    for (const auto& x : jp2_boxes(b)) out += x.type + "(" + std::to_string(x.content.size()) + ")";
    return out;
  };
  EXPECT_EQ(types(box("aaaa", {1, 2}) + box("bbbb", {})), "aaaa(2)bbbb(0)");
  // Length 0 runs to the end; length 1 takes a 64-bit length.
  EXPECT_EQ(types(box("aaaa", {}) + be32(0) + str("rest") + Bytes{1, 2, 3}), "aaaa(0)rest(3)");
  // The 64-bit length is 18: 16 bytes of header, with the long length included, and 2 of content.
  // The box after it is found only if all 16 are counted.
  EXPECT_EQ(types(be32(1) + str("xlbx") + be32(0) + be32(18) + Bytes{9, 9} + box("next", {})), "xlbx(2)next(0)");
  // Too short for the 64-bit length, a length below the header, an end past
  // the data (clamped), fewer than 8 bytes left.
  EXPECT_EQ(types(be32(1) + str("xlbx") + be32(0)), "");
  // A length of 7 cannot even cover the 8-byte header. Reading stops there, so the sound box
  // behind it is not listed either.
  EXPECT_EQ(types(be32(7) + str("tiny") + box("next", {})), "");
  // 100 would mean 92 bytes of content; the box is kept with the 3 that exist.
  EXPECT_EQ(types(be32(100) + str("long") + Bytes{1, 2, 3}), "long(3)");
  EXPECT_EQ(types(box("aaaa", {}) + Bytes{0, 0, 0}), "aaaa(0)");
  // The largest 64-bit length would wrap around if added to a position. It has to be cut to what
  // is left, here one byte.
  EXPECT_EQ(types(be32(1) + str("huge") + Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF} + Bytes{5}), "huge(1)");
}

}  // namespace
}  // namespace tavrel::create
