// Dividing space between the two children of a split, and the size limits of
// a docked subtree. Pure computations in points, single precision.
#pragma once

#include <algorithm>
#include <optional>

#include "quarn_ui/docking/model.h"
#include "quarn_ui/rect.h"

namespace tavrel::quarn_ui {

// A rectangle divided along a split axis.
struct SplitLayout {
  Rect first;   // left for Horizontal, top for Vertical
  Rect handle;  // the separator
  Rect second;
  float first_extent = 0;  // the first child's extent along the axis
  float available = 0;     // the extent the two children share

  // The size of the given kind after the first extent changed by `change`,
  // each child keeping at least `minimum`; nothing for unusable inputs.
  std::optional<SplitSize> resized(SplitSize::Kind kind, float change, float minimum) const;

  bool operator==(const SplitLayout&) const = default;
};

// Divides the rectangle by the size, with a separator `thickness` thick and
// at least `minimum` for each child; nothing for unusable inputs.
std::optional<SplitLayout> split_rect(const Rect& rect, SplitAxis axis, SplitSize size, float thickness, float minimum);

// The range within which a split's first extent may lie.
struct ExtentRange {
  float min = 0;
  float max = 0;
  float clamp(float v) const { return std::min(std::max(v, min), max); }
  bool operator==(const ExtentRange&) const = default;
};

// The allowed first extent of a split whose children have these minimum and
// maximum extents along its axis, sharing `available`. When the limits cannot
// all be met the maximums give way first; the minimums, scaled down together
// when their sum exceeds `available`, always hold. Never empty.
ExtentRange split_range(float first_min, float first_max, float second_min, float second_max, float available);

// The smallest and largest size of a panel or a subtree.
struct SizeLimits {
  float min_width = 0;
  float min_height = 0;
  float max_width = kMaxExtent;
  float max_height = kMaxExtent;
  bool operator==(const SizeLimits&) const = default;
};

// The sizes of the dock surface that enter the size limits.
struct DockMetrics {
  float header_height = 26;   // tab strips and stack entry headers
  float split_gap = 4;        // the separator between a split's children
  float min_panel_size = 40;  // smallest width and height of a panel's area
};

// The size limits of a subtree from the panels' own limits (`limits`: panel
// -> SizeLimits) and permissions (`permissions`: panel -> Permissions; a lone
// panel with no permission is drawn without a header). Recursive: run on
// validated trees only.
template <class P, class LimitsFn, class PermissionsFn>
SizeLimits node_limits(const Node<P>& node, const DockMetrics& metrics, LimitsFn&& limits,
                       PermissionsFn&& permissions) {
  const float m = kMaxExtent;
  if (const auto* split = node.as_split()) {
    const SizeLimits a = node_limits(*split->first, metrics, limits, permissions);
    const SizeLimits b = node_limits(*split->second, metrics, limits, permissions);
    SizeLimits out;
    const float gap = metrics.split_gap;
    if (split->axis == SplitAxis::Horizontal) {
      out = {a.min_width + b.min_width + gap, std::max(a.min_height, b.min_height), a.max_width + b.max_width + gap,
             std::min(a.max_height, b.max_height)};
    } else {
      out = {std::max(a.min_width, b.min_width), a.min_height + b.min_height + gap, std::min(a.max_width, b.max_width),
             a.max_height + b.max_height + gap};
    }
    out.max_width = std::max(out.max_width, out.min_width);
    out.max_height = std::max(out.max_height, out.min_height);
    out.min_width = std::min(out.min_width, m);
    out.min_height = std::min(out.min_height, m);
    out.max_width = std::min(out.max_width, m);
    out.max_height = std::min(out.max_height, m);
    return out;
  }
  if (const auto* tabs = node.as_tabs()) {
    if (tabs->panels.empty()) return {0, metrics.header_height, m, m};
    SizeLimits out{0, 0, m, m};
    out.min_width = out.min_height = metrics.min_panel_size;
    for (const auto& panel : tabs->panels) {
      const SizeLimits own = limits(panel);
      out.min_width = std::max(out.min_width, own.min_width);
      out.min_height = std::max(out.min_height, own.min_height);
      out.max_width = std::min(out.max_width, own.max_width);
      out.max_height = std::min(out.max_height, own.max_height);
    }
    out.max_width = std::max(out.max_width, out.min_width);
    out.max_height = std::max(out.max_height, out.min_height);
    if (tabs->panels.size() == 1 && permissions(tabs->panels.front()) == Permissions::none()) return out;
    out.min_height = std::min(out.min_height + metrics.header_height, m);
    out.max_height = std::min(out.max_height + metrics.header_height, m);
    return out;
  }
  const auto& entries = node.as_stack()->entries;
  if (entries.empty()) return {0, 0, m, m};
  SizeLimits out{0, 0, m, m};
  double min_height = 0;
  for (const auto& entry : entries) {
    const SizeLimits own = limits(entry.panel);
    out.min_width = std::max({out.min_width, own.min_width, metrics.min_panel_size});
    out.max_width = std::min(out.max_width, own.max_width);
    min_height += metrics.header_height;
    if (entry.open) min_height += std::max(own.min_height, metrics.min_panel_size);
  }
  out.min_width = std::min(out.min_width, m);
  out.max_width = std::max(out.max_width, out.min_width);
  out.min_height = static_cast<float>(std::min(min_height, static_cast<double>(m)));
  return out;
}

}  // namespace tavrel::quarn_ui
