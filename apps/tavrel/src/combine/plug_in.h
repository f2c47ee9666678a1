// What the combine page plugs into the application: its answers to the
// files and the edit path (files become rows, a folder's files, undo and
// redo on its list) and its keys of the settings document.
#pragma once

namespace tavrel::ui {
class Context;
class Ui;
}  // namespace tavrel::ui

namespace tavrel::desktop {
struct RoomContext;
}

namespace tavrel::desktop::combine_ui {

void plug_in(RoomContext cx);

// The little of the page's state the window's frame follows, so that the
// frame needs no header of the page's state: whether the page is open and in
// front of the documents, whether it shows a page's preview, and putting it
// behind a document tab.
bool in_front(RoomContext cx);
bool previewing(RoomContext cx);
void put_behind(RoomContext cx);

// The page, once a frame while it is in front (combine/page/page.cpp).
void page(RoomContext cx, ui::Ui& ui);
// "Close Combine files?" while the tab waits to close with files listed.
void close_prompt(RoomContext cx, ui::Context& ctx);
// The cards' pictures at the frame's end, the page shown or not
// (combine/cards/card_view.cpp).
void thumbs_frame(RoomContext cx, ui::Context& ctx);

}  // namespace tavrel::desktop::combine_ui
