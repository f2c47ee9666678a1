// Dates and times read leniently against a format text such as "mm/dd/yyyy"
// and written in one.
#include <array>
#include <charconv>
#include <limits>
#include <vector>

#include "forms/af_format.h"
#include "platform/text.h"

namespace tavrel::forms::af {
namespace {

// Reads a typed date or time into a Moment and writes a Moment out under a format text. Reading
// doesn't match the separators: the format only gives the order of the parts, and the numbers
// found in the value fill them in turn, while a month name may stand anywhere. Parts are
// range-checked only after all are filled, because the length of a month depends on the year.
// Writing walks the format by runs of one letter, whose length chooses between short, padded and
// named forms.
constexpr std::array<std::string_view, 12> kMonths = {"January",   "February", "March",    "April",
                                                      "May",       "June",     "July",     "August",
                                                      "September", "October",  "November", "December"};
constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};

enum class Slot { Hour, Minute, Second, Day, Month, Year };

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

// The text with every occurrence of `what` deleted, from left to right.
std::string without(std::string_view s, std::string_view what) {
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t found = s.find(what, at);
    // When nothing more is found, the length passed is larger than the rest, and substr cuts it to
    // the end of the text.
    out.append(s.substr(at, found - at));
    if (found == std::string_view::npos) return out;
    at = found + what.size();
  }
}

// The slots that the format's letters ask for, in order; neighbouring slots
// of one kind are one slot. Weekday names are not read.
std::vector<Slot> slots_of(std::string_view format) {
  // The longer run goes first: deleting "ddd" from "dddd" would leave one d, which would then ask
  // for a day number.
  const std::string letters = without(without(format, "dddd"), "ddd");
  std::vector<Slot> slots;
  for (const char c : letters) {
    Slot slot;
    switch (c) {
      // Both hour letters ask for the same number, and t has no slot, because morning or afternoon
      // is read from the value itself.
      case 'H':
      case 'h': slot = Slot::Hour; break;
      case 'M': slot = Slot::Minute; break;
      case 's': slot = Slot::Second; break;
      case 'd': slot = Slot::Day; break;
      case 'm': slot = Slot::Month; break;
      case 'y': slot = Slot::Year; break;
      // This continues the loop over the letters, so separators never reach the test below and
      // "d/d" still gives one slot.
      default: continue;
    }
    if (slots.empty() || slots.back() != slot) slots.push_back(slot);
  }
  return slots;
}

// The month has to be 1 to 12, as it indexes the table; parse_date tests that first. 2000 is a
// leap year and 1900 is not.
std::uint32_t days_in_month(std::int32_t year, std::uint32_t month) {
  static constexpr std::array<std::uint32_t, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// C++ division rounds towards zero, so -1/4 is 0; this gives -1, which the leap year counts in
// weekday need for years before 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// 0 is Sunday.
std::size_t weekday(const Moment& m) {
  static constexpr std::array<std::int64_t, 12> kT = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, so a leap day comes at the end of the counted
  // year. For 1 March 2024 the sum is 2024+506-20+5+2+1 = 2518, which leaves 5 when divided by 7,
  // a Friday.
  const std::int64_t y = static_cast<std::int64_t>(m.year) - (m.month == 1 || m.month == 2 ? 1 : 0);
  const std::int64_t t = m.month >= 1 && m.month <= 12 ? kT[m.month - 1] : 0;
  const std::int64_t sum = y + floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400) + t + m.day;
  // The remainder of a negative sum is negative, so 7 is added to keep the result a valid index
  // into kWeekdays.
  return static_cast<std::size_t>(((sum % 7) + 7) % 7);
}

// The width is a minimum and doesn't count the sign: 5 in width 2 gives "05", -5 gives "-05", and
// 2024 stays whole.
void put_number(std::string& out, std::int64_t v, std::size_t width) {
  if (v < 0) {
    out.push_back('-');
    v = -v;
  }
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  const auto digits = static_cast<std::size_t>(r.ptr - buf);
  if (digits < width) out.append(width - digits, '0');
  out.append(buf, r.ptr);
}

}  // namespace

