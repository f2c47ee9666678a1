// Points and corner rectangles of the docking surface: single precision, in
// the toolkit's window coordinates (y downwards).
#pragma once

namespace tavrel::quarn_ui {

// The largest extent the library accepts; it stands for "unbounded".
inline constexpr float kMaxExtent = 1'000'000.0f;

struct Vec2 {
  float x = 0;
  float y = 0;
  bool operator==(const Vec2&) const = default;
};

struct Rect {
  Vec2 min;
  Vec2 max;

  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  // Finite corners, a width and height above 0 and at most kMaxExtent.
  bool valid() const;
  // Edges included.
  bool contains(Vec2 p) const { return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y; }
  bool operator==(const Rect&) const = default;
};

}  // namespace tavrel::quarn_ui
