// Character classes that the page text queries and the reading order share.
#pragma once

#include <unicode/uchar.h>

#include <string_view>

#include "platform/text.h"
#include "render/page_text.h"

namespace tavrel::render::text {

// Unicode's White_Space; ASCII answered without the property lookup.
inline bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

// Empty, or white space only.
inline bool is_blank(std::string_view text) {
  for (char32_t c : platform::decode_utf8_lossy(text)) {
    if (!is_white_space(c)) return false;
  }
  return true;
}

inline bool has_strong_rtl(std::string_view text) {
  for (char32_t c : platform::decode_utf8_lossy(text)) {
    if (is_strong_rtl(c)) return true;
  }
  return false;
}

}  // namespace tavrel::render::text
