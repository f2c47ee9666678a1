/*
 * Ties each scroll speed to the points one wheel line moves and to a stored name, and applies a
 * speed to a context.
 */
#include "ui/scroll_speed.h"

#include "ui/context.h"

namespace tavrel::ui::scroll_speed {

float points_per_line(ScrollSpeed speed) {
  switch (speed) {
    case ScrollSpeed::Slow: return 50;
    case ScrollSpeed::Normal: return 100;
    case ScrollSpeed::Fast: return 200;
  }
  return 100;
}

bool set_line_speed(ScrollSpeed speed, Context& ctx) {
  const float points = points_per_line(speed);
  // Exact comparison works because both sides come from the same constants; false means nothing
  // had to change.
  if (ctx.line_scroll_points() == points) return false;
  ctx.set_line_scroll_points(points);
  return true;
}

std::string_view name(ScrollSpeed speed) {
  switch (speed) {
    case ScrollSpeed::Slow: return "slow";
    case ScrollSpeed::Normal: return "normal";
    case ScrollSpeed::Fast: return "fast";
  }
  return "normal";
}

std::optional<ScrollSpeed> from_name(std::string_view text) {
  // Searching through name() keeps both directions in step. Case matters: "Fast" gives nullopt.
  for (ScrollSpeed s : {ScrollSpeed::Slow, ScrollSpeed::Normal, ScrollSpeed::Fast})
    if (name(s) == text) return s;
  return std::nullopt;
}

}  // namespace tavrel::ui::scroll_speed
