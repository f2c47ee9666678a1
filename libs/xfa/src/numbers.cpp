#include "numbers.h"

#include <charconv>
#include <limits>

namespace tavrel::xfa {

std::optional<double> read_float(std::string_view text) {
  // from_chars takes no "+", and must not see a second sign after one.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ptr != text.data() + text.size()) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range) {
    // Too large reads as infinite and too small as zero, as a correctly
    // rounding reader gives them: a negative exponent, or no integer digit
    // but zeros, makes the value small.
    const bool negative = text.starts_with('-');
    const auto e = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, e).substr(negative ? 1 : 0);
    const std::string_view integer = mantissa.substr(0, mantissa.find('.'));
    const bool small = (e != text.npos && text.substr(e + 1).starts_with('-')) ||
                       integer.find_first_not_of('0') == std::string_view::npos;
    const double magnitude = small ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -magnitude : magnitude;
  }
  if (r.ec != std::errc()) return std::nullopt;
  return v;
}

std::optional<std::uint64_t> read_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint64_t v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace tavrel::xfa
