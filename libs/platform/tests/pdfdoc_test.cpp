#include <gtest/gtest.h>

#include "platform/pdfdoc.h"

namespace tavrel {
namespace {

TEST(PdfDoc, EveryDefinedByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    const char32_t c = platform::pdf_doc_char(static_cast<std::uint8_t>(b));
    if (b == 0x9F) {
      EXPECT_EQ(c, 0xFFFDu);
      continue;
    }
    EXPECT_EQ(platform::pdf_doc_byte(c), std::optional<std::uint8_t>(static_cast<std::uint8_t>(b))) << b;
  }
}

TEST(PdfDoc, CharactersWithoutAByte) {
  // The code points of the remapped bytes, U+FFFD and anything outside the
  // table have no byte.
  for (char32_t c : {char32_t{0x18}, char32_t{0x1F}, char32_t{0x80}, char32_t{0x9F}, char32_t{0xA0}, char32_t{0x100},
                     char32_t{0x3A9}, char32_t{0xFFFD}, char32_t{0x1F600}})
    EXPECT_FALSE(platform::pdf_doc_byte(c).has_value()) << static_cast<std::uint32_t>(c);
  EXPECT_EQ(platform::pdf_doc_byte(0x20AC), std::optional<std::uint8_t>(0xA0));  // euro sign
  EXPECT_EQ(platform::pdf_doc_byte(0x02D8), std::optional<std::uint8_t>(0x18));  // breve
}

}  // namespace
}  // namespace tavrel
