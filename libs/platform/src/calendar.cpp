#include "platform/calendar.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

namespace tavrel::platform {

DateTime civil_time(std::int64_t secs) {
  // Floor division, so that instants before 1970 fall on the day before.
  std::int64_t days = secs / 86400;
  std::int64_t rem = secs % 86400;
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  // Days to proleptic Gregorian date, era by era of 400 years.
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto d = static_cast<std::uint32_t>(doy - (153 * mp + 2) / 5 + 1);
  const auto m = static_cast<std::uint32_t>(mp < 10 ? mp + 3 : mp - 9);
  const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return DateTime{y,
                  m,
                  d,
                  static_cast<std::uint32_t>(rem / 3600),
                  static_cast<std::uint32_t>(rem / 60 % 60),
                  static_cast<std::uint32_t>(rem % 60)};
}

std::int64_t unix_seconds(const DateTime& t) {
  // Days from the proleptic Gregorian date, with March as the first month of
  // the computational year so that leap days fall at its end.
  constexpr std::int64_t kYearLimit = std::int64_t{1} << 40;
  const std::int64_t year = std::clamp<std::int64_t>(t.year, -kYearLimit, kYearLimit);
  const std::int64_t m = t.month;
  const std::int64_t y = year - (m <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = m > 2 ? m - 3 : m + 9;
  const std::int64_t doy = (153 * mp + 2) / 5 + std::int64_t{t.day} - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const std::int64_t days = era * 146097 + doe - 719468;
  const std::int64_t secs_of_day = std::int64_t{t.hour} * 3600 + std::int64_t{t.minute} * 60 + t.second;
  std::int64_t out = 0;
  if (__builtin_mul_overflow(days, std::int64_t{86400}, &out) || __builtin_add_overflow(out, secs_of_day, &out))
    return days < 0 ? INT64_MIN : INT64_MAX;
  return out;
}

std::int64_t local_utc_offset(std::int64_t utc_secs) {
  const auto t = static_cast<std::time_t>(utc_secs);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

}  // namespace tavrel::platform
