// The Edit text tool's steps in the page pass: the group selection of page
// objects, the page's own paragraphs, and the selection's outlines.
#pragma once

#include "canvas/area/canvas.h"
#include "canvas/area/page_steps.h"

namespace tavrel::desktop::page_edit {

// Row "object selection".
bool object_selection_step(ui::Ui& ui, canvas::PageStepCx& cx);
// Row "existing images and text paragraphs".
bool paragraph_step(ui::Ui& ui, canvas::PageStepCx& cx);
// Row "inline text editor and object selection overlay".
bool selection_overlay_step(ui::Ui& ui, canvas::PageStepCx& cx);
// Row "object selection keys": Escape clears the group.
void selection_keys(canvas::KeyCx& cx);

}  // namespace tavrel::desktop::page_edit
