// The fixed zoom factors that zooming in and out by a step walks: the
// canvas keys, the View menu and the right rail share them.
#pragma once

#include <array>
#include <optional>

namespace tavrel::desktop {

inline constexpr std::array<float, 17> kZoomSteps{0.1f, 0.25f, 0.33f, 0.5f, 0.66f, 0.75f, 1.0f,  1.25f, 1.5f,
                                                  2.0f, 3.0f,  4.0f,  6.0f, 8.0f,  12.0f, 16.0f, 32.0f};

// The first step above zoom × 1.01, so that a zoom just under a step goes
// on to the next; none at the top.
std::optional<float> zoom_step_up(float zoom);
// The first step, from the top, below zoom × 0.99; none at the bottom.
std::optional<float> zoom_step_down(float zoom);

}  // namespace tavrel::desktop