std::optional<Moment> parse_date(std::string_view value, std::string_view format) {
  const std::string_view trimmed = platform::trim_white_space(value);
  if (trimmed.empty()) return std::nullopt;
  const std::string lower = platform::ascii_lowercase(trimmed);
  // A bare p at the end is enough for the afternoon, as in "3:30 p", which is also what
  // format_date writes for a single t.
  const bool pm = lower.find("pm") != std::string::npos || lower.ends_with('p');
  const bool am = lower.find("am") != std::string::npos;

  // Runs of digits and runs of other letters and digits; everything else
  // separates them.
  std::vector<std::uint32_t> numbers;
  std::uint32_t month_by_name = 0;
  const auto take_run = [&](const std::u32string& run, bool digits) {
    if (run.empty()) return;
    const std::string text = platform::to_utf8(run);
    if (digits) {
      std::uint32_t n = 0;
      const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
      if (r.ec == std::errc() && r.ptr == text.data() + text.size()) {
        numbers.push_back(n);
        return;
      }
    }
    // Two letters can't name a month for certain ("Ma" fits March and May), and this also keeps
    // "am" and "pm" out. Any longer beginning of a name counts, so "Sep" and "Sept" both give 9.
    if (text.size() < 3) return;
    const std::string key = platform::ascii_lowercase(text);
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
      if (platform::ascii_lowercase(kMonths[i]).starts_with(key)) {
        month_by_name = static_cast<std::uint32_t>(i + 1);
        return;
      }
    }
  };
  std::u32string run;
  bool run_digits = false;
  for (const char32_t c : platform::decode_utf8_lossy(trimmed)) {
    if (!platform::is_alphanumeric(c)) {
      take_run(run, run_digits);
      run.clear();
      continue;
    }
    const bool digit = is_ascii_digit(c);
    // A change between digits and letters ends a run as a separator does, so "5Mar2024" gives 5,
    // March and 2024.
    if (!run.empty() && digit != run_digits) {
      take_run(run, run_digits);
      run.clear();
    }
    run_digits = digit;
    run.push_back(c);
  }
  // The last run has no separator after it and has to be taken here.
  take_run(run, run_digits);

  Moment m;
  std::size_t next = 0;
  for (const Slot slot : slots_of(format)) {
    // Missing time parts become 0, so "14" under "HH:MM" is 14:00, while a missing day or year
    // refuses the value.
    const bool left = next < numbers.size();
    switch (slot) {
      case Slot::Hour: m.hour = left ? numbers[next++] : 0; break;
      case Slot::Minute: m.minute = left ? numbers[next++] : 0; break;
      case Slot::Second: m.second = left ? numbers[next++] : 0; break;
      case Slot::Day:
        if (!left) return std::nullopt;
        m.day = numbers[next++];
        break;
      case Slot::Year: {
        if (!left) return std::nullopt;
        const std::uint32_t y = numbers[next++];
        // This comes before the conversion to a signed year, which a larger number would not fit.
        if (y > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
        // Short years fall between 1950 and 2049: 49 becomes 2049 and 50 becomes 1950. From 100 on
        // the year is taken as typed.
        m.year = static_cast<std::int32_t>(y < 50 ? y + 2000 : y < 100 ? y + 1900 : y);
        break;
      }
      case Slot::Month:
        // A named month uses up no number, so "5 March 2024" reads under "mm/dd/yyyy" with 5 left
        // for the day and 2024 for the year.
        if (month_by_name != 0) {
          m.month = month_by_name;
        } else {
          if (!left) return std::nullopt;
          m.month = numbers[next++];
        }
        break;
    }
  }
  // Numbers that no slot asked for refuse the value, such as a time typed into a field for a date.
  if (next < numbers.size()) return std::nullopt;
  // 3 pm becomes 15 and 12 pm stays 12, while 12 am becomes 0. An hour already past 12 is left
  // alone.
  if (pm && m.hour < 12) m.hour += 12;
  if (m.hour == 12 && am) m.hour = 0;
  // Only lowercase letters count here, as M is the minute. A pure time format skips the test, and
  // parts the format doesn't ask for keep their defaults from Moment.
  if (format.find_first_of("dmy") != std::string_view::npos) {
    if (m.month < 1 || m.month > 12 || m.day < 1 || m.day > days_in_month(m.year, m.month)) return std::nullopt;
  }
  if (m.hour > 23 || m.minute > 59 || m.second > 59) return std::nullopt;
  return m;
}

std::string format_date(const Moment& m, std::string_view format) {
  std::string out;
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    // n is the length of the run of one letter, so "mmmm" is handled once as a full name and not
    // as four single letters.
    std::size_t n = 1;
    while (i + n < format.size() && format[i + n] == c) ++n;
    i += n;
    const bool month_named = m.month >= 1 && m.month <= 12;
    switch (c) {
      case 'd':
        if (n <= 2)
          put_number(out, m.day, n);
        else
          out += n == 3 ? kWeekdays[weekday(m)].substr(0, 3) : kWeekdays[weekday(m)];
        break;
      case 'm':
        // A month outside 1 to 12 has no name to look up and is written as a plain number instead.
        if (n <= 2 || !month_named)
          put_number(out, m.month, n <= 2 ? n : 1);
        else
          out += n == 3 ? kMonths[m.month - 1].substr(0, 3) : kMonths[m.month - 1];
        break;
      case 'y':
        // Up to three letters give the last two digits, so 2024 is "24"; the added 100 keeps a
        // negative year from giving a negative remainder.
        if (n <= 3)
          put_number(out, ((m.year % 100) + 100) % 100, 2);
        else
          put_number(out, m.year, 4);
        break;
      case 'H': put_number(out, m.hour, n == 2 ? 2 : 1); break;
      // On the 12-hour clock both 0 and 12 are written as 12, and 13 as 1.
      case 'h': put_number(out, m.hour % 12 == 0 ? 12 : m.hour % 12, n == 2 ? 2 : 1); break;
      case 'M': put_number(out, m.minute, n == 2 ? 2 : 1); break;
      case 's': put_number(out, m.second, n == 2 ? 2 : 1); break;
      case 't': {
        const bool after_noon = m.hour >= 12;
        out += n == 2 ? (after_noon ? "pm" : "am") : (after_noon ? "p" : "a");
        break;
      }
      // Everything else in the format is copied as it stands, as often as it occurred.
      default: out.append(n, c); break;
    }
  }
  return out;
}

}  // namespace tavrel::forms::af
