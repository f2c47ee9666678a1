#include "comments/comment_prefs.h"

#include "comments/comment_author.h"

namespace tavrel::desktop::comments {

CommentPrefs CommentPrefs::make_default() {
  CommentPrefs prefs;
  prefs.author = default_author();
  prefs.styles = default_styles();
  return prefs;
}

void remember_tool(CommentPrefs& prefs, CommentTool tool) { prefs.last_comment_tool[group_of(tool)] = tool; }

}  // namespace tavrel::desktop::comments
