// A total order of floating-point values, for every comparison and sort
// whose operands may be not-a-number: -NaN < -inf < ... < -0 < +0 < ... <
// +inf < +NaN, so sorting never meets an unordered pair.
#pragma once

#include <bit>
#include <compare>
#include <cstdint>

namespace tavrel::platform {

inline std::strong_ordering total_cmp(float a, float b) {
  auto key = [](float v) {
    auto bits = std::bit_cast<std::int32_t>(v);
    // Flip every bit but the sign of negative values, so that the signed
    // integers order as the floats do.
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
  };
  return key(a) <=> key(b);
}

inline std::strong_ordering total_cmp(double a, double b) {
  auto key = [](double v) {
    auto bits = std::bit_cast<std::int64_t>(v);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  };
  return key(a) <=> key(b);
}

// Minimum and maximum that ignore a not-a-number operand.
template <class F>
F min_ignoring_nan(F a, F b) {
  if (a != a) return b;
  if (b != b) return a;
  return b < a ? b : a;
}
template <class F>
F max_ignoring_nan(F a, F b) {
  if (a != a) return b;
  if (b != b) return a;
  return b > a ? b : a;
}

}  // namespace tavrel::platform
