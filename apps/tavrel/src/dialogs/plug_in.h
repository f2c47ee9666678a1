// What the dialog host fills in itself: the bodies of the dialogs no room
// owns (Document Properties with its confirmation, Revert's question,
// Keyboard shortcuts), and the requests it answers until the features
// behind them come: the link dialog and the signature pad open without
// drafts.
#pragma once

namespace tavrel::desktop {
struct RoomContext;
}

namespace tavrel::desktop::dialogs {

void plug_in(RoomContext cx);

}  // namespace tavrel::desktop::dialogs
