// The canvas's one context menu, opened by a secondary click on the pages
// or the space around them: the parts the rooms plugged in, in order, the
// first that is the whole menu ending it (the field menu while form
// preparation has a field selected, then the comment tools' menu).
#pragma once

#include "canvas/area/canvas.h"
#include "ui/context.h"

namespace tavrel::desktop::canvas {

// The rows of the menu for the frame, in the menu `menu`.
void page_menu_rows(ui::Ui& menu, PagePass& pass);
// The menu on the pages' response `pages`, drawn after every page.
void page_context_menu(ui::Ui& ui, const ui::Response& pages, PagePass& pass);

}  // namespace tavrel::desktop::canvas
