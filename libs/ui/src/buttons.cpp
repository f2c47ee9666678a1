/*
 * Shows one icon button: it takes the space, senses the pointer and focus, records the button for
 * accessibility and then paints fill, border, icon and focus ring in that order, so that the ring
 * lies on top. A size out of range still yields a response and a disabled node, but no space and
 * no painting.
 */
#include "ui/buttons.h"

#include <algorithm>
#include <cmath>

namespace tavrel::ui::buttons {
namespace {

bool valid_side(float v) { return std::isfinite(v) && v > 0 && v <= kMaxButtonSide; }

}  // namespace

// The order is the precedence: selected hides pressed, and pressed hides hovered. Without
// press_feedback a held button falls through to its hovered or idle look.
const IconButtonVisuals& IconButtonStyle::visuals(bool is_selected, bool is_hovered, bool is_pressed) const {
  if (is_selected) return selected;
  if (is_pressed && press_feedback) return pressed;
  if (is_hovered) return hovered;
  return idle;
}

Response IconButton::show(Ui& ui, const IconPainter& paint_icon) const {
  const bool valid = valid_side(size.x) && valid_side(size.y);
  // Buttons without a label share one salt; auto_id still tells them apart by their order in the
  // frame.
  const Id id = ui.auto_id(label.empty() ? std::string_view("icon-button") : label);
  Response r;
  if (valid) {
    const Rect rect = ui.allocate_exact_size(size);
    r = ui.interact(rect, id, Sense::clickable());
  } else {
    // No space taken: a zero-size rectangle at the layout's cursor.
    const Vec2 at = ui.available_rect().min;
    r = ui.interact({at, at}, id, Sense::hover());
    r.enabled = false;
  }
  const bool enabled = valid && ui.is_enabled();
  r.enabled = enabled;

  AccessNode& node = ui.ctx().access_node(id, Role::Button);
  node.label = label;
  node.selected = selected;
  node.disabled = !enabled;
  node.bounds = r.rect;
  if (enabled) node.actions = {AccessAction::Click, AccessAction::Focus};

  // Without a style the button works and is recorded, but paints nothing.
  if (!valid || style == nullptr) return r;
  const IconButtonVisuals& v = style->visuals(selected, r.hovered, r.is_pointer_button_down_on);
  Painter painter = ui.painter();
  const Rect rect = r.rect;
  const float half_side = std::min(rect.width(), rect.height()) / 2;
  // A stroke wider than half the shorter side would cross itself, so it is capped there.
  const float border = std::isfinite(v.stroke_width) && v.stroke_width > 0 ? std::min(v.stroke_width, half_side) : 0;
  painter.rect_filled(rect, style->corner_radius, v.fill);
  if (border > 0) painter.rect_stroke_inside(rect, style->corner_radius, border, v.stroke_color);
  if (paint_icon) paint_icon(ui, rect, v.icon_color);
  if (r.has_focus && rect.width() > 4 && rect.height() > 4 && std::isfinite(style->focus_width) &&
      style->focus_width > 0 && !style->focus_color.is_transparent()) {
    // The ring sits 2 points in on each side, which is why the button must be more than 4 points
    // wide and high.
    const Rect ring = rect.shrink(2);
    const float width = std::min(style->focus_width, std::min(ring.width(), ring.height()) / 2);
    if (width > 0) painter.rect_stroke_inside(ring, style->corner_radius, width, style->focus_color);
  }
  return r;
}

}  // namespace tavrel::ui::buttons
