// What the form tools plug into the application: their page steps
// (preparation, filling, field overlays), the field menu, the field
// properties dialog kinds and their handlers of the request queue, and the
// inspector's Fields page.
#pragma once

namespace tavrel::desktop {
struct RoomContext;
}

namespace tavrel::desktop::forms_ui {

void plug_in(RoomContext room);

}  // namespace tavrel::desktop::forms_ui
