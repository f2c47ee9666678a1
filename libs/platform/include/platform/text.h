// UTF-8 helpers shared by every library: decoding with replacement, encoding,
// and the quoted form in which untrusted text appears inside messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::platform {

inline constexpr char32_t kReplacement = 0xFFFD;

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Decodes the UTF-8 sequence at byte `i` (below the size). On success
// returns the code point and advances `i` past it; on failure advances `i`
// past the maximal invalid subpart and returns U+FFFD with `ok` false.
char32_t next_code_point(std::string_view s, std::size_t& i, bool& ok);

// Whether the bidirectional algorithm counts the character as a number
// (classes EN and AN): the digits of every script that writes numbers left
// to right, and the Arabic decimal and thousands separators.
bool is_bidi_number(char32_t c);

// Decodes UTF-8, replacing each maximal invalid subsequence by U+FFFD.
std::u32string decode_utf8_lossy(std::string_view bytes);

// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Appends the UTF-8 form of one code point (surrogates and values beyond
// U+10FFFF become U+FFFD).
void append_utf8(std::string& out, char32_t c);
std::string to_utf8(std::u32string_view text);

// The one quoted form of input inside a message: in double quotes, a backslash
// before every double quote and backslash, tab, CR, LF and NUL as \t \r \n \0,
// other control or non-printing characters (format, combining, unassigned,
// private use, separators but space) as \u{hex}, invalid UTF-8 as U+FFFD; at
// most the first 200 characters, then "…" (a hostile value stays a short text).
std::string quoted(std::string_view utf8);

// ASCII-only case mapping, independent of any locale.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ascii_lowercase(std::string_view s);
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b);

// Appends the full Unicode upper-case or lower-case mapping of one character,
// with the root locale (through ICU), in which one character can become
// several: "ß" upper-cased is "SS".
void append_upper(std::string& out, char32_t c);
void append_lower(std::string& out, char32_t c);
// The text with every character lower-cased that way (invalid UTF-8 as
// U+FFFD).
std::string lowercase(std::string_view utf8);

// Unicode character properties (through ICU): White_Space, Alphabetic, a
// number (general category Nd, Nl or No), and either of the last two.
bool is_white_space(char32_t c);
bool is_alphabetic(char32_t c);
bool is_numeric(char32_t c);
bool is_alphanumeric(char32_t c);

// The text without the Unicode white space (White_Space property) at both
// ends; invalid UTF-8 is never trimmed.
std::string_view trim_white_space(std::string_view utf8);
// The text of a PDF entry as it is shown: NUL characters removed from both
// ends, then white space.
std::string_view trim_nuls_and_white_space(std::string_view utf8);
// The text without the characters for which `drop` holds at both ends;
// invalid UTF-8 is never trimmed.
std::string_view trim_if(std::string_view utf8, bool (*drop)(char32_t));
// Whether some character of the text has the White_Space property.
bool has_white_space(std::string_view utf8);
// The pieces of the text between runs of White_Space characters, empty
// pieces left out.
std::vector<std::string_view> split_white_space(std::string_view utf8);
// The pieces of the text between runs of characters for which `separates`
// holds, empty pieces left out.
std::vector<std::string_view> split_if(std::string_view utf8, bool (*separates)(char32_t));

}  // namespace tavrel::platform
