// The form writer's helpers: numbers and colours of content streams, default
// appearances, standard fonts, empty forms and JPEG frame headers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cos/document.h"
#include "xfa/pdf.h"

namespace tavrel::xfa::pdf {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Compares the PDF writing helpers with results worked out by hand. Number and colour formatting,
// default appearances and font dictionaries are checked as text or keys, and an empty form is read
// back through the document it was added to. The JPEG cases build their input in layers: frame
// wraps its payload with seg, and cat puts the segments behind the two start bytes.
TEST(PdfNumbers, ThreeDecimalsAtMost) {
  // A value that rounds to zero must lose its sign, so -0.0002 and -0.0 both print as 0. The
  // non-finite values print as 0 too, because PDF syntax has no way to write them.
  const std::pair<double, const char*> cases[] = {
      {-0.0002, "0"},
      {1234.56789, "1234.568"},
      {-3.1006, "-3.101"},
      {0.0005, "0.001"},
      {0.0004, "0"},
      {1.5, "1.5"},
      {2, "2"},
      {0.12345, "0.123"},
      {-0.0, "0"},
      {100, "100"},
      {std::nan(""), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(n(value), text) << value;
  EXPECT_EQ(rgb({1, 0.5, 0}), "1 0.5 0");
}

TEST(PdfFonts, ResourceNamesAndDefaultAppearance) {
  text::Style style;
  style.size = 9;
  style.bold = true;
  EXPECT_EQ(Emitter::da(style), "/HeBo 9 Tf 0 0 0 rg");
  style.family = text::Family::Serif;
  style.italic = true;
  style.size = 10.25;
  style.color = {0.2, 0, 1};
  EXPECT_EQ(Emitter::da(style), "/TiBI 10.25 Tf 0.2 0 1 rg");
  EXPECT_EQ(font_name(text::Family::Mono, false, true).base_font, "Courier-Oblique");
  EXPECT_EQ(font_name(text::Family::Sans, false, false).resource, "Helv");
  EXPECT_EQ(font_name(text::Family::Serif, false, false).base_font, "Times-Roman");

  const cos::Object font = standard_font("Times-Bold");
  ASSERT_TRUE(font.as_dict());
  std::vector<std::string> keys;
  // The keys are compared as a vector, so their order in the dictionary counts as well as their
  // presence.
  for (const auto& [key, value] : *font.as_dict()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Type", "Subtype", "BaseFont", "Encoding"}));
  EXPECT_EQ(font.as_dict()->name("BaseFont"), "Times-Bold");
  EXPECT_EQ(font.as_dict()->name("Encoding"), "WinAnsiEncoding");
}

TEST(PdfForms, EmptyFormIsAddedWithItsBox) {
  cos::Document doc = cos::Document::new_empty();
  const cos::Object ref = empty_form(doc, 20, 10.5);
  ASSERT_TRUE(ref.as_ref());
  const cos::SharedObject form = doc.get(*ref.as_ref());
  ASSERT_TRUE(form && form->as_stream());
  const cos::Dict& dict = form->as_stream()->dict;
  EXPECT_EQ(dict.name("Subtype"), "Form");
  const cos::Array* box = dict.get("BBox")->as_array();
  ASSERT_TRUE(box && box->size() == 4);
  // A box is left, bottom, right, top, so index 3 holds the height when the box starts at the
  // origin.
  EXPECT_EQ((*box)[3], cos::Object::real(10.5));
  EXPECT_TRUE(form->as_stream()->data.empty());
}

// The length field counts its own two bytes but not the marker, hence the + 2, and is stored high
// byte first. A payload of 9 bytes with marker C0 gives FF C0 00 0B and then the payload.
Bytes seg(std::uint8_t marker, const Bytes& payload) {
  Bytes out{0xFF, marker, static_cast<std::uint8_t>((payload.size() + 2) >> 8),
            static_cast<std::uint8_t>(payload.size() + 2)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}
// Height comes before width in the header, while JpegInfo lists the width first: frame(0xC0, 30,
// 40, 3) is expected as {40, 30, 3, ...}. One component entry is written whatever `components`
// says.
Bytes frame(std::uint8_t marker, std::uint16_t h, std::uint16_t w, std::uint8_t components) {
  return seg(marker, {8, static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h),
                      static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w), components, 1, 0x11, 0});
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out{0xFF, 0xD8};
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(PdfJpeg, ReadsTheFrameHeaderFromMarkersAlone) {
  // The last byte is the colour transform. The flag in JpegInfo is expected only where this
  // segment stands before the frame, since reading ends at the frame header.
  const Bytes adobe = seg(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 2});
  const Bytes app0 = seg(0xE0, {'J', 'F', 'I', 'F', 0});
  const Bytes huffman = seg(0xC4, Bytes(20, 1));
  const struct {
    const char* name;
    Bytes file;
    std::optional<JpegInfo> info;
  } cases[] = {
      {"baseline", cat({app0, frame(0xC0, 30, 40, 3)}), JpegInfo{40, 30, 3, false}},
      {"progressive", cat({frame(0xC2, 5, 6, 1)}), JpegInfo{6, 5, 1, false}},
      {"Adobe before the frame", cat({adobe, frame(0xC0, 2, 2, 4)}), JpegInfo{2, 2, 4, true}},
      {"Adobe after the frame", cat({frame(0xC0, 2, 2, 4), adobe}), JpegInfo{2, 2, 4, false}},
      {"C4 C8 CC are not frames", cat({huffman, seg(0xC8, Bytes(9, 0)), seg(0xCC, Bytes(9, 0)), frame(0xC1, 7, 8, 3)}),
       JpegInfo{8, 7, 3, false}},
      {"fill bytes and restart markers", cat({Bytes{0xFF, 0xFF, 0xD0, 0x00}, frame(0xC0, 1, 1, 1)}),
       JpegInfo{1, 1, 1, false}},
      {"length below 2 counts as 2", cat({Bytes{0xFF, 0xE1, 0, 0}, frame(0xC0, 3, 4, 3)}), JpegInfo{4, 3, 3, false}},
      {"height 0", cat({frame(0xC0, 0, 10, 3)}), std::nullopt},
      {"width 0", cat({frame(0xC0, 10, 0, 3)}), std::nullopt},
      {"ends inside a segment", cat({seg(0xE0, Bytes(100, 0))}), std::nullopt},
      {"ends inside the frame header",
       [] {
         // The whole file has 15 bytes: 2 for the start, 4 for marker and length, 9 of payload.
         // Dropping 6 leaves the precision and the height but no width, so there is no size to
         // report.
         Bytes b = cat({frame(0xC0, 3, 4, 3)});
         b.resize(b.size() - 6);
         return b;
       }(),
       std::nullopt},
      {"no SOI", Bytes{0xFF, 0xD9, 0xFF, 0xC0, 0, 11, 8}, std::nullopt},
      {"too short", Bytes{0xFF, 0xD8, 0xFF, 0xC0}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(jpeg_info(c.file), c.info) << c.name;
}

}  // namespace
}  // namespace tavrel::xfa::pdf
