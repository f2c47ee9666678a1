/*
 * Reads a whole text as a 64-bit integer with std::from_chars, first taking off the leading "+"
 * which that function does not accept; leftover characters, missing digits and overflow all give
 * none.
 */
#include "numbers.h"

#include <charconv>

namespace tavrel::xfa {

std::optional<std::uint64_t> read_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint64_t v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<std::int64_t> read_signed(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // Without this test "+-5" would be read as -5.
    if (text.starts_with('-')) return std::nullopt;
  }
  std::int64_t v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace tavrel::xfa
