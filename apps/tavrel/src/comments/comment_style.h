// The look of a comment tool's new comments, and each tool's default look.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "comments/comment_tool.h"

namespace tavrel::desktop::comments {

using Rgb = std::array<double, 3>;

// The look of one tool's new comments.
struct CommentStyle {
  CommentTool tool = CommentTool::Note;
  Rgb color{1.0, 0.82, 0.0};
  double opacity = 1.0;
  double width = 1.0;
  std::optional<Rgb> fill;

  friend bool operator==(const CommentStyle&, const CommentStyle&) = default;
};

// One style per tool, eraser first, each with its default look.
std::vector<CommentStyle> default_styles();

}  // namespace tavrel::desktop::comments
