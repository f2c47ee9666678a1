// The mouse wheel's speed: how far one wheel line scrolls.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrel::ui {

class Context;

enum class ScrollSpeed : std::uint8_t { Slow, Normal, Fast };

namespace scroll_speed {

// 50, 100 or 200 points per wheel line.
float points_per_line(ScrollSpeed speed);

// Sets the window's line-scroll distance to the speed's when it differs;
// whether it wrote.
bool set_line_speed(ScrollSpeed speed, Context& ctx);

// "slow", "normal" or "fast", as saved.
std::string_view name(ScrollSpeed speed);
// The speed a saved name gives (exact case).
std::optional<ScrollSpeed> from_name(std::string_view name);

}  // namespace scroll_speed
}  // namespace tavrel::ui
