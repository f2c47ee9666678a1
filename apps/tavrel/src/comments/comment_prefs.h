// The comment preferences the settings keep: the author written into new
// comments and one saved look per comment tool. The user's custom stamps are
// comments/stamps/custom_stamp.h.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "comments/comment_style.h"
#include "comments/comment_tool.h"

namespace tavrel::desktop::comments {

struct CommentPrefs {
  std::string author;
  std::vector<CommentStyle> styles;
  // The last tool used in each group of the commenting toolbar (notes, text
  // markup, drawing); not saved.
  std::array<CommentTool, 3> last_comment_tool{CommentTool::Note, CommentTool::Highlight, CommentTool::Ink};

  // The author from the environment, the nineteen default styles.
  static CommentPrefs make_default();
};

}  // namespace tavrel::desktop::comments
