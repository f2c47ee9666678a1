/*
 * Recognises phone numbers, email addresses, card numbers, social security numbers and dates in a
 * text of code points, and reads a user's word list. The recognisers share one contract: given the
 * whole text and a position, they return the length of a match that starts exactly there, or 0.
 * They need the whole text because they also look at the character before the position, so as not
 * to match the tail of a longer word or number. The function find moves one of them along the text
 * and collects matches that do not overlap. Dates are built from month names, which are compared
 * in folded form so that case does not matter.
 */
#include "redact/patterns.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "platform/text.h"

namespace tavrel::redact::patterns {
namespace {

// Number of characters that phone looks at, counted after a leading plus.
constexpr std::size_t kPhoneWindow = 28;
// Enough for the longest accepted number, 19 digits, with four separators between its groups.
constexpr std::size_t kCardWindow = 23;
// Nine digits and two separators.
constexpr std::size_t kSsnLength = 11;
constexpr std::size_t kMaxEntryChars = 256;
constexpr std::size_t kMaxEntries = 1000;

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_ascii_letter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }
// The lower bound spares the table lookup for characters that cannot be letters: U+00AA is the
// first letter beyond ASCII. The bound U+00B2 in is_number serves the same end.
bool is_letter(char32_t c) { return is_ascii_letter(c) || (c >= 0xAA && platform::is_alphabetic(c)); }
bool is_number(char32_t c) { return is_digit(c) || (c >= 0xB2 && platform::is_numeric(c)); }

// The character before `at`, or none at the start.
std::optional<char32_t> before(Text text, std::size_t at) {
  if (at == 0) return std::nullopt;
  return text[at - 1];
}

bool digit_at(Text text, std::size_t i) { return i < text.size() && is_digit(text[i]); }

bool group_separator(char32_t c) { return c == U' ' || c == U'-' || c == U'.'; }

// A separator at `i` between two groups of digits: the text there runs on as
// one longer run of digit groups (a card or account number).
bool joins_groups(Text text, std::size_t i) {
  return i > 0 && i + 1 < text.size() && group_separator(text[i]) && is_digit(text[i - 1]) && is_digit(text[i + 1]);
}

// How many digits follow from `i`, counting at most `limit`.
std::size_t digits_from(Text text, std::size_t i, std::size_t limit) {
  // The limit lets a caller tell "exactly n" from "more than n" without reading a long run to its
  // end: year_at asks for up to 5 digits and accepts only an answer of 4.
  std::size_t n = 0;
  while (n < limit && digit_at(text, i + n)) ++n;
  return n;
}

std::size_t spaces_from(Text text, std::size_t i) {
  std::size_t n = 0;
  while (i + n < text.size() && text[i + n] == U' ') ++n;
  return n;
}

// One character as month names and words are compared.
char32_t fold(char32_t c) {
  // The dotted and dotless forms of i all become a plain i, so "MAYIS" and the table's "mayıs"
  // both fold to "mayis" and match. Plain lowercasing would keep them apart.
  if (c == U'I' || c == 0x130 || c == 0x131) return U'i';
  if (c >= U'A' && c <= U'Z') return c - U'A' + U'a';
  if (c < 0xC0) return c;
  std::string lower;
  platform::append_lower(lower, c);
  if (lower.empty()) return c;
  std::size_t i = 0;
  bool ok = true;
  // Lowercasing can yield several code points; only the first is kept. One character in therefore
  // means one character out, which folded_word_at relies on when it compares position by position.
  return platform::next_code_point(lower, i, ok);
}

std::u32string folded(std::u32string_view word) {
  std::u32string out;
  for (const char32_t c : word) out += fold(c);
  return out;
}

// Folded names grouped by their first character, each group in table order.
struct NameGroups {
  // heads[i] is the first character shared by the names in groups[i]; the two grow together in the
  // constructor.
  std::u32string heads;
  std::vector<std::vector<std::u32string>> groups;

