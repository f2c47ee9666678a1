#include "platform/calendar.h"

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

}  // namespace tavrel::platform
