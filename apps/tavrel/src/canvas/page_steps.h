// The page pass's steps, filled by the rooms whose tools and overlays they
// are: the pass keeps its named rows in their order, and each room fills
// its own rows from its `plug_in`. A row nobody filled does nothing. The
// rows are the program's, the same for every application object.
#pragma once

#include <string_view>

#include "canvas/canvas.h"

namespace tavrel::desktop::canvas {

// One step of a tool or overlay on a page; true when it took the pointer.
using PageStep = bool (*)(ui::Ui&, PageStepCx&);
// Fills the row named `row` ("crop", "comment gestures", …); false, and
// nothing filled, when the pass has no row of that name.
bool plug_page_step(std::string_view row, PageStep step);

// The page menu's rows drawn first while form preparation has a field
// selected (`PagePass::field_menu`); none draws nothing there.
using FieldMenu = void (*)(ui::Ui& menu, PagePass& pass);
void plug_field_menu(FieldMenu menu);
FieldMenu plugged_field_menu();

// The bar a room floats over the canvas `canvas`, drawn last of the
// document area's frame (the comment tools' quick bar); none draws nothing.
using CanvasBar = void (*)(ui::Ui& ui, TavrelApp& app, const ui::Rect& canvas);
void plug_canvas_bar(CanvasBar bar);
CanvasBar plugged_canvas_bar();

}  // namespace tavrel::desktop::canvas
