// What a field's format does with its value: numbers read leniently as
// people type them and shown with grouping and decimals, dates and times read
// and written in a format text, values fitted into character masks, and the
// entry check applied before a value is stored. Every function here is pure.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "forms/af.h"

namespace tavrel::forms::af {

// A date and time read from a value.
struct Moment {
  std::int32_t year = 2000;
  std::uint32_t month = 1;
  std::uint32_t day = 1;
  std::uint32_t hour = 0;
  std::uint32_t minute = 0;
  std::uint32_t second = 0;
  bool operator==(const Moment&) const = default;
};

// Reads a typed value against a date or time format text such as
// "mm/dd/yyyy" or "h:MM tt": any separators, month names and their
// abbreviations, two-digit years (0 to 49 in this century, 50 to 99 in the
// last), am and pm. Nothing when the value does not fit the format or the
// date does not exist.
std::optional<Moment> parse_date(std::string_view value, std::string_view format);
// Writes a moment in a date or time format text.
std::string format_date(const Moment& moment, std::string_view format);

// Reads a number as people type it: currency signs, grouping marks, a
// decimal comma or point, a negative number in parentheses. Nothing for an
// unreadable text or a magnitude beyond the largest double.
std::optional<double> make_number(std::string_view text);
// The text of |x| with the decimals and the separator style (0 and 5 to 255
// "1,234.50", 1 "1234.50", 2 "1.234,50", 3 "1234,50", 4 "1'234.50").
std::string number_text(double x, std::uint8_t decimals, std::uint8_t separator);
// The mask of a special format (a kind above 3 counts as 3).
std::string_view special_mask(std::uint8_t kind);
// The value fitted into a mask: "9" takes a digit, "A" a letter, "O" and "X"
// a letter or digit, any other mask character is copied. Nothing when the
// value does not fit.
std::optional<std::string> apply_mask(std::string_view mask, std::string_view value);
// The value as the format shows it; a value the format cannot read is shown
// unchanged.
std::string format_value(const Format& format, std::string_view value);
// The entry check of a value written into the field named `field_name`: the
// text to store, or the message that refuses it.
std::expected<std::string, std::string> keystroke(const Format& format, std::string_view field_name,
                                                  std::string_view value);

}  // namespace tavrel::forms::af
