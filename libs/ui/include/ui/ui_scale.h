// The interface size: the preference as users and the command line write it,
// the zoom it asks of the window each frame, and applying that zoom once per
// change.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::ui {

class Context;

namespace ui_scale {

// The percentages the Preferences dialog offers after "auto"; any other from
// 50 to 300 can be set through an option or the saved settings.
inline constexpr std::array<int, 12> OFFERED = {75, 80, 85, 90, 95, 100, 125, 150, 175, 200, 250, 300};

// "auto" (any ASCII case, white space around) gives none; "125", "125 %" or
// "125%%" give 1.25; anything else, or a size outside 50 % to 300 %, gives
// the error text.
std::expected<std::optional<float>, std::string> parse(std::string_view text);

// The zoom a frame applies: a fixed size divided by the display's own pixels
// per point (so one point is that many physical pixels); with "auto" the
// automatic factor when it lies from 0.5 to 3.0, else 1.0.
float zoom_to_apply(std::optional<float> fixed, float auto_factor, float native_pixels_per_point);

// Applies `zoom` to the window when it differs from `last_applied`, asking
// for a repaint when the window's zoom changes; remembers it in
// `last_applied`.
void sync(Context& ctx, float zoom, std::optional<float>& last_applied);

}  // namespace ui_scale
}  // namespace tavrel::ui
