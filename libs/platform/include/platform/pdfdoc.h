// PDFDocEncoding, the single-byte text encoding of PDF: both directions.
#pragma once

#include <cstdint>
#include <optional>

namespace tavrel::platform {

// The character of one byte; the undefined byte 0x9F gives U+FFFD.
char32_t pdf_doc_char(std::uint8_t b);

// The byte of one character: U+0000 to U+0017, U+0020 to U+007F and U+00A1
// to U+00FF stand for themselves, the characters placed at 0x18 to 0x1F and
// 0x80 to 0xA0 give those bytes, and every other character has none.
std::optional<std::uint8_t> pdf_doc_byte(char32_t c);

}  // namespace tavrel::platform
