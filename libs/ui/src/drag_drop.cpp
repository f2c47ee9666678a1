/*
 * Lets widgets be dragged and keeps one drag payload per context in that context's data store.
 * Access to the slot goes through slot(), which creates it on first use and drops a payload once
 * its drag has ended. source() senses and paints the dragged widget but stores no payload itself.
 */
#include "ui/drag_drop.h"

namespace tavrel::ui::drag_drop {

namespace detail {

Slot& slot(Context& ctx) {
  static const Id key = Id::from("##drag-drop-slot");
  Slot* s = ctx.data_mut<Slot>(key);
  if (s == nullptr) {
    ctx.data_insert(key, Slot{});
    s = ctx.data_mut<Slot>(key);
  }
  if (s->payload.has_value() && s->since != ctx.frame_nr()) {
    const InputState& in = ctx.input();
    bool held = false;
    for (int b = 0; b < kPointerButtonCount; ++b) {
      const auto button = static_cast<PointerButton>(b);
      // A release in this frame still counts as held, so the payload can be taken now; a later
      // frame clears it.
      held = held || in.button_down(button) || in.button_released(button);
    }
    // Released in an earlier frame and taken by nobody: the drag is over.
    if (!held) s->payload.reset();
  }
  return *s;
}

}  // namespace detail

bool active(Context& ctx) { return detail::slot(ctx).payload.has_value(); }

Response source(Ui& ui, Id id, Rect rect, const std::function<void(Ui&, Rect, const Response&)>& paint) {
  Context& ctx = ui.ctx();
  const Response r = ui.interact(rect, id, Sense::draggable());
  paint(ui, rect, r);
  if (r.dragged) {
    ctx.set_cursor_icon(CursorIcon::Grabbing);
    const InputState& in = ctx.input();
    if (in.pointer_pos && in.press_origin) {
      // Pressed at (10, 10) with the pointer now at (30, 15), the copy is painted 20 right and 5
      // down.
      const Vec2 by = *in.pointer_pos - *in.press_origin;
      const Rect lifted{rect.min + by, rect.max + by};
      ctx.foreground_layer(id.with("##lifted"), [&](Ui& top) { paint(top, lifted, r); });
    }
  } else if (r.hovered) {
    ctx.set_cursor_icon(CursorIcon::Grab);
  }
  return r;
}

}  // namespace tavrel::ui::drag_drop
