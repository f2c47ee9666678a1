// The number conventions the office writers share: rounding half away from
// zero into a saturated 64-bit integer, the IEEE total order of sorts, and
// colour bytes.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "office/items.h"
#include "platform/text.h"

namespace tavrel::office::detail {

// A real as a 64-bit integer: NaN gives 0, values beyond the range its end.
inline std::int64_t saturate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (v < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}
inline std::int64_t round_half_away(double v) { return saturate(std::round(v)); }

// The key under which IEEE 754 total order is plain integer order.
inline std::int64_t total_key(double v) {
  auto bits = std::bit_cast<std::int64_t>(v);
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}
inline bool total_less(double a, double b) { return total_key(a) < total_key(b); }

// Each component clamped to 0..1, times 255, rounded; not finite gives 0.
inline std::array<std::uint8_t, 3> color_bytes(const Rgb& color) {
  std::array<std::uint8_t, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const double c = color[i];
    if (!std::isfinite(c)) continue;
    const double v = std::round(std::clamp(c, 0.0, 1.0) * 255.0);
    out[i] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
  }
  return out;
}
inline bool is_black(const std::array<std::uint8_t, 3>& bytes) { return bytes == std::array<std::uint8_t, 3>{}; }
// Six upper-case hexadecimal digits.
inline std::string hex(const std::array<std::uint8_t, 3>& bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}
// The characters that neither writer keeps: controls but tab, line feed and
// carriage return, DEL, and the two noncharacters U+FFFE and U+FFFF.
inline bool dropped(char32_t c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F || c == 0xFFFE || c == 0xFFFF;
}

// Calls `on` with each character of UTF-8 text, U+FFFD for each invalid
// sequence, and appends what it returns.
template <class F>
std::string map_characters(std::string_view text, F on) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    char32_t c = byte;
    if (byte < 0x80) {
      ++i;
    } else {
      bool ok = true;
      c = platform::next_code_point(text, i, ok);
    }
    on(out, c);
  }
  return out;
}

// A font size as doubled points rounded (RTF and the body-size keys).
inline std::int64_t half_points(double size) { return round_half_away(size * 2.0); }

}  // namespace tavrel::office::detail
