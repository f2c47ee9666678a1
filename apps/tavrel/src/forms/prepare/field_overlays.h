// Form preparation's page steps: the pointer input that places, selects,
// moves and resizes fields, the boxes drawn over the widgets, and the field
// menu with its arrangement submenus.
#pragma once

#include <span>
#include <string_view>

#include "canvas/area/canvas.h"
#include "forms/prepare/prepare.h"

namespace tavrel::desktop::canvas {

// The pointer input of preparation mode on a page; true when it took the
// pointer.
bool form_authoring_step(ui::Ui& ui, PageStepCx& cx);
// Every widget of the page as a labelled box (preparation mode), the
// selection, handles and the rectangle being dragged; the highlight tint
// of the view option.
bool field_overlay_step(ui::Ui& ui, PageStepCx& cx);

// What the field menu works on.
struct FieldMenuCx {
  prepare::PrepareView& view;
  std::span<const engine::FormField> fields;
  std::vector<engine::Edit>& edits;
  FrameRequests& requests;
  bool may_modify = true;
};
// The rows of the page menu for the selected fields: the arrangement
// submenus when several are selected, "Properties…", "Duplicate…" and the
// deletion. Drawn by the page's context menu while a field is primary.
void field_menu(ui::Ui& menu, const FieldMenuCx& cx);
// The field menu over the pass's fields and selection while form
// preparation has a field selected, and then the whole page menu (its row
// "field menu"); nothing otherwise.
bool page_field_menu(ui::Ui& menu, PagePass& pass);
// One row of an arrangement submenu.
void arrange_item(ui::Ui& menu, const FieldMenuCx& cx, const FieldPick& primary, std::span<const FieldPick> others,
                  prepare::ArrangeOp op, std::string_view label);

}  // namespace tavrel::desktop::canvas
