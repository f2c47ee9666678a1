#include "platform/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tavrel::platform {
namespace {

// Room for any double in fixed notation with up to 255 decimals: at most 309
// integer digits, a sign, a point and the decimals.
constexpr std::size_t kFixedRoom = 640;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// For a text that `std::from_chars` found out of range: whether it is too
// small rather than too large, from the place of its first non-zero digit and
// its exponent.
bool underflows(std::string_view text) {
  std::size_t i = 0;
  std::int64_t integer_digits = 0;  // digits before the point, from the first non-zero one
  std::int64_t leading_zeros = 0;   // zeros after the point before the first non-zero digit
  bool seen_nonzero = false;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    seen_nonzero = seen_nonzero || text[i] != '0';
    if (seen_nonzero) ++integer_digits;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && is_digit(text[i]); ++i) {
      if (seen_nonzero) continue;
      if (text[i] != '0')
        seen_nonzero = true;
      else
        ++leading_zeros;
    }
  }
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    for (; i < text.size() && is_digit(text[i]); ++i) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  const std::int64_t magnitude = integer_digits > 0 ? integer_digits + exponent : exponent - leading_zeros;
  return magnitude <= 0;
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // `from_chars` would also take "inf", "nan" and a second sign.
  if (text.empty() || !(is_digit(text.front()) || text.front() == '.')) return std::nullopt;
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (ptr != end) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    if (!underflows(text)) return std::nullopt;
    value = 0;
  } else if (ec != std::errc() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::string shortest_decimal(double v) {
  char buf[kFixedRoom];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string plain_number(double v) {
  if (std::trunc(v) == v && std::fabs(v) < 1e15) {
    // Negative zero becomes 0 too.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(v));
    return std::string(buf, r.ptr);
  }
  return shortest_decimal(v);
}

std::string fixed_decimals(double v, std::uint8_t decimals) {
  const double magnitude = std::fabs(v);
  const double scale = std::pow(10.0, decimals);
  const double scaled = magnitude * scale;
  // std::round takes halves away from zero.
  const double rounded = std::isfinite(scaled) ? std::round(scaled) / scale : magnitude;
  char buf[kFixedRoom + 1];
  char* first = buf + 1;
  const auto r = std::to_chars(first, buf + sizeof buf, rounded, std::chars_format::fixed, decimals);
  if (std::signbit(v) && rounded != 0) *--first = '-';
  return std::string(first, r.ptr);
}

std::string fixed_decimals_even(double v, std::uint8_t decimals) {
  char buf[kFixedRoom + 1];
  char* first = buf + 1;
  const auto r = std::to_chars(first, buf + sizeof buf, std::fabs(v), std::chars_format::fixed, decimals);
  const std::string_view digits(first, r.ptr);
  const bool zero = digits.find_first_not_of("0.") == std::string_view::npos;
  if (std::signbit(v) && !zero) *--first = '-';
  return std::string(first, r.ptr);
}

double drawing_value(double v) {
  if (!std::isfinite(v)) return 0;
  return std::clamp(v, -kDrawingLimit, kDrawingLimit);
}

std::string content_number(double v) {
  v = drawing_value(v);
  if (std::fabs(v) < 0.0005) return "0";
  std::string text = fixed_decimals(v, 3);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

std::variant<std::int64_t, double> fine_content_number(double v) {
  if (!std::isfinite(v)) return std::int64_t{0};
  if (std::trunc(v) == v && std::fabs(v) < 1e15) return static_cast<std::int64_t>(v);
  const double scaled = std::fabs(v) * 1e4;
  // Beyond 2^53 every double is whole already.
  if (scaled >= 9007199254740992.0) return v;
  const double rounded = std::round(scaled) / 1e4;
  return rounded == 0 ? 0.0 : std::copysign(rounded, v);
}

std::string trimmed_decimals(double v, std::uint8_t decimals) {
  std::string text = fixed_decimals(v, decimals);
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

}  // namespace tavrel::platform
