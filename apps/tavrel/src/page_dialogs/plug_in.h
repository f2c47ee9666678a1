// What the page dialogs plug into the application: the crop and area-mark
// page steps, their dialog kinds with their confirmations, and their
// handlers of the request queue.
#pragma once

#include <string>

#include "cos/bytes.h"

namespace tavrel::desktop {
struct RoomContext;
}

namespace tavrel::desktop::page_dialogs {

void plug_in(RoomContext cx);

// The chosen file becomes the source of the Replace Pages dialog, its pages
// preset to the active view's selection (replace_actions.cpp).
void start_replace(RoomContext cx, std::string name, cos::SharedBuffer bytes);

}  // namespace tavrel::desktop::page_dialogs
