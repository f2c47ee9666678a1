#include "comments/plug_in.h"

#include "app/tavrel_app.h"
#include "canvas/page_steps.h"
#include "comments/comment_steps.h"
#include "comments/quick_bar.h"

namespace tavrel::desktop::comments {

void plug_in(TavrelApp& app) {
  canvas::plug_page_step("comment gestures", canvas::comment_gesture_step);
  canvas::plug_page_step("comment and mark overlays", canvas::comment_overlay_step);
  canvas::plug_canvas_bar(canvas::quick_bar);
  // The dialog reads the selected comment itself.
  dialogs::DialogKind props;
  props.title = "Comment Properties";
  app.dialog_kinds.fill(Dialog::Kind::CommentProps, std::move(props));
  app.requests.handle<asks::CommentProps>(
      [&app](asks::CommentProps&) { app.dialog = Dialog{Dialog::Kind::CommentProps}; });
}

}  // namespace tavrel::desktop::comments
