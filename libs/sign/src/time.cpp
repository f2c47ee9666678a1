// The calendar time: PDF dates, seconds since 1970, display and encoding.
// Calendar arithmetic is the platform's proleptic Gregorian conversion; no C
// library time function and no locale is involved.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>

#include "platform/calendar.h"
#include "sign/der.h"

namespace tavrel::sign::der {

namespace {

Time from_civil(const platform::DateTime& d) {
  // Years outside the field's range cannot come from a real instant; they
  // are held at its ends so that the ordering of times stays right.
  const auto year = std::clamp<std::int64_t>(d.year, 0, std::numeric_limits<std::uint32_t>::max());
  return Time{static_cast<std::uint32_t>(year), d.month, d.day, d.hour, d.minute, d.second};
}

std::int64_t to_unix(const Time& t) {
  return platform::unix_seconds({t.year, t.month, t.day, t.hour, t.minute, t.second});
}

// Two decimal digits at [pos, pos + 2).
std::optional<std::uint32_t> two_digits(std::string_view s, std::size_t pos) {
  const char a = s[pos];
  const char b = s[pos + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return std::nullopt;
  return static_cast<std::uint32_t>((a - '0') * 10 + (b - '0'));
}

// Two characters read as a signed decimal number, or 0 when they do not.
std::int64_t signed_field(std::string_view s, std::size_t pos) {
  int v = 0;
  const char* first = s.data() + pos;
  const auto [end, ec] = std::from_chars(first, first + 2, v);
  return ec == std::errc() && end == first + 2 ? v : 0;
}

}  // namespace

std::optional<Time> Time::from_pdf(std::string_view text) {
  if (text.starts_with("D:")) text.remove_prefix(2);
  if (text.size() < 4) return std::nullopt;
  const auto hi = two_digits(text, 0);
  const auto lo = two_digits(text, 2);
  if (!hi || !lo || *hi * 100 + *lo == 0) return std::nullopt;
  Time t{*hi * 100 + *lo, 1, 1, 0, 0, 0};
  // Characters 5-6 month, 7-8 day, 9-10 hour, 11-12 minute, 13-14 second,
  // each only when the text reaches that far.
  std::uint32_t* const fields[] = {&t.month, &t.day, &t.hour, &t.minute, &t.second};
  for (std::size_t i = 0; i < 5; ++i) {
    const std::size_t pos = 4 + 2 * i;
    if (text.size() < pos + 2) break;
    const auto v = two_digits(text, pos);
    if (!v) return std::nullopt;
    *fields[i] = *v;
  }
  if (text.size() < 15 || (text[14] != '+' && text[14] != '-')) return t;
  const std::int64_t hours = text.size() >= 17 ? signed_field(text, 15) : 0;
  // Character 18 (an apostrophe) is skipped unchecked.
  const std::int64_t minutes = text.size() >= 20 ? signed_field(text, 18) : 0;
  const std::int64_t offset = hours * 3600 + minutes * 60;
  return t.add_seconds(text[14] == '+' ? -offset : offset);
}

Time Time::from_unix(std::int64_t seconds) { return from_civil(platform::civil_time(seconds)); }

Time Time::add_seconds(std::int64_t seconds) const {
  std::int64_t moved = 0;
  if (__builtin_add_overflow(to_unix(*this), seconds, &moved))
    moved = seconds < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  return from_unix(moved);
}

std::string Time::display() const {
  return fmt::format("{:04}.{:02}.{:02} {:02}:{:02}:{:02} UTC", year, month, day, hour, minute, second);
}

Bytes Time::encode() const {
  const bool utc = year >= 1950 && year <= 2049;
  const std::string text =
      utc ? fmt::format("{:02}{:02}{:02}{:02}{:02}{:02}Z", year % 100, month, day, hour, minute, second)
          : fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}Z", year, month, day, hour, minute, second);
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  return tlv(utc ? kUtcTime : kGeneralizedTime, ByteView(p, text.size()));
}

}  // namespace tavrel::sign::der
