// Writing values as JSON text. Object members come out sorted by key in
// ascending byte order (write_in_order keeps the caller's order); strings as UTF-8 with only the quote, the backslash
// and control characters escaped; floats in their shortest round-trip form
// with a fractional part or an exponent, so a float always reads back as one.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "json/value.h"

namespace tavrel::json {

enum class Style : std::uint8_t {
  Compact,  // no white space between tokens
  Pretty,   // a line per member and element, indented by two spaces a level
};

std::string write(const Value& value, Style style = Style::Compact);
void write_to(std::string& out, const Value& value, Style style = Style::Compact);
// The text of write(), handed to `sink` in pieces of about `piece` bytes as
// it is made: a long listing is never held whole.
void write_pieces(const Value& value, Style style, std::size_t piece,
                  const std::function<void(std::string_view)>& sink);
// An object whose members come out in the order given, for files whose
// layout is fixed member by member; values inside them are written as
// write() writes them. A key given twice is written twice.
std::string write_in_order(std::span<const Member> members, Style style = Style::Compact);

// The writer's form of a finite double: 2.0, 0.1, 1e16, 1.5e-7, -0.0.
std::string format_float(double d);

}  // namespace tavrel::json
