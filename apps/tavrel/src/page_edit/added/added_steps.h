// The added items' steps in the page pass while content editing is on: the
// input that selects, moves, resizes and reopens them and starts text boxes
// with the Add text tool, and their outlines with the draft's editor.
#pragma once

#include "canvas/area/canvas.h"
#include "canvas/area/page_steps.h"

namespace tavrel::desktop::page_edit {

// Row "added content".
bool added_content_step(ui::Ui& ui, canvas::PageStepCx& cx);
// Row "added items": outlines, handles and the add-text editor.
bool added_items_step(ui::Ui& ui, canvas::PageStepCx& cx);

}  // namespace tavrel::desktop::page_edit
