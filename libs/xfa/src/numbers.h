// Whole numbers in template text, read with std::from_chars (never the
// locale); platform::parse_decimal reads the others.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrel::xfa {

// The whole text as an unsigned decimal integer: an optional "+", then
// digits only; none on overflow.
std::optional<std::uint64_t> read_unsigned(std::string_view text);

// The whole text as a signed decimal integer: an optional "+" or "-", then
// digits only; none on overflow.
std::optional<std::int64_t> read_signed(std::string_view text);

}  // namespace tavrel::xfa
