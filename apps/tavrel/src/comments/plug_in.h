// What the comment tools plug into the application: their page steps
// (gestures and overlays), the composer and the quick bar over the canvas,
// their keys and page menu, and the inspector's Comments page. Comment
// Properties, the custom stamps and the link dialog plug in on their own
// (comment_props::plug_in, stamps_ui::plug_in, link_ui::plug_in).
#pragma once

#include <string>

namespace tavrel::desktop {
struct RoomContext;
class RoomStates;
}  // namespace tavrel::desktop

namespace tavrel::desktop::comments {

struct CommentPrefs;

void plug_in(RoomContext room);
// The settings keys of the preferences (comment_prefs.h): "author" and
// "comment_styles", one object per tool by its command id.
void plug_in_settings(RoomContext room);

// The comment tools' preferences among the rooms' states, set to their
// defaults (the author from the environment, the nineteen styles): what the
// application holds as TavrelApp::comment_prefs.
CommentPrefs& start_prefs(RoomStates& states);
// Their author, for those who know the preferences by name only.
std::string& author_of(CommentPrefs& prefs);

}  // namespace tavrel::desktop::comments
