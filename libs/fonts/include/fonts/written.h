// Text that the system writes into PDF itself: WinAnsiEncoding for the
// standard fonts, the byte forms of the predefined Unicode CMaps for CJK
// fields, literal strings, approximate widths and greedy line wrapping. No
// font file is read: the widths are built-in classes meant for layout.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::fonts {

// The WinAnsiEncoding byte of a character: U+0020-U+007E and U+00A0-U+00FF
// as themselves, and the 27 characters of code page 1252 at 0x80-0x9F.
// Control characters have none.
std::optional<std::uint8_t> win_ansi_byte(char32_t c);
// A tab (written as a space) or a character with a WinAnsiEncoding byte.
bool win_ansi_encodable(char32_t c);
// The first character of the UTF-8 text that is neither a tab nor encodable.
std::optional<char32_t> first_non_win_ansi(std::string_view text);
// One byte per character: a tab becomes a space, any character without a
// byte (line breaks included) becomes "?".
std::string win_ansi(std::string_view text);

// The bytes as a PDF literal string, parentheses included: line feed and
// carriage return as \n and \r, a backslash before ( ) and \.
std::string literal(std::string_view bytes);

// Width of the text at the font size, from built-in Helvetica-like classes.
double helvetica_width(std::string_view text, double size);
// The class width of one character, in thousandths of the size.
int helvetica_char_width(char32_t c);
// As helvetica_width, with full-width CJK characters one em wide and
// half-width forms half an em.
double cjk_width(std::string_view text, double size);

// The width of a text at a size; widths add up (a text is as wide as its
// pieces together), which lets wrapping measure each piece once.
using Measure = std::function<double(std::string_view text, double size)>;

// Greedy wrapping: hard breaks at every LF and CR, words split at U+0020,
// words too long for a line broken between characters. Always at least one
// line; a line that fits nothing still holds one character.
std::vector<std::string> wrap(std::string_view text, double size, double max_width);
std::vector<std::string> wrap_with(std::string_view text, double size, double max_width, const Measure& measure);

// The encoding form of a predefined horizontal Unicode CMap.
class UnicodeCMap {
 public:
  enum Form : std::uint8_t { Ucs2, Utf16, Utf8, Utf32 };

  constexpr UnicodeCMap(Form form) : form_(form) {}  // NOLINT: a form is a CMap form

  // "UniJIS-UCS2-H" gives UCS-2, "UniGB-UTF16-H" UTF-16; vertical and other
  // names give none.
  static std::optional<UnicodeCMap> from_name(std::string_view name);
  // The text's bytes in this form (big-endian units; a tab becomes a space;
  // UCS-2 writes "?" for characters beyond the Basic Multilingual Plane).
  std::string encode(std::string_view text) const;

  Form form() const { return form_; }
  friend bool operator==(UnicodeCMap, UnicodeCMap) = default;

 private:
  Form form_;
};

}  // namespace tavrel::fonts
