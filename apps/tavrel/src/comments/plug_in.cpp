/*
 * Registers the comment tools' callbacks with the canvas, then their edit hooks, the inspector's
 * Comments page and their settings.
 */
#include "comments/plug_in.h"

#include "app/room_context.h"
#include "canvas/area/page_steps.h"
#include "comments/panel/panel.h"
#include "comments/quick_bar/quick_bar.h"
#include "comments/tools/canvas_plugs.h"
#include "comments/tools/comment_steps.h"
#include "comments/tools/edit_hooks.h"
#include "comments/tools/page_menu.h"

namespace tavrel::desktop::comments {

void plug_in(RoomContext room) {
  canvas::plug_page_step("comment gestures", canvas::comment_gesture_step);
  canvas::plug_page_step("comment and mark overlays", canvas::comment_overlay_step);
  canvas::plug_page_menu("comment menu", page_menu);
  canvas::plug_area_step("comment composer", composer_step);
  canvas::plug_area_step("quick bar", canvas::quick_bar);
  canvas::plug_canvas_keys("comment keys", comment_keys);
  // The three callbacks are matched by position, so their order matters.
  canvas::plug_page_tool(CanvasTool::Kind::Comment, {marks_text, replaces_text, marked});
  plug_edit_hooks();
  comments_panel::plug_in_page();
  // Only the settings are given the room; the calls above register without it.
  plug_in_settings(room);
}

}  // namespace tavrel::desktop::comments
