// How the window lays out text. A text is drawn as one line after another
// (split at line feeds), each from left to right, except that every stretch
// of consecutive right-to-left script characters is shaped and drawn in the
// direction of its script: Hebrew and Arabic letters right to left, joined as
// their script joins them. Numbers among those characters (Arabic-Indic
// digits and their separators) form stretches of their own, drawn left to
// right as numbers are read. Nothing is reordered beyond that: putting a
// mixed text into visual order (neutral characters, brackets, the order of
// the stretches) is the caller's work, done before drawing.
#pragma once

#include <string_view>

namespace tavrel::ui {

// U+0590 to U+08FF, U+FB1D to U+FDFF, U+FE70 to U+FEFC, U+10800 to U+10FFF
// and U+1E800 to U+1EFFF.
constexpr bool is_right_to_left_script(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC) ||
         (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

// Whether the UTF-8 text holds a right-to-left script character (invalid
// sequences are none).
bool has_right_to_left_script(std::string_view utf8);

}  // namespace tavrel::ui
