// The one white-space rule of paragraphs and wrapping: every Unicode
// White_Space character separates words and paragraphs, except the
// ideographic space U+3000, which stays in the text (indented Japanese keeps
// its indent).
#pragma once

#include <string_view>

#include "platform/text.h"

namespace tavrel::edit::text {

inline bool is_separator(char32_t c) { return c != 0x3000 && platform::is_white_space(c); }

// The text without separators at either end.
inline std::string_view trim_separators(std::string_view utf8) { return platform::trim_if(utf8, is_separator); }

}  // namespace tavrel::edit::text
