// Filling a form on the page with the Select tool: the field under the
// pointer sets the cursor, and a click focuses, toggles, chooses, presses
// or signs it, or says why it cannot.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "canvas/area/canvas.h"
#include "forms/fill/form_view.h"

namespace tavrel::desktop::canvas {

// A shown widget of `page` whose screen rectangle holds `point` (edges
// included): the first in field and widget order.
struct FieldHit {
  std::size_t field = 0;
  std::size_t widget = 0;
};
std::optional<FieldHit> field_at(std::span<const engine::FormField> fields, const forms_ui::FieldLooks& looks,
                                 std::size_t page, const PageXform& xform, std::span<const engine::PageInfo> pages,
                                 ui::Vec2 point);
// The cursor over a field.
ui::CursorIcon field_cursor(const engine::FormField& field, bool may_fill);

// The step of the page pass; true when it took the pointer.
bool form_filling_step(ui::Ui& ui, PageStepCx& cx);

}  // namespace tavrel::desktop::canvas
