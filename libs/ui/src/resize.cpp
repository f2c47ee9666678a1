/*
 * Runs a draggable divider for one frame. Pointer drags, arrow keys and accessibility requests are
 * gathered into one signed delta, which is returned for the caller to apply; the value itself is
 * not changed here. The geometry and numbers are checked first, then input is read, the
 * accessibility node is filled in, and the bar is painted last, so that its colour reflects this
 * frame's state.
 */
#include "ui/resize.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tavrel::ui::resize {
namespace {

bool finite(float v) { return std::isfinite(v); }

// to_chars ignores the locale and writes the shortest text that reads back as the same float,
// which fits in the buffer.
std::string number_text(float v) {
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  return std::string(buf, end);
}

}  // namespace

ResizeHandle::Result ResizeHandle::show(Ui& ui) const {
  Context& ctx = ui.ctx();
  const bool horizontal = axis == SplitAxis::Horizontal;
  // Widens the pointer target only along the direction of movement; painting and the accessible
  // bounds keep the plain rect.
  const Vec2 grow = horizontal ? Vec2{grab_margin, 0} : Vec2{0, grab_margin};
  const Rect hit = rect.expand2(grow);
  // Width and height are tested apart from the edges because two finite edges, such as -3e38 and
  // 3e38, can differ by more than a float holds.
  const bool usable = rect.is_finite() && rect.min.x <= rect.max.x && rect.min.y <= rect.max.y &&
                      finite(rect.width()) && finite(rect.height()) && hit.is_finite() && finite(hit.width()) &&
                      finite(hit.height()) && finite(grab_margin) && grab_margin >= 0 &&
                      grab_margin <= kMaxGrabMargin && finite(step) && step > 0 && finite(value) && finite(range.lo) &&
                      finite(range.hi) && range.lo <= range.hi;
  const Orientation orientation = horizontal ? Orientation::Vertical : Orientation::Horizontal;

  Result result;
  // A handle with unusable numbers takes no input and paints nothing, but still has a labelled
  // accessibility node and an empty rect in the response.
  if (!usable) {
    const Vec2 at = ui.available_rect().min;
    result.response.id = id;
    result.response.rect = {at, at};
    result.response.enabled = false;
    AccessNode& node = ctx.access_node(id, Role::Splitter);
    node.label = label;
    node.orientation = orientation;
    return result;
  }

  const bool enabled = ui.is_enabled();
  Response r = ui.interact(hit, id, enabled ? Sense::draggable() : Sense::hover());
  r.enabled = enabled;
  float delta = 0;
  if (enabled) {
    InputState& in = ctx.input_mut();
    if (r.drag_started) {
      ctx.request_focus(id);
      r.has_focus = true;
    }
    if (r.dragged) delta += horizontal ? in.pointer_delta.x : in.pointer_delta.y;
    if (ctx.has_focus(id)) {
      r.has_focus = true;
      const Key decrease = horizontal ? Key::ArrowLeft : Key::ArrowUp;
      const Key increase = horizontal ? Key::ArrowRight : Key::ArrowDown;
      if (in.consume_key_any(decrease) > 0) delta -= step;
      if (in.consume_key_any(increase) > 0) delta += step;
    }
    for (const event::AccessRequest& req : in.consume_access_requests(id.value)) {
      switch (req.action) {
        case AccessAction::Decrement: delta -= step; break;
        case AccessAction::Increment: delta += step; break;
        case AccessAction::SetValue:
          if (req.value && std::isfinite(*req.value)) {
            // An absolute request replaces the movement gathered so far. With value 200 and range
            // 100 to 300, a request for 350 gives delta 100. Drags and steps are not clamped here.
            delta = std::clamp(static_cast<float>(*req.value), range.lo, range.hi) - value;
          }
          break;
        case AccessAction::Focus: ctx.request_focus(id); break;
        case AccessAction::Click: break;
      }
    }
    // Finite parts can still add up to infinity.
    if (!std::isfinite(delta)) delta = 0;
    r.changed = delta != 0;
  }
  result.response = r;
  result.delta = delta;

  AccessNode& node = ctx.access_node(id, Role::Splitter);
  node.label = label;
  node.value = number_text(value);
  node.orientation = orientation;
  node.disabled = !enabled;
  node.bounds = rect;
  // A disabled handle keeps its text value but offers no numbers or actions.
  if (enabled) {
    node.numeric_value = value;
    node.min_value = range.lo;
    node.max_value = range.hi;
    node.step = step;
    node.actions = {AccessAction::Focus, AccessAction::Increment, AccessAction::Decrement, AccessAction::SetValue};
  }

  if (enabled) {
    // Dragging outranks focus, and focus outranks hovering.
    const Color32 fill = r.dragged     ? drag_color
                         : r.has_focus ? focus_color
                         : r.hovered   ? hover_color
                                       : Color32::transparent();
    ui.painter().rect_filled(rect, {}, fill);
    if (r.hovered || r.dragged) {
      ctx.set_cursor_icon(horizontal ? CursorIcon::ResizeHorizontal : CursorIcon::ResizeVertical);
    }
  }
  return result;
}

}  // namespace tavrel::ui::resize
