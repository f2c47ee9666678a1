#include "canvas/view/autoscroll.h"

#include <cmath>
#include <optional>
#include <variant>

namespace tavrel::desktop {
namespace {

bool finite(ui::Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The rectangle both cover, edges included.
ui::Rect overlap(const ui::Rect& a, const ui::Rect& b) {
  return {{std::fmax(a.min.x, b.min.x), std::fmax(a.min.y, b.min.y)},
          {std::fmin(a.max.x, b.max.x), std::fmin(a.max.y, b.max.y)}};
}

}  // namespace

ui::Vec2 AutoScroll::update(ui::Ui& region, ui::Rect canvas) {
  ui::Context& ctx = region.ctx();
  const ui::InputState& in = ctx.input();
  std::optional<ui::Vec2> press;
  bool released = false;
  for (const ui::Event& e : in.events()) {
    const auto* b = std::get_if<ui::event::PointerButton>(&e);
    if (b == nullptr || b->button != ui::PointerButton::Middle) continue;
    if (b->pressed && !press && finite(b->pos)) press = b->pos;
    if (!b->pressed) released = true;
  }
  const bool held = in.button_down(ui::PointerButton::Middle);
  busy = press || released || dragging || held;

  // The pointer is not over the window at all.
  if (!in.pointer_pos) {
    dragging = false;
    last = {};
    return {};
  }
  const ui::Vec2 pointer = *in.pointer_pos;
  if (press && !dragging) {
    // The layer test sees the pointer, which stands at the press when the
    // frame holds it.
    const bool starts = !ctx.wants_keyboard_input() && overlap(canvas, region.clip_rect()).contains(*press) &&
                        region.pointer_on_layer();
    if (starts) {
      dragging = true;
      last = *press;
    }
  }
  if (dragging && finite(pointer)) {
    // The frame that lets go still moves by its last stretch.
    dragging = held;
    const ui::Vec2 delta = pointer - last;
    last = pointer;
    return finite(delta) ? delta : ui::Vec2{};
  }
  return {};
}

void AutoScroll::paint(ui::Ui& region) const {
  if (dragging) region.ctx().set_cursor_icon(ui::CursorIcon::Grabbing);
}

}  // namespace tavrel::desktop
