// Numbers in template text, read with std::from_chars (never the locale).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrel::xfa {

// The whole text as a floating-point number: an optional sign ("+" or "-"),
// digits with an optional fraction and exponent, or "inf" or "nan".
std::optional<double> read_float(std::string_view text);

// The whole text as an unsigned decimal integer: an optional "+", then
// digits only; none on overflow.
std::optional<std::uint64_t> read_unsigned(std::string_view text);

}  // namespace tavrel::xfa
