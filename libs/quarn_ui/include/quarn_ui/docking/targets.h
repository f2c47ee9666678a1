// Where a dragged tab would land: the drop targets that groups register while
// drawing, the zones of a group's rectangle, and keeping a floating window
// inside the program window. Pure computations in points, single precision.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "quarn_ui/docking/model.h"
#include "quarn_ui/rect.h"

namespace tavrel::quarn_ui {

inline constexpr std::size_t kMaxDropTargets = 4096;

// The area a tab group or stack entry occupies on screen in one frame.
template <class P>
struct DropTarget {
  // The tabs of the strip in strip order; a tab behind the overflow control
  // has a rectangle that is not valid.
  std::vector<std::pair<P, Rect>> tabs;
  Rect rect;                   // the whole group: header and body
  std::optional<Rect> header;  // a drop there inserts a tab
  bool splittable = true;      // edge zones offered (docked groups)
  bool accepts_tabs = true;    // the active panel lets others join its group
  P active;
};

template <class P>
struct ResolvedDrop {
  P anchor;
  Placement<P> placement;
  Rect preview;             // the rectangle to tint
  std::optional<Rect> bar;  // the insertion bar of a tab placement
  bool operator==(const ResolvedDrop&) const = default;
};

// The zone of `rect` under `point`; a top band `header` high is the centre.
std::optional<Zone> drop_zone(const Rect& rect, float header, Vec2 point);
// The part of `rect` a zone stands for.
std::optional<Rect> zone_rect(const Rect& rect, Zone zone);
// The rectangle moved and shrunk to lie inside `bounds`, at least 1 by 1.
Rect clamp_float(const Rect& rect, const Rect& bounds);

inline Rect to_rect(const WindowRect& r) { return {{r.x, r.y}, {r.x + r.width, r.y + r.height}}; }
inline WindowRect to_window_rect(const Rect& r) { return {r.min.x, r.min.y, r.width(), r.height()}; }

// The target under the pointer (the last registered wins, being drawn on top)
// and the move that dropping `dragged` there would mean.
template <class P>
std::optional<ResolvedDrop<P>> resolve_drop(const std::vector<DropTarget<P>>& targets, const P& dragged, Vec2 pointer) {
  if (targets.empty() || targets.size() > kMaxDropTargets) return std::nullopt;
  for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
    const DropTarget<P>& target = *it;
    if (!target.rect.valid() || !target.rect.contains(pointer)) continue;
    if (target.tabs.size() > kMaxGroupEntries) return std::nullopt;

    std::optional<P> anchor = target.active;
    if (target.active == dragged) {
      anchor.reset();
      for (const auto& tab : target.tabs)
        if (!(tab.first == dragged)) {
          anchor = tab.first;
          break;
        }
      if (!anchor) return std::nullopt;
    }

    if (target.header && target.header->valid() && target.header->contains(pointer)) {
      if (!target.accepts_tabs) return std::nullopt;
      const Rect& header = *target.header;
      std::optional<P> before;
      float x = header.min.x;
      bool found = false;
      for (const auto& [panel, tab] : target.tabs) {
        if (!tab.valid()) continue;
        if ((tab.min.x + tab.max.x) * 0.5f > pointer.x) {
          before = panel;
          x = tab.min.x;
          found = true;
          break;
        }
        x = std::max(x, tab.max.x);
      }
      if (!found) x = std::min(x, header.max.x);
      const Rect bar{{std::max(x - 1, header.min.x), header.min.y}, {std::min(x + 1, header.max.x), header.max.y}};
      return ResolvedDrop<P>{*anchor, Placement<P>::tab(before), target.rect, bar};
    }

    if (target.splittable) {
      const auto zone = drop_zone(target.rect, 0, pointer);
      if (!zone) return std::nullopt;
      if (*zone != Zone::Center)
        return ResolvedDrop<P>{*anchor, Placement<P>::split(*zone), *zone_rect(target.rect, *zone), std::nullopt};
    }

    for (const auto& tab : target.tabs)
      if (tab.first == dragged) return std::nullopt;
    if (!target.accepts_tabs) return std::nullopt;
    return ResolvedDrop<P>{*anchor, Placement<P>::split(Zone::Center), target.rect, std::nullopt};
  }
  return std::nullopt;
}

}  // namespace tavrel::quarn_ui
