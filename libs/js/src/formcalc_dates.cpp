// The conversions of FormCalc's built-in functions: dates by picture, day
// numbers, English number words, time texts and name lists.
#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>

#include "js/formcalc.h"
#include "platform/text.h"

namespace tavrel::js::formcalc {

namespace {

// Indexed by month minus one. The first three letters of each name serve as its short form, so
// they must stay distinct across the table.
constexpr std::array<std::string_view, 12> kMonths = {"January",   "February", "March",    "April",
                                                      "May",       "June",     "July",     "August",
                                                      "September", "October",  "November", "December"};
constexpr std::array<std::string_view, 20> kUnits = {
    "Zero", "One",    "Two",    "Three",    "Four",     "Five",    "Six",     "Seven",     "Eight",    "Nine",
    "Ten",  "Eleven", "Twelve", "Thirteen", "Fourteen", "Fifteen", "Sixteen", "Seventeen", "Eighteen", "Nineteen"};
// The first two entries stay empty because numbers below 20 take their word from kUnits.
constexpr std::array<std::string_view, 10> kTens = {"",      "",      "Twenty",  "Thirty", "Forty",
                                                    "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};

// Years of a picture date: beyond these the text is no date.
constexpr std::int64_t kMaxYear = 200'000;

// Folds a picture letter to upper case and gives 0 for anything else, which both date functions
// treat as literal text. Runs are compared on the folded letter, so "Mm" is one run of two.
constexpr char32_t field_letter(char32_t c) {
  if (c == U'd' || c == U'm' || c == U'y') return c - 32;
  return c == U'D' || c == U'M' || c == U'Y' ? c : 0;
}

constexpr char32_t ascii_lower32(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }

// Whether `text` from `at` starts with `word`, ignoring ASCII case.
bool starts_with_word(const std::u32string& text, std::size_t at, std::string_view word) {
  // `at` must not exceed the text's size, or the unsigned subtraction would wrap. parse_date only
  // moves it past characters it has matched.
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (ascii_lower32(text[at + i]) != static_cast<char32_t>(platform::ascii_lower(word[i]))) return false;
  return true;
}

// C++ division truncates toward zero; this rounds down, so year -1 falls in the 400-year cycle -1
// (as its year 399) instead of cycle 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

// Walks the picture and consumes the text in step with it. The walk ends with the picture, so text
// left over after that is not looked at.
std::optional<CivilDate> parse_date(std::string_view text, std::string_view picture) {
  if (picture.empty()) return std::nullopt;
  // Both sides become code points so that a non-ASCII literal in the picture is compared as one
  // character.
  const std::u32string t = platform::decode_utf8_lossy(platform::trim_white_space(text));
  const std::u32string p = platform::decode_utf8_lossy(picture);
  std::optional<std::int64_t> year;
  std::optional<std::int64_t> month;
  std::optional<std::int64_t> day;
  std::size_t at = 0;
  for (std::size_t i = 0; i < p.size();) {
    const char32_t letter = field_letter(p[i]);
    if (letter == 0) {
      if (at >= t.size() || t[at] != p[i]) return std::nullopt;
      ++at;
      ++i;
      continue;
    }
    std::size_t run = 0;
    while (i < p.size() && field_letter(p[i]) == letter) ++i, ++run;
    // Either form of the name is accepted whatever the run's length. The full name is tried first:
    // matching "Mar" in "March" would leave "ch" for the next part of the picture.
    if (letter == U'M' && run >= 3) {
      bool matched = false;
      for (std::size_t m = 0; m < kMonths.size() && !matched; ++m) {
        if (starts_with_word(t, at, kMonths[m])) {
          at += kMonths[m].size();
          matched = true;
        } else if (starts_with_word(t, at, kMonths[m].substr(0, 3))) {
          at += 3;
          matched = true;
        }
        if (matched) month = static_cast<std::int64_t>(m + 1);
      }
      if (!matched) return std::nullopt;
      continue;
    }
    // A single letter may take two digits, so "m/d/yyyy" reads "12/5/2024". Longer runs take at
    // most their own length, which lets "mmddyy" split "010524" without separators.
    const std::size_t most = run == 1 ? 2 : run;
    std::int64_t value = 0;
    std::size_t digits = 0;
    while (digits < most && at < t.size() && t[at] >= U'0' && t[at] <= U'9') {
      // Past any valid field: the range test below refuses it.
      if (value < 10 * kMaxYear) value = value * 10 + static_cast<std::int64_t>(t[at] - U'0');
      ++at;
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (letter == U'D') day = value;
    if (letter == U'M') month = value;
    // The picture's run decides, not the digits found: under "yy" 49 becomes 2049 and 50 becomes
    // 1950, while "yyyy" takes "24" as the year 24.
    if (letter == U'Y') year = run <= 2 ? (value < 50 ? 2000 + value : 1900 + value) : value;
  }
  // Only the year is required; "2024" read by "yyyy" gives 1 January 2024.
  if (!year) return std::nullopt;
  const std::int64_t m = month.value_or(1);
  const std::int64_t d = day.value_or(1);
  if (*year < -kMaxYear || *year > kMaxYear || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  return CivilDate{*year, static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(d)};
}

std::string format_date(std::int64_t year, std::uint32_t month, std::uint32_t day, std::string_view picture) {
  // A month outside 1 to 12 borrows January's name to keep the index in range; the numeric forms
  // still print the month as given.
  const std::string_view name = kMonths[(month >= 1 && month <= 12 ? month : 1) - 1];
  std::string out;
  for (std::size_t i = 0; i < picture.size();) {
    const char32_t letter = field_letter(static_cast<unsigned char>(picture[i]));
    if (letter == 0) {
      out += picture[i++];
      continue;
    }
    std::size_t run = 0;
    while (i < picture.size() && field_letter(static_cast<unsigned char>(picture[i])) == letter) ++i, ++run;
    if (letter == U'D') {
      out += run == 1 ? fmt::format("{}", day) : fmt::format("{:02}", day);
    } else if (letter == U'M') {
      if (run == 1) out += fmt::format("{}", month);
      if (run == 2) out += fmt::format("{:02}", month);
      if (run == 3) out += name.substr(0, 3);
      if (run >= 4) out += name;
    } else if (run <= 2) {
      // The remainder of a negative year is negative, so it is shifted into 0 to 99: year -1
      // prints as 99.
      const std::int64_t two = ((year % 100) + 100) % 100;
      out += fmt::format("{:02}", two);
    } else {
      out += fmt::format("{:04}", year);
    }
  }
  return out;
}

// Day 1 is 1 January 1900 and day 0 is 31 December 1899. days_from_civil is the inverse and must
// keep the same origin. The 128-bit sum cannot overflow, even for the largest `days`.
CivilDate civil_from_days(std::int64_t days) {
  // Counted from 1 March of year 0, so that leap days end a year.
  const __int128 z = static_cast<__int128>(days) + 693'900;
  // A 400-year cycle has 146,097 days. The shift for negative z makes the division round down,
  // which keeps doe within 0 to 146,096.
  const __int128 era = (z >= 0 ? z : z - 146'096) / 146'097;
  const auto doe = static_cast<std::int64_t>(z - era * 146'097);
  // Takes out the leap days before dividing by 365. The last term matters on the cycle's final
  // day: doe 146,096 would otherwise give year 400 instead of 399.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, and each five from there span 153 days. Day 1 has doy 306, so mp
  // is 10: January, which belongs to the next calendar year, hence the added 1 below.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto d = static_cast<std::uint32_t>(doy - (153 * mp + 2) / 5 + 1);
  const auto m = static_cast<std::uint32_t>(mp < 10 ? mp + 3 : mp - 9);
  const auto y = static_cast<std::int64_t>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  return CivilDate{y, m, d};
}

std::int64_t days_from_civil(const CivilDate& date) {
  const std::int64_t y = date.month <= 2 ? date.year - 1 : date.year;
  const std::int64_t era = floor_div(y, 400);
  const std::int64_t yoe = y - 400 * era;
  const std::int64_t mp = (static_cast<std::int64_t>(date.month) + 9) % 12;
  // (153 * mp + 2) / 5 is the number of days before the month, such as 31 for April. The constant
  // is one more than in civil_from_days because date.day starts at 1.
  return era * 146'097 + 365 * yoe + yoe / 4 - yoe / 100 + (153 * mp + 2) / 5 + date.day - 693'901;
}

std::string words_below_1000(std::uint64_t n) {
  std::string out;
  const auto part = [&out](std::string_view words) {
    if (!out.empty()) out += ' ';
    out += words;
  };
  // The cap at 19 keeps the index inside kUnits should n be 2000 or more.
  if (n >= 100) part(fmt::format("{} Hundred", kUnits[std::min<std::uint64_t>(n / 100, 19)]));
  const std::uint64_t r = n % 100;
  if (r >= 20) {
    if (r % 10 != 0)
      part(fmt::format("{}-{}", kTens[r / 10], kUnits[r % 10]));
    else
      part(kTens[r / 10]);
  } else if (r >= 1 || n == 0) {
    // "Zero" appears only when n itself is 0, so 100 gives "One Hundred" alone.
    part(kUnits[r]);
  }
  return out;
}

// Gives an empty string for NaN, infinities, negative amounts and anything from 10^12 up.
std::string word_num(double x, bool cents) {
  if (std::isnan(x) || std::isinf(x) || x < 0) return {};
  // Rounded before the range test: an amount that rounds up to 10^12 has no
  // words either.
  const double total = std::round(x * 100);
  // With cents, the whole part comes from the rounded total so that a carry reaches it: 12.999
  // becomes "Thirteen Dollars And 00 Cents". Without cents the fraction is dropped, and 12.99
  // gives "Twelve".
  const double whole_amount = cents ? std::floor(total / 100) : std::trunc(x);
  if (whole_amount >= 1e12) return {};
  const auto whole = static_cast<std::uint64_t>(whole_amount);
  std::string out;
  const auto part = [&out](const std::string& words) {
    if (!out.empty()) out += ' ';
    out += words;
  };
  std::uint64_t rest = whole;
  static constexpr std::pair<std::uint64_t, std::string_view> kScales[] = {
      {1'000'000'000, "Billion"}, {1'000'000, "Million"}, {1'000, "Thousand"}};
  // The limit of 10^12 keeps each quotient below 1000, as words_below_1000 expects.
  for (const auto& [scale, word] : kScales) {
    if (rest >= scale) {
      part(fmt::format("{} {}", words_below_1000(rest / scale), word));
      rest %= scale;
    }
  }
  // An amount of 0 still needs its word, while 1000 stops at "One Thousand".
  if (rest != 0 || out.empty()) part(words_below_1000(rest));
  if (cents) {
    const auto c = static_cast<std::uint64_t>(total) % 100;
    out += fmt::format(" {} And {:02} {}", whole == 1 ? "Dollar" : "Dollars", c, c == 1 ? "Cent" : "Cents");
  }
  return out;
}

// Pieces that are not whole numbers are left out rather than counted as 0, so "1::30" gives two
// values, 1 and 30.
std::vector<std::uint64_t> time_parts(std::string_view text) {
  constexpr std::uint64_t kCap = 1'000'000;
  std::vector<std::uint64_t> out;
  for (;;) {
    const std::size_t colon = text.find(':');
    std::string_view piece = platform::trim_white_space(text.substr(0, colon));
    if (piece.starts_with('+')) piece.remove_prefix(1);
    std::uint64_t n = 0;
    const auto r = std::from_chars(piece.data(), piece.data() + piece.size(), n);
    // The whole piece must be digits, so "12pm" is dropped, as is a number too large for 64 bits.
    // Other large values are lowered to kCap.
    if (!piece.empty() && r.ec == std::errc() && r.ptr == piece.data() + piece.size()) out.push_back(std::min(n, kCap));
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
  }
  return out;
}

// Order and duplicates are kept and blank entries dropped: "a, ,b," gives "a" and "b". The strings
// are copies, so the result does not depend on `text` staying alive.
std::vector<std::string> name_list(std::string_view text) {
  std::vector<std::string> out;
  for (;;) {
    const std::size_t comma = text.find(',');
    const std::string_view piece = platform::trim_white_space(text.substr(0, comma));
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

}  // namespace tavrel::js::formcalc
