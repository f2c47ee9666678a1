// Calendar arithmetic without locale, and the local time zone's offset.
#pragma once

#include <cstdint>

namespace tavrel::platform {

struct DateTime {
  std::int64_t year = 0;
  std::uint32_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// The proleptic Gregorian date and time of seconds since 1970-01-01 00:00
// UTC; instants before 1970 count back (floor division), and the whole
// 64-bit range converts without overflow.
DateTime civil_time(std::int64_t secs);

// The inverse: seconds since 1970-01-01 00:00 UTC of the fields as they
// stand, without validating them (a 13th month or a 31st of April carries
// over as the day count implies). Years up to 2^32 in magnitude convert
// exactly; the result saturates where it would leave the 64-bit range.
std::int64_t unix_seconds(const DateTime& t);

// The local time zone's offset from UTC in seconds at that instant (from the
// system's zone data, so TZ applies); 0 when the system cannot tell.
std::int64_t local_utc_offset(std::int64_t utc_secs);

}  // namespace tavrel::platform
