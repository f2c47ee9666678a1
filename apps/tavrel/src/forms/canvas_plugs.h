// What the form tools do in the document area around the pages: the
// frame's start (the widgets' looks, preparation's frame), the editor of
// the field being filled over the pages, preparation's keys, and the field
// properties the pages asked for.
#pragma once

#include "canvas/area/page_steps.h"

namespace tavrel::desktop::forms_ui {

// Before the pages: the looks of the document's widgets are brought up to
// date, and preparation starts its frame over the document's fields.
void form_frame_step(ui::Ui& ui, canvas::AreaCx& cx);
// The editor of the field being filled lies over the pages; preparing a
// form keeps what was typed as an edit.
void field_editor_step(ui::Ui& ui, canvas::AreaCx& cx);
// While preparing: Escape cancels a field marquee alone (no later key sees
// it) or clears the selection, Delete or Backspace deletes the selected
// fields.
void form_keys(canvas::KeyCx& cx);
// A double click or the field menu's "Properties…" while preparing asks for
// the primary field's properties.
void field_properties(canvas::FrameEndCx& cx);

}  // namespace tavrel::desktop::forms_ui
