// The comment tools' two steps of the page pass: the gestures that draw,
// place, select, move, resize and erase comments, and the overlays that show
// the comment under the pointer, the selected one with its handles, the
// comment being drawn and a comment's tooltip.
#pragma once

#include "canvas/area/canvas.h"
#include "comments/tools/page_geometry.h"

namespace tavrel::desktop::canvas {

// The page's comment context for the frame.
comments::PageCx comment_page_cx(const PageStepCx& cx);
// The last move or resize of the comment that waits among the view's
// edits; none when none does.
const engine::Edit* pending_for(const DocView& view, std::size_t page, std::size_t index);

// Pointer input of the Select tool and the comment tools on the page: a
// finished gesture leaves its edit in the view's queued edits, a placing
// click its request (composer, attachment place) in the view. True while
// it holds the pointer (over a comment, or during its gesture).
bool comment_gesture_step(ui::Ui& ui, PageStepCx& cx);
// The outlines, handles, drawing in progress and tooltip of the comments.
bool comment_overlay_step(ui::Ui& ui, PageStepCx& cx);

}  // namespace tavrel::desktop::canvas
