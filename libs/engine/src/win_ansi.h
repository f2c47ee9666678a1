// Whether WinAnsiEncoding can hold a character, as the font library's
// encoder decides it: a tab (written as a space), U+0020 to U+007E, U+00A0 to
// U+00FF, and the 27 further characters of code page 1252.
#pragma once

namespace tavrel::engine {

constexpr bool win_ansi_writable(char32_t c) {
  if (c == U'\t' || (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return true;
  switch (c) {
    case 0x20AC: case 0x201A: case 0x0192: case 0x201E: case 0x2026: case 0x2020: case 0x2021:
    case 0x02C6: case 0x2030: case 0x0160: case 0x2039: case 0x0152: case 0x017D: case 0x2018:
    case 0x2019: case 0x201C: case 0x201D: case 0x2022: case 0x2013: case 0x2014: case 0x02DC:
    case 0x2122: case 0x0161: case 0x203A: case 0x0153: case 0x017E: case 0x0178:
      return true;
    default:
      return false;
  }
}

}  // namespace tavrel::engine
