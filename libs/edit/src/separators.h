// The one white-space rule of paragraphs and wrapping: every Unicode
// White_Space character separates words and paragraphs, except the
// ideographic space U+3000, which stays in the text (indented Japanese keeps
// its indent).
#pragma once

#include <string_view>

#include "platform/text.h"

namespace tavrel::edit::text {

inline bool is_separator(char32_t c) { return c != 0x3000 && platform::is_white_space(c); }

// Whether the character belongs to a script written without spaces between
// words (Han, Hiragana, Katakana, Thai and the like): lines may break beside
// it, and lines of it join into a paragraph without a space.
bool spaceless(char32_t c);

// Whether a paragraph's text and its next line's join without a space: the
// characters where they meet are of a script written without spaces.
bool joins_without_space(std::string_view before, std::string_view after);

// The text without separators at either end.
inline std::string_view trim_separators(std::string_view utf8) { return platform::trim_if(utf8, is_separator); }

}  // namespace tavrel::edit::text
