#include "comments/plug_in.h"

#include "app/tavrel_app.h"
#include "canvas/page_steps.h"
#include "comments/canvas_plugs.h"
#include "comments/comment_steps.h"
#include "comments/edit_hooks.h"
#include "comments/page_menu.h"
#include "comments/quick_bar.h"

namespace tavrel::desktop::comments {

void plug_in(TavrelApp& app) {
  canvas::plug_page_step("comment gestures", canvas::comment_gesture_step);
  canvas::plug_page_step("comment and mark overlays", canvas::comment_overlay_step);
  canvas::plug_page_menu("comment menu", page_menu);
  canvas::plug_area_step("comment composer", composer_step);
  canvas::plug_area_step("quick bar",
                         [](ui::Ui& ui, canvas::AreaCx& cx) { canvas::quick_bar(ui, cx.app, cx.canvas); });
  canvas::plug_canvas_keys("comment keys", comment_keys);
  canvas::plug_page_tool(CanvasTool::Kind::Comment, {marks_text, marked});
  plug_edit_hooks();
  // The dialog reads the selected comment itself.
  dialogs::DialogKind props;
  props.title = "Comment Properties";
  app.dialog_kinds.fill(Dialog::Kind::CommentProps, std::move(props));
  app.requests.handle<asks::CommentProps>(
      [&app](asks::CommentProps&) { app.dialog = Dialog{Dialog::Kind::CommentProps}; });
}

}  // namespace tavrel::desktop::comments
