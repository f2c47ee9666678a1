// What making new documents plugs into the application: the "Create PDF
// from images" dialog kind.
#pragma once

namespace tavrel::desktop {
struct RoomContext;
}

namespace tavrel::desktop::create_ui {

void plug_in(RoomContext cx);

}  // namespace tavrel::desktop::create_ui
