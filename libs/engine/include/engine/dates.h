// Dates that the engine writes into documents: a small format language of
// runs of y, m and d, 17 date languages, the WinAnsi check of Fill & Sign
// text, and the clock (system time, local offset, or an override).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/calendar.h"

namespace tavrel::engine {
namespace dates {

struct Day {
  std::int64_t year = 1970;
  std::uint32_t month = 1;  // 1 to 12
  std::uint32_t day = 1;    // 1 to 31
  friend bool operator==(const Day&, const Day&) = default;
};

// One stretch of a repeated character of a date format.
struct Run {
  std::uint64_t count = 1;
  char32_t character = 0;
  bool escaped = false;
  friend bool operator==(const Run&, const Run&) = default;
};

struct DateLanguage {
  std::string_view code;
  std::string_view name;                    // in the language itself
  std::array<std::string_view, 12> months;  // January first
  std::array<std::string_view, 12> months_short;
  std::array<std::string_view, 7> weekdays;  // Sunday first
  std::array<std::string_view, 7> weekdays_short;
  // Month names as they read after a day number, where the grammar needs them.
  std::optional<std::array<std::string_view, 12>> months_genitive;
};

// The 17 languages; the first, English, is the fallback. Made on first use
// from texts that need no relocation at start; read as an array.
struct DateLanguages {
  static constexpr std::size_t size() { return 17; }
  const std::array<DateLanguage, 17>& all() const;
  const DateLanguage& operator[](std::size_t i) const { return all()[i]; }
  auto begin() const { return all().begin(); }
  auto end() const { return all().end(); }
};
inline constexpr DateLanguages DATE_LANGUAGES{};

inline constexpr std::string_view kDefaultFormat = "m/d/yyyy";
inline constexpr std::size_t kMaxFormatLength = 64;

std::vector<Run> runs(std::string_view format);

// The format without surrounding white space, or the message saying why it
// is refused.
std::expected<std::string, std::string> check_date_format(std::string_view format);

// Formats without checking the format; never fails (out-of-range parts fall
// back to numbers).
std::string format_day(std::string_view format, const Day& day, const DateLanguage& language);

// The language whose code equals the trimmed code, ignoring ASCII case.
const DateLanguage* date_language(std::string_view code);

// The distinct characters of `text` that WinAnsiEncoding cannot hold, in order
// of first appearance.
std::string unwritable(std::string_view text);

// A calendar date and time of day, as read back from a PDF date.
// The proleptic Gregorian date and time of seconds since 1970-01-01 00:00.
using platform::civil_time;
using platform::DateTime;

// The local time zone's offset from UTC in seconds at that instant (from the
// system's zone data, so TZ applies).
using platform::local_utc_offset;

// A PDF date of local time: `utc_secs + offset` as D:YYYYMMDDHHmmSS followed by
// Z for a zero offset, else +HH'mm' or -HH'mm'.
std::string local_pdf_date(std::int64_t utc_secs, std::int64_t offset_secs);

}  // namespace dates

// Seconds since 1970-01-01 00:00 UTC.
using Clock = std::function<std::int64_t()>;

// The date settings that a session keeps for the dates it writes into
// documents, and the operations that read them.
struct DateSettings {
  std::optional<std::string> date_format;    // none: "m/d/yyyy"
  std::optional<std::string> date_language;  // none: English
  Clock clock;                               // empty: the system clock

  // Refusals leave the settings unchanged. No language code, or the empty
  // text, clears the date language.
  std::expected<void, std::string> set_date_format(std::string_view format);
  std::expected<void, std::string> set_date_language(std::optional<std::string_view> code);

  // Today's local date (the override's seconds are taken as local time).
  dates::Day today() const;
  std::expected<std::string, std::string> today_text(std::optional<std::string_view> format,
                                                     std::optional<std::string_view> language) const;
  // As today_text, refused when WinAnsiEncoding can't hold the text.
  std::expected<std::string, std::string> today_text_for_pdf(std::optional<std::string_view> format,
                                                             std::optional<std::string_view> language) const;
  // The override's seconds, else the system clock's (0 before 1970).
  std::int64_t now_secs() const;
  // As now_secs, with a system clock before 1970 read as it is: dates
  // stamped into saved files are left out then.
  std::int64_t secs_as_read() const;
  // "By {author} at 2:05 pm, Mar 09, 2026", the by-line of dynamic stamps.
  std::string stamp_by_line(std::string_view author) const;
  // The local time as a PDF date with its UTC offset, for signatures.
  std::string signing_date() const;

 private:
  std::int64_t local_secs() const;
};

}  // namespace tavrel::engine
