// The measuring tools plugged into the window: their page step and the
// measuring panel's body.
#pragma once

namespace tavrel::desktop {
struct RoomContext;
}

namespace tavrel::desktop::measure_ui {

void plug_in(RoomContext room);

}  // namespace tavrel::desktop::measure_ui
