/*
 * Divides a rectangle into two children and a separator, and turns a change of the first child's
 * extent back into a stored size. split_rect records first_extent and available in its result, and
 * resized works from those two fields alone. split_range separately reconciles the children's size
 * limits.
 */
#include "quarn_ui/layout/geometry.h"

#include <cmath>

namespace tavrel::quarn_ui {

std::optional<SplitLayout> split_rect(const Rect& rect, SplitAxis axis, SplitSize size, float thickness,
                                      float minimum) {
  const float x0 = rect.min.x, y0 = rect.min.y, x1 = rect.max.x, y1 = rect.max.y;
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) || x1 < x0 || y1 < y0)
    return std::nullopt;
  const float width = x1 - x0, height = y1 - y0;
  // Finite corners can still lie so far apart that their difference overflows to infinity.
  if (!std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
  if (!std::isfinite(thickness) || thickness < 0 || !std::isfinite(size.value) || !std::isfinite(minimum) ||
      minimum < 0)
    return std::nullopt;

  const bool horizontal = axis == SplitAxis::Horizontal;
  const float extent = horizontal ? width : height;
  const float gap = std::min(thickness, extent);
  const float available = extent - gap;

  double wanted = 0;
  switch (size.kind) {
    case SplitSize::Kind::Ratio: wanted = static_cast<double>(size.value) * available; break;
    case SplitSize::Kind::FixedFirst: wanted = size.value; break;
    case SplitSize::Kind::FixedSecond: wanted = static_cast<double>(available) - size.value; break;
  }
  // Capping at half keeps the clamp bounds in order: with 60 available and a minimum of 40, each
  // child gets 30.
  const float least = std::min(minimum, available / 2);
  const float first = static_cast<float>(
      std::min(std::max(wanted, static_cast<double>(least)), static_cast<double>(available) - least));

  SplitLayout out;
  out.first_extent = first;
  out.available = available;
  if (horizontal) {
    // Rounding in the sum could pass the far edge, so both edges are capped there and no part gets
    // a negative extent.
    const float edge = std::min(x0 + first, x1);
    const float handle_edge = std::min(edge + gap, x1);
    out.first = {{x0, y0}, {edge, y1}};
    out.handle = {{edge, y0}, {handle_edge, y1}};
    out.second = {{handle_edge, y0}, {x1, y1}};
  } else {
    const float edge = std::min(y0 + first, y1);
    const float handle_edge = std::min(edge + gap, y1);
    out.first = {{x0, y0}, {x1, edge}};
    out.handle = {{x0, edge}, {x1, handle_edge}};
    out.second = {{x0, handle_edge}, {x1, y1}};
  }
  return out;
}

std::optional<SplitSize> SplitLayout::resized(SplitSize::Kind kind, float change, float minimum) const {
  // A zero available extent, which split_rect can return, is refused here because the ratio
  // divides by it.
  if (!std::isfinite(change) || !std::isfinite(minimum) || minimum < 0 || !(available > 0)) return std::nullopt;
  const double least = std::min(minimum, available / 2);
  const double extent =
      std::min(std::max(static_cast<double>(first_extent) + change, least), static_cast<double>(available) - least);
  // With first_extent 100, available 400, change 50 and minimum 40, the extent is 150: ratio
  // 0.375, fixed first 150 or fixed second 250.
  switch (kind) {
    case SplitSize::Kind::Ratio: return SplitSize::ratio(static_cast<float>(extent / available));
    case SplitSize::Kind::FixedFirst: return SplitSize::fixed_first(static_cast<float>(extent));
    case SplitSize::Kind::FixedSecond: return SplitSize::fixed_second(static_cast<float>(available - extent));
  }
  return std::nullopt;
}

ExtentRange split_range(float first_min, float first_max, float second_min, float second_max, float available) {
  const float scale = first_min + second_min > available ? available / std::max(first_min + second_min, 1.0f) : 1.0f;
  const float a = std::min(first_min * scale, available);
  const float b = std::min(std::max(available - second_min * scale, a), available);
  const float c = std::max(a, available - second_max);
  const float u = std::min(b, first_max);
  // The second child's maximum raises the lower bound to c. With no minimums, 500 available and
  // both maximums 200, c is 300 but u is 200, so the range falls back to 0..500.
  return c <= u ? ExtentRange{c, u} : ExtentRange{a, b};
}

}  // namespace tavrel::quarn_ui
