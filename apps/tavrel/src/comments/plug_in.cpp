#include "comments/plug_in.h"

#include "app/tavrel_app.h"

namespace tavrel::desktop::comments {

void plug_in(TavrelApp& app) {
  // The dialog reads the selected comment itself.
  app.requests.handle<asks::CommentProps>(
      [&app](asks::CommentProps&) { app.dialog = Dialog{Dialog::Kind::CommentProps}; });
}

}  // namespace tavrel::desktop::comments
