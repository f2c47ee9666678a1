// What the comment tools plug into the application: their page steps
// (gestures and overlays), the quick bar over the canvas, the Comment
// Properties dialog kind and their handlers of the request queue.
#pragma once

namespace tavrel::desktop {
class TavrelApp;
}

namespace tavrel::desktop::comments {

void plug_in(TavrelApp& app);

}  // namespace tavrel::desktop::comments
