#include "comments/comment_tool.h"

#include <array>

namespace tavrel::desktop::comments {
namespace {

// clang-format off
constexpr std::array<std::string_view, 19> kCommandIds = {
    "comment.note", "comment.freetext", "comment.highlight", "comment.underline", "comment.strikeout",
    "comment.squiggly", "comment.ink", "comment.line", "comment.arrow", "comment.square", "comment.circle",
    "comment.polygon", "comment.polyline", "comment.cloud", "comment.callout", "comment.caret",
    "comment.replace", "comment.attach", "comment.eraser",
};
// clang-format on

}  // namespace

std::string_view command_id(CommentTool tool) { return kCommandIds[static_cast<std::size_t>(tool)]; }

std::optional<CommentTool> from_command(std::string_view id) {
  for (std::size_t i = 0; i < kCommandIds.size(); ++i) {
    if (kCommandIds[i] == id) return static_cast<CommentTool>(i);
  }
  return std::nullopt;
}

std::size_t group_of(CommentTool tool) {
  switch (tool) {
    case CommentTool::Note:
    case CommentTool::FreeText:
    case CommentTool::Callout:
    case CommentTool::Attach: return 0;
    case CommentTool::Highlight:
    case CommentTool::Underline:
    case CommentTool::StrikeOut:
    case CommentTool::Squiggly:
    case CommentTool::Caret:
    case CommentTool::Replace: return 1;
    default: return 2;
  }
}

}  // namespace tavrel::desktop::comments
