// Small value types of the desktop window: points, rectangles, colours,
// images and widget identifiers. Geometry is in points (the window's logical
// units), y downwards, single precision.
#pragma once

#include <cmath>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tavrel::ui {

struct Vec2 {
  float x = 0;
  float y = 0;

  friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vec2 operator*(Vec2 a, float f) { return {a.x * f, a.y * f}; }
  friend constexpr bool operator==(Vec2, Vec2) = default;
  bool is_finite() const { return std::isfinite(x) && std::isfinite(y); }
};

// A rectangle from its top-left corner `min` to its bottom-right corner `max`.
struct Rect {
  Vec2 min;
  Vec2 max;

  static constexpr Rect from_min_size(Vec2 min, Vec2 size) { return {min, min + size}; }
  static constexpr Rect from_center_size(Vec2 c, Vec2 size) {
    return {{c.x - size.x / 2, c.y - size.y / 2}, {c.x + size.x / 2, c.y + size.y / 2}};
  }
  constexpr float width() const { return max.x - min.x; }
  constexpr float height() const { return max.y - min.y; }
  constexpr Vec2 size() const { return {width(), height()}; }
  constexpr Vec2 center() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2}; }
  constexpr bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  // Grown by `by.x` on the left and right and `by.y` above and below.
  constexpr Rect expand2(Vec2 by) const { return {min - by, max + by}; }
  constexpr Rect shrink(float by) const { return expand2({-by, -by}); }
  bool is_finite() const { return min.is_finite() && max.is_finite(); }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// An 8-bit RGBA colour, not premultiplied. All four components 0 is
// "transparent", which painters skip.
struct Color32 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  static constexpr Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
  static constexpr Color32 transparent() { return {}; }
  static constexpr Color32 white() { return {255, 255, 255, 255}; }
  static constexpr Color32 black() { return {0, 0, 0, 255}; }
  constexpr bool is_transparent() const { return r == 0 && g == 0 && b == 0 && a == 0; }
  friend constexpr bool operator==(Color32, Color32) = default;
};

// Corner radii in points, one per corner, 0 to 255.
struct CornerRadius {
  std::uint8_t nw = 0;
  std::uint8_t ne = 0;
  std::uint8_t sw = 0;
  std::uint8_t se = 0;

  static constexpr CornerRadius same(std::uint8_t r) { return {r, r, r, r}; }
  friend constexpr bool operator==(CornerRadius, CornerRadius) = default;
};

// RGBA pixels, 8 bits per channel, not premultiplied, rows top to bottom.
struct ColorImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;

  static ColorImage filled(int width, int height, Color32 c);
  Color32 pixel(int x, int y) const {
    const auto* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

// Turns premultiplied RGBA pixels (4 bytes each) into unmultiplied ones in
// place; opaque pixels stay as they are, transparent ones become 0.
void unpremultiply(std::span<std::uint8_t> rgba);

// A picture a renderer may keep in one byte a pixel and show as it is: white
// with coverage (the font atlas, a blank page) keeps its alpha, an opaque
// grey picture (a page of black text on white) its grey level.
struct OneChannelImage {
  enum class Kind : std::uint8_t { Coverage, Grey };
  Kind kind = Kind::Grey;
  std::vector<std::uint8_t> bytes;
};
// The one-channel form of `image`, or nothing when it needs all four.
std::optional<OneChannelImage> one_channel(const ColorImage& image);
// The same of `width` × `height` RGBA pixels.
std::optional<OneChannelImage> one_channel(int width, int height, std::span<const std::uint8_t> rgba);

// Shared read-only bytes (image files, fonts).
using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// A widget identifier. It must stay the same from frame to frame for drags,
// keyboard focus and accessibility requests to reach the same widget. The
// accessibility node of a widget has the same number. 0 is no widget.
struct Id {
  std::uint64_t value = 0;

  // An identifier from a text, independent of any parent.
  static Id from(std::string_view text);
  // A child identifier derived from this one and a text or a number.
  Id with(std::string_view text) const;
  Id with(std::uint64_t number) const;
  explicit operator bool() const { return value != 0; }
  friend constexpr auto operator<=>(Id, Id) = default;
};

}  // namespace tavrel::ui
