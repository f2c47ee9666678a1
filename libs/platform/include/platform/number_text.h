// Numbers as text without any locale: reading a plain decimal number, and the
// written forms that documents and forms need (shortest round trip, whole
// numbers as integers, a fixed count of decimals, content-stream operands).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tavrel::platform {

// Reads the whole text as a decimal number: an optional "+" or "-", digits
// with an optional fraction (either side of the point may be empty, not
// both), an optional exponent. No white space, no "inf" or "nan", no
// hexadecimal. A magnitude beyond the largest double gives nothing; one below
// the smallest gives zero with its sign.
std::optional<double> parse_decimal(std::string_view text);

// The shortest decimal text that reads back as the same double, never in
// exponent form: "2", "0.5", "-3", "1000000000000000",
// "0.30000000000000004"; negative zero gives "-0". Not finite: "inf",
// "-inf" or "nan".
std::string shortest_decimal(double v);

// Whole numbers below 10^15 in magnitude as their integer digits (negative
// zero gives "0"); every other value as `shortest_decimal`.
std::string plain_number(double v);

// Fixed notation with exactly `decimals` digits after the point (no point
// for none), rounded to that digit with halves away from zero; a minus sign
// only when the rounded value is not zero. A magnitude too large to scale
// by 10^decimals is already whole and is written as it is.
std::string fixed_decimals(double v, std::uint8_t decimals);

// Fixed notation with exactly `decimals` digits after the point, correctly
// rounded from the exact binary value with an exact tie going to the even
// digit (0.125 gives "0.12", 0.135, held as 0.13500000000000000888, gives
// "0.14"); never an exponent; a minus sign only when the rounded value is
// not zero. The readings of measurements are written this way.
std::string fixed_decimals_even(double v, std::uint8_t decimals);

// The largest magnitude of a number in a drawing the program generates
// (appearances, page marks, new pages): ten million points, about 3.5 km,
// far beyond any page, and short as text.
inline constexpr double kDrawingLimit = 1e7;

// A number of a generated drawing brought into the drawing range before it
// is written: beyond the limit gives the limit with its sign, anything not
// finite gives 0. Every writer of numbers into generated content goes
// through it, so that a hostile entry (a border width of 1e300) gives short,
// finite tokens that every reader takes.
double drawing_value(double v);

// The number text of content streams and DA strings: the value brought into
// the drawing range, then three decimals at most, trailing zeros and a
// trailing point removed, never an exponent or "-0"; a magnitude below
// 0.0005, and anything not finite, is written 0 (so that a number read from
// a damaged file never puts "inf" or "nan" into a stream): "1.5", "12",
// "0.123", "-0.001", "10000000" for 1e300.
std::string content_number(double v);

// The number rule of rewritten content that must keep what stays in place
// to a ten-thousandth of a unit (redaction): a whole value below 10^15 in
// magnitude as an integer; any other rounded to four decimals with halves
// away from zero, as a real (-1000/3 gives -333.3333, -0.00001 gives 0.0).
// Not finite gives the integer 0. content_number keeps its three decimals
// for the other writers.
std::variant<std::int64_t, double> fine_content_number(double v);

// fixed_decimals with its trailing zeros and then a trailing point removed;
// "-0" becomes "0": 2 gives "2", 1.23456 with four decimals "1.2346",
// -0.00001 "0", 1e20 its twenty-one digits.
std::string trimmed_decimals(double v, std::uint8_t decimals);

}  // namespace tavrel::platform