  explicit NameGroups(std::initializer_list<std::u32string_view> names) {
    for (const std::u32string_view name : names) {
      std::u32string f = folded(name);
      // front() needs a name that is not empty. A name listed twice, such as "april", is stored
      // twice, which does not change a lookup's result.
      std::size_t at = heads.find(f.front());
      if (at == std::u32string::npos) {
        at = heads.size();
        heads += f.front();
        groups.emplace_back();
      }
      groups[at].push_back(std::move(f));
    }
  }
  // The names that begin with the folded character.
  const std::vector<std::u32string>* starting(char32_t head) const {
    const std::size_t at = heads.find(head);
    return at == std::u32string::npos ? nullptr : &groups[at];
  }
};

// The month names of the five languages.
const NameGroups& full_months() {
  // clang-format off
  static const NameGroups names{
      U"january", U"ocak", U"januar", U"janvier", U"gennaio",
      U"february", U"şubat", U"februar", U"février", U"febbraio",
      U"march", U"mart", U"märz", U"mars", U"marzo",
      U"april", U"nisan", U"april", U"avril", U"aprile",
      U"may", U"mayıs", U"mai", U"mai", U"maggio",
      U"june", U"haziran", U"juni", U"juin", U"giugno",
      U"july", U"temmuz", U"juli", U"juillet", U"luglio",
      U"august", U"ağustos", U"august", U"août", U"agosto",
      U"september", U"eylül", U"september", U"septembre", U"settembre",
      U"october", U"ekim", U"oktober", U"octobre", U"ottobre",
      U"november", U"kasım", U"november", U"novembre", U"novembre",
      U"december", U"aralık", U"dezember", U"décembre", U"dicembre",
  };
  // clang-format on
  return names;
}

// The abbreviations, in the order they are tried.
const NameGroups& abbreviations() {
  static const NameGroups names{U"jan", U"feb", U"mar", U"apr", U"may", U"jun", U"jul", U"aug",
                                U"sep", U"oct", U"nov", U"dec", U"oca", U"şub", U"mar", U"nis",
                                U"may", U"haz", U"tem", U"ağu", U"eyl", U"eki", U"kas", U"ara"};
  return names;
}

// word_at for a word already folded.
std::size_t folded_word_at(Text text, std::size_t at, Text word) {
  // The test of at comes before the subtraction, which would otherwise wrap around for a position
  // past the end.
  if (word.empty() || at > text.size() || text.size() - at < word.size()) return 0;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (fold(text[at + i]) != word[i]) return 0;
  const std::size_t end = at + word.size();
  // The word must end here: "mart" is not found in "marty", though it is in "mart5". The character
  // before the word is not looked at; month does that itself.
  if (end < text.size() && is_letter(text[end])) return 0;
  return word.size();
}

// A year of exactly four digits at `i`, followed by a non-digit or the end.
bool year_at(Text text, std::size_t i) { return digits_from(text, i, 5) == 4; }

// The numeric form: three groups of digits with the same separator.
std::size_t numeric_date(Text text, std::size_t at, std::size_t first) {
  // Takes a first group of 1, 2 or 4 digits, which date has already counted. "2024-1-31" passes
  // with groups of 4, 1 and 2 digits and gives length 9. Only the shape is tested, not whether day
  // and month exist.
  std::size_t i = at + first;
  if (i >= text.size()) return 0;
  const char32_t separator = text[i];
  if (separator != U'-' && separator != U'.' && separator != U'/') return 0;
  const std::size_t second = digits_from(text, i + 1, 3);
  if (second < 1 || second > 2) return 0;
  i += 1 + second;
  if (i >= text.size() || text[i] != separator) return 0;
  const std::size_t third = digits_from(text, i + 1, 5);
  // After a four-digit start the last group is a day or month of one or two digits; otherwise it
  // is a year of two to four. Counting up to 5 digits above makes a longer run fail instead of
  // being cut.
  const bool fits = first == 4 ? third >= 1 && third <= 2 : third >= 2 && third <= 4;
  if (!fits) return 0;
  return i + 1 + third - at;
}

// Day first: "5. Januar 2024", "31 December 2024".
std::size_t day_first_date(Text text, std::size_t at, std::size_t first) {
  // At least one space must stand between day and month. In "5. Januar 2024" the index goes 1, 2
  // after the point, 3 after the space, 9 after the name, 10 after the space, and the length is
  // 14.
  std::size_t i = at + first;
  if (i < text.size() && text[i] == U'.') ++i;
  const std::size_t gap = spaces_from(text, i);
  if (gap == 0) return 0;
  i += gap;
  const std::size_t name = month(text, i);
  if (name == 0) return 0;
  i += name;
  i += spaces_from(text, i);
  if (!year_at(text, i)) return 0;
  return i + 4 - at;
}

// Month first: "Jan. 5, 2024".
std::size_t month_first_date(Text text, std::size_t at) {
  const std::size_t name = month(text, at);
  if (name == 0) return 0;
  std::size_t i = at + name;
  i += spaces_from(text, i);
  // Counting up to three digits turns away "January 2024": the year's digits give 3, which is no
  // day. "Jan. 5, 2024" gives length 12.
  const std::size_t day = digits_from(text, i, 3);
  if (day < 1 || day > 2) return 0;
  i += day;
  if (i < text.size() && text[i] == U',') ++i;
  i += spaces_from(text, i);
  if (!year_at(text, i)) return 0;
  return i + 4 - at;
}

// The Luhn check: from the right, each second digit is doubled and 9 taken off a result above 9,
// and the sum must divide by 10. For "18" that is 8 + 2 = 10, which passes. The string must hold
// ASCII digits only.
bool luhn(const std::u32string& digits) {
  unsigned sum = 0;
  bool twice = false;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    unsigned d = static_cast<unsigned>(*it - U'0');
    if (twice) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
    twice = !twice;
  }
  return sum % 10 == 0;
}

