#include <gtest/gtest.h>

#include <cstdint>

#include "platform/calendar.h"

namespace tavrel::platform {
namespace {

TEST(Calendar, SecondsAndFieldsConvertBothWays) {
  struct Case {
    std::int64_t secs;
    DateTime time;
  } cases[] = {
      {0, {1970, 1, 1, 0, 0, 0}},          {-1, {1969, 12, 31, 23, 59, 59}},
      {951782400, {2000, 2, 29, 0, 0, 0}}, {4107542399, {2100, 2, 28, 23, 59, 59}},
      {-62135596800, {1, 1, 1, 0, 0, 0}},  {253402300799, {9999, 12, 31, 23, 59, 59}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(civil_time(c.secs), c.time) << c.secs;
    EXPECT_EQ(unix_seconds(c.time), c.secs) << c.secs;
  }
}

TEST(Calendar, FieldsOutOfRangeCarryOver) {
  // Month 13 is January of the next year, month 0 December of the one before,
  // day 0 the last day of the month before, hour 24 the next day.
  EXPECT_EQ(civil_time(unix_seconds({2023, 13, 1, 0, 0, 0})), (DateTime{2024, 1, 1, 0, 0, 0}));
  EXPECT_EQ(civil_time(unix_seconds({2024, 0, 15, 0, 0, 0})), (DateTime{2023, 12, 15, 0, 0, 0}));
  EXPECT_EQ(civil_time(unix_seconds({2024, 3, 0, 0, 0, 0})), (DateTime{2024, 2, 29, 0, 0, 0}));
  EXPECT_EQ(civil_time(unix_seconds({2024, 1, 31, 24, 0, 0})), (DateTime{2024, 2, 1, 0, 0, 0}));
  // Far outside the range of instants: saturated, not wrapped.
  EXPECT_EQ(unix_seconds({std::int64_t{1} << 50, 1, 1, 0, 0, 0}), INT64_MAX);
  EXPECT_EQ(unix_seconds({-(std::int64_t{1} << 50), 1, 1, 0, 0, 0}), INT64_MIN);
}

}  // namespace
}  // namespace tavrel::platform
