/*
 * Works out where a dragged panel would land and keeps floating rectangles inside their bounds.
 * drop_zone maps a pointer position to a zone and zone_rect gives the area that zone covers.
 */
#include "quarn_ui/docking/targets.h"

#include <algorithm>
#include <cmath>

namespace tavrel::quarn_ui {

std::optional<Zone> drop_zone(const Rect& rect, float header, Vec2 point) {
  if (!rect.valid() || !std::isfinite(point.x) || !std::isfinite(point.y) || point.x < rect.min.x ||
      point.x > rect.max.x || !std::isfinite(header) || header < 0 || point.y < rect.min.y || point.y > rect.max.y)
    return std::nullopt;
  const float width = rect.width(), height = rect.height();
  // The header strip means Center before any edge is considered, and a header taller than the
  // rectangle covers all but its bottom line.
  if (point.y < rect.min.y + std::min(header, height)) return Zone::Center;

  const float fx = (point.x - rect.min.x) / width;
  const float fy = (point.y - rect.min.y) / height;
  // The nearest edge; ties keep the earlier candidate, the exact middle Left.
  Zone zone = Zone::Left;
  float distance = fx;
  if (fx > 1 - fx) {
    zone = Zone::Right;
    distance = 1 - fx;
  }
  if (fy < distance) {
    zone = Zone::Top;
    distance = fy;
  }
  if (1 - fy < distance) {
    zone = Zone::Bottom;
    distance = 1 - fy;
  }
  // In a 400 by 200 rectangle at the origin, below the header, the point (300, 100) lies 0.25 from
  // the right and gives Right, while (280, 100) lies 0.3 away and gives Center.
  return distance > 0.25f ? Zone::Center : zone;
}

std::optional<Rect> zone_rect(const Rect& rect, Zone zone) {
  if (!rect.valid()) return std::nullopt;
  const float mx = rect.min.x + rect.width() * 0.5f;
  const float my = rect.min.y + rect.height() * 0.5f;
  Rect out = rect;
  switch (zone) {
    case Zone::Center: break;
    case Zone::Left: out.max.x = mx; break;
    case Zone::Right: out.min.x = mx; break;
    case Zone::Top: out.max.y = my; break;
    case Zone::Bottom: out.min.y = my; break;
  }
  return out;
}

Rect clamp_float(const Rect& rect, const Rect& bounds) {
  if (!bounds.valid()) return rect;
  // The upper limit is applied last, so bounds smaller than 1 win over the minimum of 1.
  auto size = [](float v, float most) {
    if (std::isnan(v) || v < 1) v = 1;
    return std::min(v, most);
  };
  auto corner = [](float v, float least, float most) {
    if (std::isnan(v)) v = least;
    return std::min(std::max(v, least), most);
  };
  const float width = size(rect.width(), bounds.width());
  const float height = size(rect.height(), bounds.height());
  // The size must be settled first, since it sets the furthest corner. A width of 40 at x = 90 in
  // bounds 0 to 100 moves to x = 60.
  const float x = corner(rect.min.x, bounds.min.x, bounds.max.x - width);
  const float y = corner(rect.min.y, bounds.min.y, bounds.max.y - height);
  return {{x, y}, {x + width, y + height}};
}

}  // namespace tavrel::quarn_ui