// Blocks, bounds included, whose characters address_char refuses. Such text may run right up to an
// address without a space; without this test its characters would be taken into the address.
bool in_unspaced_script(char32_t c) {
  static constexpr std::array<std::pair<char32_t, char32_t>, 10> kBlocks{{
      {0x0E00, 0x0EFF},
      {0x1000, 0x109F},
      {0x1100, 0x11FF},
      {0x1780, 0x17FF},
      {0x2E80, 0x9FFF},
      {0xA960, 0xA97F},
      {0xAC00, 0xD7FF},
      {0xF900, 0xFAFF},
      {0xFF00, 0xFFEF},
      {0x20000, 0x3FFFF},
  }};
  return std::any_of(kBlocks.begin(), kBlocks.end(), [c](const auto& b) { return c >= b.first && c <= b.second; });
}

bool local_part_char(char32_t c) {
  return address_char(c) || c == U'.' || c == U'_' || c == U'%' || c == U'+' || c == U'-';
}

}  // namespace

std::string_view Pattern::id() const {
  // Indexed by the enumerator's value, so the order must be that of Pattern::Value. The table
  // kFinders in find depends on the same order.
  static constexpr std::string_view kIds[] = {"phone", "email", "credit-card", "ssn", "date"};
  return kIds[value_];
}

std::optional<Pattern> Pattern::from_id(std::string_view id) {
  for (const Value v : {Phone, Email, CreditCard, Ssn, Date})
    if (Pattern(v).id() == id) return Pattern(v);
  return std::nullopt;
}

std::vector<Match> find(Pattern pattern, Text text) {
  using Finder = std::size_t (*)(Text, std::size_t);
  static constexpr Finder kFinders[] = {phone, email, credit_card, ssn, date};
  const Finder finder = kFinders[static_cast<Pattern::Value>(pattern)];
  std::vector<Match> out;
  std::size_t at = 0;
  // Matches come out in ascending order as half-open ranges. After a match the search goes on at
  // its end, so no two overlap; after a miss it moves one character.
  while (at < text.size()) {
    const std::size_t length = finder(text, at);
    if (length > 0) {
      out.push_back({at, at + length});
      at += length;
    } else {
      ++at;
    }
  }
  return out;
}

