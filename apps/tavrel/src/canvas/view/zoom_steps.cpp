/*
 * Finds the neighbouring entry of the ascending kZoomSteps table for a zoom that may lie between
 * two entries.
 */
#include "canvas/view/zoom_steps.h"

#include <algorithm>

namespace tavrel::desktop {

std::optional<float> zoom_step_up(float zoom) {
  const float above = zoom * 1.01f;
  const auto it = std::find_if(kZoomSteps.begin(), kZoomSteps.end(), [&](float z) { return z > above; });
  if (it == kZoomSteps.end()) return std::nullopt;
  return *it;
}

std::optional<float> zoom_step_down(float zoom) {
  const float below = zoom * 0.99f;
  // Searching from the back makes the first hit the largest smaller step: 1.1 gives 1.0.
  const auto it = std::find_if(kZoomSteps.rbegin(), kZoomSteps.rend(), [&](float z) { return z < below; });
  if (it == kZoomSteps.rend()) return std::nullopt;
  return *it;
}

}  // namespace tavrel::desktop
