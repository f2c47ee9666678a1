// The separator between two resizable parts: a thin bar dragged with the
// pointer, moved with the arrow keys when focused, and driven by assistive
// technology. It reports the change of extent asked for in the frame.
#pragma once

#include <string>

#include "quarn_ui/docking/types.h"
#include "ui/context.h"
#include "ui/types.h"

namespace tavrel::ui {
// The dock model's axis: Horizontal parts side by side, Vertical one above
// the other.
using SplitAxis = quarn_ui::SplitAxis;
}  // namespace tavrel::ui

namespace tavrel::ui::resize {

struct Range {
  float lo = 0;
  float hi = 0;
};

struct ResizeHandle {
  // The current extent of the part in front of the handle.
  float value = 0;
  Range range;
  Id id;
  std::string label;
  // The visible bar.
  Rect rect;
  Color32 hover_color;
  Color32 drag_color;
  Color32 focus_color;
  // Extra hit area on both sides of the bar, across it.
  float grab_margin = 3;
  float step = 8;
  // Horizontal: the value grows to the right (a vertical bar between
  // side-by-side parts); Vertical: it grows downwards.
  SplitAxis axis = SplitAxis::Horizontal;

  struct Result {
    Response response;
    // The change of value asked for in this frame.
    float delta = 0;
  };

  Result show(Ui& ui) const;
};

inline constexpr float kMaxGrabMargin = 4096;

}  // namespace tavrel::ui::resize
