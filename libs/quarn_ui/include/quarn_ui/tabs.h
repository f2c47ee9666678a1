// How the tabs of one group share the width of its strip: which are shown and
// how wide, and which hide behind the overflow control. Pure arithmetic.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace tavrel::quarn_ui::tabs {

// What the tab group drawing passes: label width plus padding, the smallest
// shrunk tab, and the overflow control.
inline constexpr float kLabelPadding = 24;
inline constexpr float kMinTabWidth = 40;
inline constexpr float kOverflowWidth = 22;

using TabWidths = std::vector<std::pair<std::size_t, float>>;  // (tab index, width)

struct TabFit {
  TabWidths visible;                // left to right, indices increasing
  std::vector<std::size_t> hidden;  // increasing
  float overflow_width = 0;         // 0 when nothing is hidden

  bool operator==(const TabFit&) const = default;
};

// A width made safe: not finite becomes 0, the rest is clamped to 0..1,000,000.
float sanitize(float width);

// Fits tabs of the given natural widths into `available`; `active` past the
// end means the last tab.
TabFit fit(std::span<const float> widths, std::size_t active, float available, float min_width, float overflow_width);

// Widths for the given tabs, in the order given, adding up to at most
// `available`: each capped at one common width found by bisection but not
// below the smaller of its natural width and `min_width`. Inputs are taken as
// sanitised.
TabWidths squeeze(std::span<const float> widths, std::span<const std::size_t> indices, float available,
                  float min_width);

}  // namespace tavrel::quarn_ui::tabs
