/*
 * Checks conversions between doubles and decimal text, and the limited number forms used for
 * content and drawing, against literal inputs and expected results. Most tests walk a local table
 * of cases and print the failing input, so a new case is one more row. The parser also judges the
 * writers: extreme values are written, parsed again and compared. Comparing doubles treats -0 and
 * 0 as equal, so where the sign of a zero matters a test looks at the text or at signbit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>

#include "platform/number_text.h"

namespace tavrel {
namespace {

TEST(NumberText, ParseDecimal) {
  struct Case {
    const char* text;
    // An empty optional marks text that must be refused: no digits, doubled signs, spaces at
    // either end, an exponent without digits, hexadecimal, a comma, names of infinity and NaN, and
    // values past the range of a double.
    std::optional<double> value;
  } cases[] = {
      {"12", 12},     {"+12", 12},      {"-1.5", -1.5}, {".5", 0.5},    {"1.", 1},    {"1e3", 1000},
      {"1E-2", 0.01}, {"1e+2", 100},    {"", {}},       {".", {}},      {"+", {}},    {"--1", {}},
      {"+-1", {}},    {" 1", {}},       {"1 ", {}},     {"1e", {}},     {"0x10", {}}, {"inf", {}},
      {"-nan", {}},   {"infinity", {}}, {"1e400", {}},  {"-1e400", {}}, {"1,5", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::parse_decimal(c.text), c.value) << c.text;
}

// Too small is accepted as zero, while too large is refused. 0.0000001e-320 is 1e-327, below the
// smallest subnormal, and the last exponent does not even fit in 32 bits.
TEST(NumberText, ParseDecimalUnderflowsToSignedZero) {
  for (const char* text : {"1e-400", "0.0000001e-320", "-1e-400", "123.4e-999999999999"}) {
    const auto v = platform::parse_decimal(text);
    ASSERT_TRUE(v) << text;
    EXPECT_EQ(*v, 0) << text;
    // -0 equals 0 in the line above, so only signbit shows that the minus of the text was kept.
    EXPECT_EQ(std::signbit(*v), text[0] == '-') << text;
  }
  // Large digits with a small exponent still overflow.
  EXPECT_FALSE(platform::parse_decimal("1000e306"));
  // This is 1e309 again, now from small digits and a large exponent: only the two together decide
  // the range.
  EXPECT_FALSE(platform::parse_decimal("0.001e312"));
}

TEST(NumberText, ShortestAndPlain) {
  struct Case {
    double v;
    const char* shortest;
    // Differs from the shortest form in this table only for -0, where it drops the sign.
    const char* plain;
  } cases[] = {
      {2, "2", "2"},
      {0.5, "0.5", "0.5"},
      {-3, "-3", "-3"},
      {-0.0, "-0", "0"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      {1e15, "1000000000000000", "1000000000000000"},
      {999999999999999, "999999999999999", "999999999999999"},
      {1e-7, "0.0000001", "0.0000001"},
      {-2.5e20, "-250000000000000000000", "-250000000000000000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::shortest_decimal(c.v), c.shortest) << c.v;
    EXPECT_EQ(platform::plain_number(c.v), c.plain) << c.v;
  }
  // The longest texts read back exactly.
  for (const double v : {std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                         -std::numeric_limits<double>::min()}) {
    EXPECT_EQ(platform::parse_decimal(platform::shortest_decimal(v)), v);
  }
}

// 0.125 at two decimals lies halfway between 0.12 and 0.13 and gives 0.13. Missing decimals are
// filled with zeros, and a value that rounds to zero loses its minus, so -0.001 gives 0.00.
TEST(NumberText, FixedRoundsHalvesAwayFromZero) {
  struct Case {
    double v;
    std::uint8_t decimals;
    const char* text;
  } cases[] = {
      {0.125, 2, "0.13"}, {2.5, 0, "3"},       {-2.5, 0, "-3"}, {999.999, 2, "1000.00"},
      {1.25, 1, "1.3"},   {-0.001, 2, "0.00"}, {0, 3, "0.000"}, {1234567.891, 2, "1234567.89"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::fixed_decimals(c.v, c.decimals), c.text) << c.v;
}

// Ties are where this differs from fixed_decimals: 0.125 gives 0.12 here and 0.13 there, while
// 0.375 gives 0.38 because 8 is even.
TEST(NumberText, FixedEvenRoundsTheExactBinaryValue) {
  // 0.125 and 2.5 are exact ties and go to the even digit; 0.135 and 1.005
  // are held a little above and below their decimal texts.
  struct Case {
    double v;
    std::uint8_t decimals;
    const char* text;
  } cases[] = {
      {0.125, 2, "0.12"},
      {0.375, 2, "0.38"},
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {-2.5, 0, "-2"},
      {0.135, 2, "0.14"},
      {1.005, 2, "1.00"},
      {-0.001, 2, "0.00"},
      {12.5, 2, "12.50"},
      {1e21, 0, "1000000000000000000000"},
      {1296, 2, "1296.00"},
      {1e-7, 6, "0.000000"},
      {0.0000005, 6, "0.000000"},
      {0.0000015, 6, "0.000002"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::fixed_decimals_even(c.v, c.decimals), c.text) << c.v;
}

TEST(NumberText, FixedKeepsMagnitudesTooLargeToScale) {
  // Scaling by 10^decimals overflows here; such values are whole already.
  const struct {
    double v;
    // 255 is the most this type can hold; 1e60 scaled by 10^255 would be 1e315, past the largest
    // double of about 1.8e308.
    std::uint8_t decimals;
  } cases[] = {{1e307, 2}, {-1e60, 255}, {std::numeric_limits<double>::max(), 255}};
  for (const auto& c : cases) {
    const std::string text = platform::fixed_decimals(c.v, c.decimals);
    const std::size_t point = text.find('.');
    // Must stop the test here: npos + 1 wraps to 0, and the next line would then compare the whole
    // text with the zeros.
    ASSERT_NE(point, std::string::npos) << text;
    EXPECT_EQ(text.substr(point + 1), std::string(c.decimals, '0'));
    EXPECT_EQ(platform::parse_decimal(text.substr(0, point)), c.v);
  }
}

// At most three decimals, without trailing zeros or a minus on zero: 0.0005 gives 0.001 and
// -0.0004 gives 0. NaN and the infinities give 0, unlike large finite values, which are held to
// the limit.
TEST(NumberText, ContentNumbers) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double v;
    const char* text;
  } cases[] = {
      {0.0004, "0"},
      {-0.0001, "0"},
      {-0.0006, "-0.001"},
      {-1.25, "-1.25"},
      {400.0, "400"},
      {0.12345, "0.123"},
      {1.5, "1.5"},
      {12.0, "12"},
      {2.00049, "2"},
      {0.1236, "0.124"},
      {-0.0004, "0"},
      {0.0005, "0.001"},
      {-0.0, "0"},
      {100, "100"},
      {9999999.9994, "9999999.999"},
      {std::nan(""), "0"},
      {kInf, "0"},
      {-kInf, "0"},
      // Beyond the drawing range: the limit with its sign, never a long token.
      {1e15, "10000000"},
      {-1e300, "-10000000"},
      {std::numeric_limits<double>::max(), "10000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::content_number(c.v), c.text) << c.v;
}

// The kind of number counts as well as its value: whole input below 1e15 comes back as an integer,
// other finite input as a real rounded to four decimals.
TEST(NumberText, FineContentNumbers) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  using V = std::variant<std::int64_t, double>;
  const struct {
    double v;
    V written;
  } cases[] = {
      {-500, V(std::int64_t{-500})},
      {-0.0, V(std::int64_t{0})},
      {999999999999999, V(std::int64_t{999999999999999})},
      {1e15, V(1e15)},  // whole, but too large for an integer
      {-1000.0 / 3, V(-333.3333)},
      {2.0 / 3, V(0.6667)},
      {0.03125, V(0.0313)},  // an exact half goes away from zero
      {-0.03125, V(-0.0313)},
      {-0.00001, V(0.0)},
      {2.00001, V(2.0)},  // a real, as it had a fraction
      {1e300, V(1e300)},
      {kInf, V(std::int64_t{0})},
      {std::nan(""), V(std::int64_t{0})},
  };
  for (const auto& c : cases) {
    const V got = platform::fine_content_number(c.v);
    // Variants are equal only if they hold the same alternative, so the integer 2 would not pass
    // for the real 2.0.
    EXPECT_EQ(got, c.written) << c.v;
    // The comparison above accepts -0.0 for 0.0, so the sign of a real zero is checked apart;
    // -0.00001 is the row that rounds to one.
    if (const double* real = std::get_if<double>(&got)) {
      EXPECT_FALSE(std::signbit(*real) && *real == 0) << c.v;
    }
  }
}

// Finite values are held between -1e7 and 1e7 but not rounded, so 5e-324 passes unchanged. An
// infinity becomes 0, not the nearer limit.
TEST(NumberText, DrawingValuesStayInRange) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double v;
    double drawn;
  } cases[] = {
      {0, 0},    {-2.5, -2.5}, {1e7, 1e7},        {1e7 + 1, 1e7},   {-1e308, -1e7},
      {kInf, 0}, {-kInf, 0},   {std::nan(""), 0}, {5e-324, 5e-324},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::drawing_value(c.v), c.drawn) << c.v;
}

}  // namespace
}  // namespace tavrel
