// What the confirmed page dialogs carry out, and the commands that open
// two of them; each change is one undo step on the active document, and
// what goes wrong is said in the status.
#pragma once

#include "dialogs/dialogs.h"

namespace tavrel::desktop {
struct RoomContext;
}

namespace tavrel::desktop::page_dialogs {

// The Split document parts, named after the document and written into a
// chosen folder (page_actions.cpp).
void split_active(RoomContext cx, files::SplitPlan plan);
// Extract pages: one new tab, or a file a page in a chosen folder, then
// the pages deleted when asked.
void extract_selection(RoomContext cx);
// Rotate Pages on the pages its choices keep.
void rotate_with_draft(RoomContext cx);
// The comment summary as a new, unsaved tab.
void summarize_comments(RoomContext cx);
// Offers the active document's stem as the name and opens Extract pages.
void open_extract_dialog(RoomContext cx);
// "page.replace": asks for the replacement file ("Open a document first"
// from Home) (replace_actions.cpp).
void replace_pages_dialog(RoomContext cx);
// The confirmed replacement, on the document it was chosen for.
void replace_with_draft(RoomContext cx);
// Set Page Boxes' OK; false when the edit was refused or there is nothing
// to do: the dialog stays open (page_boxes.cpp).
bool apply_page_boxes(RoomContext cx);

}  // namespace tavrel::desktop::page_dialogs
