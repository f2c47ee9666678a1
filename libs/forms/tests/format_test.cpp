/*
 * Checks the conversions behind form field formats: text to number and back, masks, dates and
 * times, and the two calls that combine them. Each test walks a table of inputs and expected
 * results with non-fatal checks, so one failing row does not hide the rows after it. The first
 * tests cover the building blocks one at a time. The Formats tests then run them through a Format
 * value, where format_value gives the text to show and keystroke gives the text to store or an
 * error message. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "forms/af_format.h"

namespace tavrel::forms::af {
namespace {

// A comma is read by what follows it: "1,234" has three digits after it and is 1234, while "12,5"
// and "1,2345" do not and become 12.5 and 1.2345. With both signs present the last one is the
// decimal point, so "1.234,56" is 1234.56. Parentheses negate only as a closed pair, which is why
// "(5" stays 5. Overflow as in "1e400" gives no number, but underflow as in "-1e-400" gives zero.
TEST(Numbers, MakeNumber) {
  struct Case {
    std::string text;
    // Empty means the text is no number, which callers must keep apart from a valid 0.
    std::optional<double> value;
  } cases[] = {
      {"$1,234.50", 1234.5},
      {"(1,234.50)", -1234.5},
      {"(5", 5},
      {"-(5)", {}},
      {"1.234,56", 1234.56},
      {"12,5", 12.5},
      {"1,2345", 1.2345},
      {"1,234", 1234},
      {"1,234,567", 1234567},
      {"1,23,4", {}},
      {"50 %", 50},
      {"\u20AC 3", 3},
      {"\u00A31'000\u00A5", 1000},
      {"1\u00A0234,5", 1234.5},
      {"1e3", 1000},
      {"1e400", {}},
      {"-1e-400", -0.0},
      {"+7", 7},
      {"abc", {}},
      {"", {}},
      {" \t", {}},
      {"$", {}},
      {"()", {}},
      {"inf", {}},
      {"nan", {}},
      {"0x10", {}},
      {"\xFF"
       "1",
       {}},
  };
  for (const auto& c : cases) EXPECT_EQ(make_number(c.text), c.value) << c.text;
}

TEST(Numbers, NumberText) {
  struct Case {
    double x;
    // Separator 0 writes 1,234.56, 1 writes 1234.56, 2 writes 1.234,56, 3 writes 1234,56 and 4
    // writes 1'234.56. The out-of-range 200 in the table falls back to the style of 0.
    std::uint8_t decimals, separator;
    std::string text;
  } cases[] = {
      {0.125, 2, 0, "0.13"},
      {-2.5, 0, 0, "3"},
      {999.999, 2, 0, "1,000.00"},
      {1234567.891, 2, 0, "1,234,567.89"},
      {1234567.891, 2, 1, "1234567.89"},
      {1234567.891, 2, 2, "1.234.567,89"},
      {1234567.891, 2, 3, "1234567,89"},
      {1234567.891, 2, 4, "1'234'567.89"},
      {1234567.891, 2, 200, "1,234,567.89"},
      {123, 0, 0, "123"},
      {123456, 1, 2, "123.456,0"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.x, c.decimals, c.separator), c.text) << c.x;
}

// Scaling a large value by 10^decimals overflows; the value is written in
// full rather than as "inf".
TEST(Numbers, NumberTextOfValuesTooLargeToScale) {
  // 1e307 times 10^2 would be 1e309, above the largest double of about 1.8e308. Separator 1 leaves
  // out the grouping, so the length below counts digits alone.
  const std::string big = number_text(1e307, 2, 1);
  // 307 digits before the point, then the three characters of ".00".
  EXPECT_EQ(big.size(), 307u + 3);  // 1e307 is 9.99…e306 as a double
  EXPECT_TRUE(big.starts_with("99999999999999998")) << big;
  EXPECT_TRUE(big.ends_with(".00")) << big;
  // 2^200 is exact as a double, so its 61 digits can be compared literally. 255 is the largest
  // value the decimals byte can hold, and scaling by 10^255 would overflow here too.
  EXPECT_EQ(
      number_text(-std::ldexp(1.0, 200), 255, 0),
      "1,606,938,044,258,990,275,541,962,092,341,162,602,522,202,993,782,792,835,301,376." + std::string(255, '0'));
}

TEST(Masks, ApplyMask) {
  struct Case {
    std::string mask, value;
    // Empty means the value does not fit. The empty mask with the empty value is a fit whose text
    // is "".
    std::optional<std::string> text;
  } cases[] = {
      {"999-99-9999", "123456789", "123-45-6789"},
      {"999-99-9999", "123-45-6789", "123-45-6789"},
      {"999-99-9999", "12345678", {}},
      {"999-99-9999", "1234567890", {}},
      {"AAA", "ab1", {}},
      {"(999) 999-9999", "555 123 4567", "(555) 123-4567"},
      {"OX-A9", "a1\u00E9\u0663", {}},
      {"OX-A", "a\u0663 \u00E9 .", "a\u0663-\u00E9"},
      {"99", "1 2 ..", "12"},
      {"9", "\u0663", {}},
      {"", "", ""},
      {"", "a", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(apply_mask(c.mask, c.value), c.text) << c.mask << " " << c.value;
}

// Display never fails: a value that cannot be formatted is shown as it was stored, such as "abc"
// under a number format or six digits under a five-digit special format. The same happens to the
// percentage of 1e307, because multiplying it by 100 overflows.
TEST(Formats, DisplayText) {
  // Two decimals, separator style 0, negative style 0, then the currency text and whether it goes
  // in front. Negative style 0 puts the minus before the currency, styles 2 and 3 use parentheses.
  const Format dollars{Format::Number{2, 0, 0, "$", true}};
  struct Case {
    Format format;
    std::string value, shown;
  } cases[] = {
      {dollars, "-1234.5", "-$1,234.50"},
      {Format{Format::Number{2, 0, 2, "$", true}}, "-1234.5", "($1,234.50)"},
      {Format{Format::Number{2, 0, 3, "", true}}, "-3", "(3.00)"},
      {Format{Format::Number{1, 2, 0, " \u20AC", false}}, "1234.56", "1.234,6 \u20AC"},
      {dollars, "abc", "abc"},
      {dollars, "", ""},
      {Format{Format::Percent{1, 0}}, "0.125", "12.5%"},
      {Format{Format::Percent{2, 0}}, "-0.5", "-50.00%"},
      {Format{Format::Percent{0, 0}}, "1e307", "1e307"},
      {Format{Format::Date{"mm/dd/yyyy"}}, "3/5/24", "03/05/2024"},
      {Format{Format::Date{"mm/dd/yyyy"}}, "soon", "soon"},
      {Format{Format::Time{"h:MM tt"}}, "13:05", "1:05 pm"},
      {Format{Format::Special{2}}, "5551234567", "(555) 123-4567"},
      {Format{Format::Special{9}}, "123456789", "123-45-6789"},
      {Format{Format::Special{0}}, "123456", "123456"},
      {Format{Format::Mask{"AA-99"}}, "ab12", "ab-12"},
      {Format{}, " as typed ", " as typed "},
  };
  for (const auto& c : cases) EXPECT_EQ(format_value(c.format, c.value), c.shown) << c.value;
}

// The stored text is normalised for numbers, so "1,234.50" is kept as "1234.5" and "2e15" is spelt
// out without an exponent. Blank input is accepted and stores an empty value instead of raising
// the mismatch. Dates, times and special formats keep the typed text apart from the surrounding
// spaces, and a field without a format keeps those too.
TEST(Formats, Keystroke) {
  using Result = std::expected<std::string, std::string>;
  // The message quotes the field name, so it has to agree with the "Total" passed to keystroke in
  // the loop.
  const Result mismatch = std::unexpected("The value entered does not match the format of the field [ Total ]");
  const Format number{Format::Number{2, 0, 0, "", true}};
  const Format percent{Format::Percent{2, 0}};
  struct Case {
    Format format;
    std::string value;
    Result result;
  } cases[] = {
      {number, "1,234.50", "1234.5"},
      {number, "(3)", "-3"},
      {number, "2e15", "2000000000000000"},
      {number, "0.1", "0.1"},
      {number, "x", mismatch},
      {number, " \t", ""},
      // A typed "%" makes a fraction of 100; without it the number stands.
      {percent, "50%", "0.5"},
      {percent, "12.5 %", "0.125"},
      {percent, "50", "50"},
      {percent, "%", mismatch},
      {Format{Format::Special{3}}, " 123-45-6789 ", "123-45-6789"},
      {Format{Format::Special{3}}, "12345678", mismatch},
      {Format{Format::Mask{"A9"}}, "b7", "b7"},
      {Format{Format::Mask{"A9"}}, "77", mismatch},
      {Format{Format::Date{"mm/dd/yyyy"}}, " 03/05/2024 ", "03/05/2024"},
      {Format{Format::Date{"mm/dd/yyyy"}}, "02/30/2024",
       std::unexpected("Invalid date/time: please ensure that the date/time exists. Field [ Total ] should match "
                       "format mm/dd/yyyy")},
      {Format{Format::Time{"HH:MM"}}, "25:00",
       std::unexpected("Invalid date/time: please ensure that the date/time exists. Field [ Total ] should match "
                       "format HH:MM")},
      {Format{}, " kept as typed ", " kept as typed "},
  };
  for (const auto& c : cases) EXPECT_EQ(keystroke(c.format, "Total", c.value), c.result) << c.value;
  // The stored fraction shows as the percentage that was typed.
  EXPECT_EQ(format_value(percent, *keystroke(percent, "Total", "50%")), "50.00%");
}

// The time defaults to midnight. Nothing is checked here, which lets the Format test build a month
// 13.
Moment moment(std::int32_t y, std::uint32_t mo, std::uint32_t d, std::uint32_t h = 0, std::uint32_t mi = 0,
              std::uint32_t s = 0) {
  return Moment{y, mo, d, h, mi, s};
}

// Two-digit years below 50 fall in the 2000s and the others in the 1900s, while 100 is taken
// literally. Missing parts default to 1 January 2000 at midnight, and since 2000 is a leap year
// "2/29" alone is valid. The huge numbers guard against 32-bit wrap-around: 4294967296 would
// become year 0, and 4294967295 plus 12 for pm would become hour 11.
TEST(Dates, Parse) {
  struct Case {
    std::string value, format;
    // nullopt means the text is refused, either because it cannot be read or because no such day
    // or time exists.
    std::optional<Moment> moment;
  } cases[] = {
      {"3/5/24", "m/d/yy", moment(2024, 3, 5)},
      {"3/5/49", "m/d/yy", moment(2049, 3, 5)},
      {"3/5/50", "m/d/yy", moment(1950, 3, 5)},
      {"3/5/100", "m/d/yy", moment(100, 3, 5)},
      {"March 5, 2024", "mmmm d, yyyy", moment(2024, 3, 5)},
      {"March 5, 2024", "mm/dd/yyyy", moment(2024, 3, 5)},
      {"5-Mar-24", "d-mmm-yy", moment(2024, 3, 5)},
      {"sept 5 2024", "mmm d yyyy", moment(2024, 9, 5)},
      {"Tuesday, March 5, 2024", "dddd, mmmm d, yyyy", moment(2024, 3, 5)},
      {"02/29/2023", "mm/dd/yyyy", std::nullopt},
      {"02/29/2024", "mm/dd/yyyy", moment(2024, 2, 29)},
      {"02/29/1900", "mm/dd/yyyy", std::nullopt},
      {"2/29", "m/d", moment(2000, 2, 29)},
      {"12/31/2024 extra 7", "mm/dd/yyyy", std::nullopt},
      {"13/01/2024", "mm/dd/yyyy", std::nullopt},
      {"12/31/4294967296", "mm/dd/yyyy", std::nullopt},
      {"12/31/2147483648", "mm/dd/yyyy", std::nullopt},
      {"12:30 am", "h:MM tt", moment(2000, 1, 1, 0, 30)},
      {"12:30 pm", "h:MM tt", moment(2000, 1, 1, 12, 30)},
      {"1:05 PM", "h:MM tt", moment(2000, 1, 1, 13, 5)},
      {"1:05p", "h:MM tt", moment(2000, 1, 1, 13, 5)},
      {"25:00", "HH:MM", std::nullopt},
      {"4294967295:00 pm", "HH:MM", std::nullopt},
      {"9:05", "HH:MM", moment(2000, 1, 1, 9, 5)},
      {"9", "HH:MM:ss", moment(2000, 1, 1, 9)},
      {"3/5/24 13:07:09", "m/d/yy HH:MM:ss", moment(2024, 3, 5, 13, 7, 9)},
      {"", "m/d", std::nullopt},
      {"  ", "m/d", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_date(c.value, c.format), c.moment) << c.value << " / " << c.format;
}

// Case matters in the pattern: m is the month and M the minutes, h the 12-hour and H the 24-hour
// clock. A run of three time letters prints the plain value without padding, so HHH, MMM and sss
// give 13, 7 and 9. A month without a name, such as 13, is printed as its number.
TEST(Dates, Format) {
  // The month, day, minute and second have one digit, so padded and plain patterns give different
  // text.
  const Moment tuesday = moment(2024, 3, 5, 13, 7, 9);
  struct Case {
    Moment moment;
    std::string format, text;
  } cases[] = {
      {tuesday, "dddd, mmmm d, yyyy h:MM:ss tt", "Tuesday, March 5, 2024 1:07:09 pm"},
      {tuesday, "ddd dd-mmm-yy", "Tue 05-Mar-24"},
      {tuesday, "yyyy-mm-dd HH:MM", "2024-03-05 13:07"},
      {tuesday, "hh t ttt HHH MMM sss y", "01 p p 13 7 9 24"},
      {moment(7, 1, 1), "yyyy", "0007"},
      {moment(2000, 1, 1, 0, 5), "h:MM tt", "12:05 am"},
      {moment(2000, 13, 1), "mmm mmmm", "13 13"},
      {moment(1999, 2, 28), "dddd", "Sunday"},
      {moment(2000, 1, 1), "dddd \u00E9\u00E9 //", "Saturday \u00E9\u00E9 //"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_date(c.moment, c.format), c.text) << c.format;
}

}  // namespace
}  // namespace tavrel::forms::af
