// Dates between the data's ISO form (year-month-day) and the display
// patterns of date fields (mm/dd/yyyy and the like).
#include <fmt/format.h>

#include <array>

#include "numbers.h"
#include "platform/text.h"
#include "xfa/data.h"

namespace tavrel::xfa::data {

using platform::trim_white_space;

namespace {

bool is_date_letter(char c) { return c == 'y' || c == 'm' || c == 'd'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the character at the start of `s`: a whole UTF-8 sequence
// when it is one, else one byte.
std::size_t character_length(std::string_view s) {
  std::size_t i = 0;
  bool ok = true;
  platform::next_code_point(s, i, ok);
  return ok ? i : 1;
}

// Empty when read_unsigned refuses the text or the number needs more than 32 bits, so the cast
// below can't cut it short.
std::optional<std::uint32_t> read_u32(std::string_view text) {
  const auto v = read_unsigned(text);
  if (!v || *v > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

bool is_leap(std::uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, as it indexes the table unchecked. February 2024 has 29 days; February
// 1900 has 28, since 1900 divides by 100 but not by 400.
std::uint32_t days_in_month(std::uint32_t year, std::uint32_t month) {
  static constexpr std::array<std::uint32_t, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

}  // namespace

// Splits a pattern into lower-cased runs of one date letter and single characters of anything
// else: "MM/dd/yyyy" gives "mm", "/", "dd", "/", "yyyy". Date letters inside words count too, so
// "Ende" has a "d" token.
std::vector<std::string> date_tokens(std::string_view pattern) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char letter = platform::ascii_lower(pattern[i]);
    if (is_date_letter(letter)) {
      std::size_t end = i + 1;
      while (end < pattern.size() && platform::ascii_lower(pattern[end]) == letter) ++end;
      tokens.emplace_back(end - i, letter);
      i = end;
    } else {
      const std::size_t length = character_length(pattern.substr(i));
      tokens.emplace_back(pattern.substr(i, length));
      i += length;
    }
  }
  return tokens;
}

// Gives the value back untouched when it lacks two hyphens or one of the three parts is no number,
// so other text still shows. "2024-03-05" with "m/d/yy" becomes "3/5/24".
std::string iso_to_pattern(std::string_view value, std::string_view pattern) {
  const std::string_view trimmed = trim_white_space(value);
  const std::size_t first = trimmed.find('-');
  // Without a first hyphen, `first + 1` would wrap to 0 and search from the start again.
  const std::size_t second = first == std::string_view::npos ? first : trimmed.find('-', first + 1);
  if (second == std::string_view::npos) return std::string(value);
  const auto year = read_u32(trimmed.substr(0, first));
  const auto month = read_u32(trimmed.substr(first + 1, second - first - 1));
  const auto day = read_u32(trimmed.substr(second + 1));
  if (!year || !month || !day) return std::string(value);
  std::string out;
  for (const std::string& token : date_tokens(pattern)) {
    if (token == "yyyy") {
      out += fmt::format("{:04}", *year);
    } else if (token == "yy") {
      out += fmt::format("{:02}", *year % 100);
    } else if (token == "mm" || token == "dd") {
      out += fmt::format("{:02}", token == "mm" ? *month : *day);
    } else if (token == "m" || token == "d") {
      out += fmt::format("{}", token == "m" ? *month : *day);
    } else {
      // Separators and runs of other lengths, such as "mmm", are copied as they stand.
      out += token;
    }
  }
  return out;
}

// The reverse of iso_to_pattern, but strict: the pattern must supply year, month and day, and the
// text must match it to the end. "3/5/24" with "m/d/yy" gives "2024-03-05".
std::optional<std::string> pattern_to_iso(std::string_view value, std::string_view pattern) {
  const std::string_view text = trim_white_space(value);
  const std::vector<std::string> tokens = date_tokens(pattern);
  if (tokens.empty()) return std::nullopt;
  std::optional<std::uint32_t> year;
  std::optional<std::uint32_t> month;
  std::optional<std::uint32_t> day;
  std::size_t at = 0;
  for (const std::string& token : tokens) {
    const bool is_field =
        token == "d" || token == "m" || token == "dd" || token == "mm" || token == "yy" || token == "yyyy";
    if (!is_field) {
      // `at` grows only by what was matched, so it never passes the end of `text` and substr can't
      // throw.
      if (text.substr(at, token.size()) != token) return std::nullopt;
      at += token.size();
      continue;
    }
    std::size_t length = 0;
    // A single letter takes one or two digits. A longer token takes up to its own width, so "dd"
    // accepts a lone "5" at the end of the text but refuses "5/".
    if (token.size() == 1) {
      while (length < 2 && at + length < text.size() && is_digit(text[at + length])) ++length;
    } else {
      length = std::min(token.size(), text.size() - at);
      for (std::size_t i = 0; i < length; ++i)
        if (!is_digit(text[at + i])) return std::nullopt;
    }
    // A four-digit year must have all four: "24" is not the year 24.
    if (length == 0 || (token == "yyyy" && length != 4)) return std::nullopt;
    const auto n = read_u32(text.substr(at, length));
    if (!n) return std::nullopt;
    at += length;
    if (token[0] == 'd') {
      day = n;
    } else if (token[0] == 'm') {
      month = n;
    } else if (token == "yy") {
      // The century turns at 50: 49 is 2049 and 50 is 1950.
      year = *n < 50 ? 2000 + *n : 1900 + *n;
    } else {
      year = n;
    }
  }
  if (at != text.size() || !year || !month || !day) return std::nullopt;
  // The month is tested first because days_in_month needs it in range.
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) return std::nullopt;
  return fmt::format("{:04}-{:02}-{:02}", *year, *month, *day);
}

}  // namespace tavrel::xfa::data
