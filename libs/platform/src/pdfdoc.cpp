/*
 * Converts between PDFDocEncoding bytes and Unicode characters, using the same two tables in both
 * directions for the ranges where the byte differs from the code point.
 */
#include "platform/pdfdoc.h"

namespace tavrel::platform {
namespace {

// The characters at 0x18 to 0x1F and 0x80 to 0xA0; 0x9F is undefined.
constexpr char16_t kAt18[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr char16_t kAt80[33] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
                                0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
                                0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};

}  // namespace

char32_t pdf_doc_char(std::uint8_t b) {
  if (b >= 0x18 && b <= 0x1F) return kAt18[b - 0x18];
  if (b >= 0x80 && b <= 0xA0) return kAt80[b - 0x80];
  return b;
}

std::optional<std::uint8_t> pdf_doc_byte(char32_t c) {
  // Here the code point is the byte. U+00A0 is not included, because byte 0xA0 stands for U+20AC,
  // so it ends with no byte at all.
  if (c <= 0x17 || (c >= 0x20 && c <= 0x7F) || (c >= 0xA1 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
  // The table holds U+FFFD as a filler for 0x9F, which the search below would otherwise return.
  if (c == 0xFFFD) return std::nullopt;
  for (std::uint8_t i = 0; i < 8; ++i)
    if (kAt18[i] == c) return static_cast<std::uint8_t>(0x18 + i);
  for (std::uint8_t i = 0; i < 33; ++i)
    if (kAt80[i] == c) return static_cast<std::uint8_t>(0x80 + i);
  return std::nullopt;
}

}  // namespace tavrel::platform