std::size_t phone(Text text, std::size_t at) {
  if (at >= text.size()) return 0;
  const char32_t first = text[at];
  const bool opens = first == U'+' || first == U'(';
  // A plus or an opening bracket counts as a start only when a digit follows it directly.
  if (!is_digit(first) && !(opens && digit_at(text, at + 1))) return 0;
  if (const auto prev = before(text, at); prev && (is_letter(*prev) || is_number(*prev) || *prev == U'+')) return 0;
  // Refuses to start at a later group of a longer run of digit groups, which would report part of
  // an account number as a phone number.
  if (at > 0 && joins_groups(text, at - 1)) return 0;

  const bool plus = first == U'+';
  const std::size_t start = plus ? at + 1 : at;
  const std::size_t limit = std::min(text.size(), start + kPhoneWindow);
  std::size_t end = start;  // just after the last digit
  // Brackets and single separators are passed over without moving end, so a closing bracket or a
  // full stop after the last digit stays outside the match.
  for (std::size_t i = start; i < limit; ++i) {
    const char32_t c = text[i];
    if (is_digit(c)) {
      end = i + 1;
    } else if (c == U'(' || c == U')') {
    } else if (group_separator(c) && i + 1 < text.size() && (is_digit(text[i + 1]) || text[i + 1] == U'(')) {
    } else {
      break;
    }
  }
  if (end == start) return 0;
  std::size_t digits = 0, first_group = 0;
  bool separated = false, in_first_group = false, first_group_done = false;
  char32_t first_digit = 0;
  for (std::size_t i = start; i < end; ++i) {
    if (is_digit(text[i])) {
      if (digits == 0) {
        first_digit = text[i];
        in_first_group = true;
      }
      ++digits;
      if (in_first_group && !first_group_done) ++first_group;
    } else {
      separated = true;
      if (in_first_group) first_group_done = true;
    }
  }
  // A bare run of digits is not taken for a phone number. Nor is a run that goes on past end, be
  // it cut by the window or followed by another group.
  if (!separated || digit_at(text, end) || joins_groups(text, end)) return 0;
  if (plus) return digits >= 8 && digits <= 15 ? end - at : 0;
  const bool ten_or_eleven = digits == 10 || digits == 11;
  // A number with a leading zero may have 7 to 15 digits, provided its first group has two or
  // more: "030 123456" passes. Dates share that shape, so "01.02.2024", with its 8 digits, is
  // given up to date; with 10 or 11 digits the date test is not made.
  if (first_digit == U'0' && digits >= 7 && digits <= 15 && first_group >= 2) {
    if (!ten_or_eleven && date(text, at) > 0) return 0;
    return end - at;
  }
  return ten_or_eleven ? end - at : 0;
}

std::size_t email(Text text, std::size_t at) {
  if (at >= text.size() || !address_char(text[at])) return 0;
  // Starting only where the run of local-part characters begins keeps find from reporting the tail
  // of an address.
  if (const auto prev = before(text, at); prev && local_part_char(*prev)) return 0;
  std::size_t i = at;
  while (i < text.size() && local_part_char(text[i])) ++i;
  if (i >= text.size() || text[i] != U'@') return 0;
  const std::size_t domain = i + 1;
  std::size_t j = domain;
  std::size_t last_dot = std::u32string_view::npos;
  while (j < text.size()) {
    const char32_t c = text[j];
    if (address_char(c) || c == U'-') {
      ++j;
    } else if (c == U'.' && j + 1 < text.size() && address_char(text[j + 1])) {
      last_dot = j;
      ++j;
    } else {
      break;
    }
  }
  if (last_dot == std::u32string_view::npos) return 0;
  const std::size_t label = last_dot + 1;
  if (j - label < 2) return 0;
  for (std::size_t k = label; k < j; ++k)
    if (!is_letter(text[k])) return 0;
  return j - at;
}

std::size_t credit_card(Text text, std::size_t at) {
  if (!digit_at(text, at)) return 0;
  if (const auto prev = before(text, at); prev && is_digit(*prev)) return 0;
  const std::size_t limit = std::min(text.size(), at + kCardWindow);
  std::u32string digits;
  std::size_t end = at;
  for (std::size_t i = at; i < limit; ++i) {
    const char32_t c = text[i];
    if (is_digit(c)) {
      digits += c;
      // One space or hyphen may stand between two digits; two in a row end the number.
      end = i + 1;
    } else if ((c == U' ' || c == U'-') && digit_at(text, i + 1)) {
    } else {
      break;
    }
  }
  // A digit directly after end means that the window cut a longer run, which is not a card number.
  if (digits.size() < 13 || digits.size() > 19 || digit_at(text, end)) return 0;
  return luhn(digits) ? end - at : 0;
}

