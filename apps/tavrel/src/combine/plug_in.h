// What the combine page plugs into the application: its answers to the
// files and the edit path (files become rows, a folder's files, undo and
// redo on its list) and its keys of the settings document.
#pragma once

namespace tavrel::desktop {
struct RoomContext;
}

namespace tavrel::desktop::combine_ui {

void plug_in(RoomContext cx);

}  // namespace tavrel::desktop::combine_ui
