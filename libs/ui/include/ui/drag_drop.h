// The window's drag-and-drop slot: one typed payload at a time, put there
// when a drag starts, readable while it goes on, taken by the widget that
// accepts the drop, and dropped when the pointer is released anywhere else.
// A widget that waits for another type sees nothing.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "ui/context.h"

namespace tavrel::ui::drag_drop {

namespace detail {
struct Slot {
  std::any payload;
  std::uint64_t since = 0;
};
// The slot, emptied first when the drag that filled it is over: no pointer
// button is down and none was released in this frame.
Slot& slot(Context& ctx);
}  // namespace detail

// Starts a drag carrying `payload`, in place of any other.
template <class T>
void set(Context& ctx, T payload) {
  detail::Slot& s = detail::slot(ctx);
  s.payload = std::move(payload);
  s.since = ctx.frame_nr();
}

// The payload while a drag of type T goes on (and in the frame of its
// release); none for another type.
template <class T>
const T* peek(Context& ctx) {
  return std::any_cast<T>(&detail::slot(ctx).payload);
}

// Whether any drag goes on.
bool active(Context& ctx);

// The payload of type T taken out of the slot, ending the drag; none (and
// the slot kept) for another type.
template <class T>
std::optional<T> take(Context& ctx) {
  detail::Slot& s = detail::slot(ctx);
  T* p = std::any_cast<T>(&s.payload);
  if (p == nullptr) return std::nullopt;
  std::optional<T> out(std::move(*p));
  s.payload.reset();
  return out;
}

// What `accept` saw: the payload is over `rect` (`hovering`), and, in the
// frame the primary button is released there, the payload itself.
template <class T>
struct Drop {
  const T* hovering = nullptr;
  std::optional<T> dropped;
};

// A drop target over `rect`: while a payload of type T is dragged over it
// `hovering` points at it; when the primary button is released over it the
// target takes it.
template <class T>
Drop<T> accept(Context& ctx, Rect rect) {
  Drop<T> d;
  const InputState& in = ctx.input();
  if (!in.pointer_pos || !rect.contains(*in.pointer_pos)) return d;
  d.hovering = peek<T>(ctx);
  if (d.hovering != nullptr && in.button_released(PointerButton::Primary)) {
    d.dropped = take<T>(ctx);
    d.hovering = nullptr;
  }
  return d;
}

// A drag source over `rect`: a press there starts a drag. The pointer shows
// an open hand over it and a closed one while it is dragged; `paint` draws
// the source in place and, while it is dragged, once more on a top layer,
// moved with the pointer.
Response source(Ui& ui, Id id, Rect rect, const std::function<void(Ui&, Rect, const Response&)>& paint);

// The same, whose drag carries `payload`.
template <class T>
Response source(Ui& ui, Id id, Rect rect, T payload, const std::function<void(Ui&, Rect, const Response&)>& paint) {
  const Response r = source(ui, id, rect, paint);
  if (r.drag_started) set<T>(ui.ctx(), std::move(payload));
  return r;
}

}  // namespace tavrel::ui::drag_drop