std::size_t ssn(Text text, std::size_t at) {
  if (at + kSsnLength > text.size()) return 0;
  if (const auto prev = before(text, at); prev && is_digit(*prev)) return 0;
  const Text s = text.substr(at, kSsnLength);
  const auto separator = [](char32_t c) { return c == U'-' || c == U' '; };
  // Positions 3 and 6 hold the separators. They are tested apart from each other, so one may be a
  // hyphen and the other a space.
  for (const std::size_t i : {0, 1, 2, 4, 5, 7, 8, 9, 10})
    if (!is_digit(s[i])) return 0;
  if (!separator(s[3]) || !separator(s[6])) return 0;
  if (digit_at(text, at + kSsnLength)) return 0;
  const Text area = s.substr(0, 3);
  // No number is issued with area 000, 666 or 900 to 999.
  if (area == U"000" || area == U"666" || area[0] == U'9') return 0;
  return kSsnLength;
}

std::size_t date(Text text, std::size_t at) {
  if (at >= text.size()) return 0;
  if (const auto prev = before(text, at); prev && (is_letter(*prev) || is_number(*prev))) return 0;
  if (!is_digit(text[at])) return month_first_date(text, at);
  const std::size_t first = digits_from(text, at, 5);
  if (first >= 5) return 0;
  // The numeric form is tried first. A first group of three digits fits neither form, and one of
  // four fits only the numeric one.
  if (first != 3)
    if (const std::size_t numeric = numeric_date(text, at, first)) return numeric;
  if (first > 2) return 0;
  return day_first_date(text, at, first);
}

std::size_t month(Text text, std::size_t at) {
  if (at >= text.size()) return 0;
  if (const auto prev = before(text, at); prev && (is_letter(*prev) || is_number(*prev))) return 0;
  const char32_t head = fold(text[at]);
  std::size_t longest = 0;
  // Full names go first and the longest wins; an abbreviation is tried only when none fits. The
  // point after an abbreviation counts towards its length, so "jan." gives 4, while "may.", a full
  // name, gives 3.
  if (const auto* names = full_months().starting(head))
    for (const std::u32string& name : *names) longest = std::max(longest, folded_word_at(text, at, name));
  if (longest > 0) return longest;
  if (const auto* names = abbreviations().starting(head)) {
    for (const std::u32string& name : *names) {
      if (const std::size_t length = folded_word_at(text, at, name)) {
        const std::size_t end = at + length;
        return end < text.size() && text[end] == U'.' ? length + 1 : length;
      }
    }
  }
  return 0;
}

std::size_t word_at(Text text, std::size_t at, Text word) { return folded_word_at(text, at, folded(word)); }

bool address_char(char32_t c) {
  if (c < 0x80) return is_ascii_letter(c) || is_digit(c);
  return (is_letter(c) || is_number(c)) && !in_unspaced_script(c);
}

std::vector<std::string> word_list(std::string_view text) {
  const std::string utf8 = platform::utf8_lossy(text);
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  std::size_t start = 0;
  // The test uses <= so that the text after the last line break is handled too; when that is
  // empty, the entry is dropped below and the loop ends.
  while (start <= utf8.size() && out.size() < kMaxEntries) {
    std::size_t end = utf8.find('\n', start);
    if (end == std::string::npos) end = utf8.size();
    std::string_view line = platform::trim_white_space(std::string_view(utf8).substr(start, end - start));
    // At most the first 256 characters.
    std::size_t cut = 0, chars = 0;
    bool ok = true;
    // Cutting by code points never splits a UTF-8 sequence. The duplicate test comes after the
    // cut, so two lines that agree in their first 256 characters give one entry; case is kept and
    // does matter.
    while (cut < line.size() && chars < kMaxEntryChars) {
      platform::next_code_point(line, cut, ok);
      ++chars;
    }
    line = line.substr(0, cut);
    if (!line.empty() && seen.emplace(line).second) out.emplace_back(line);
    start = end + 1;
  }
  return out;
}

}  // namespace tavrel::redact::patterns
