// What the comment tools plug into the application: their page steps
// (gestures and overlays), the quick bar over the canvas, the Comment
// Properties dialog kind and their handlers of the request queue.
#pragma once

namespace tavrel::desktop {
struct RoomContext;
}

namespace tavrel::desktop::comments {

void plug_in(RoomContext room);

}  // namespace tavrel::desktop::comments
