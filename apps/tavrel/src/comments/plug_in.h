// What the comment tools plug into the application: their page steps
// (gestures and overlays), the composer and the quick bar over the canvas,
// their keys and page menu, and the inspector's Comments page. Comment
// Properties, the custom stamps and the link dialog plug in on their own
// (comment_props::plug_in, stamps_ui::plug_in, link_ui::plug_in).
#pragma once

namespace tavrel::desktop {
struct RoomContext;
}

namespace tavrel::desktop::comments {

void plug_in(RoomContext room);

}  // namespace tavrel::desktop::comments
