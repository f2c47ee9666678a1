#include "comments/comment_tool.h"

#include "comments/comment_prefs.h"
#include "comments/tool_choice.h"

namespace tavrel::desktop::comments {

static_assert(kToolCommands.size() == static_cast<std::size_t>(CommentTool::Eraser) + 1);

std::string_view command_id(CommentTool tool) { return kToolCommands[static_cast<std::size_t>(tool)]; }

std::optional<CommentTool> from_command(std::string_view id) {
  for (std::size_t i = 0; i < kToolCommands.size(); ++i) {
    if (kToolCommands[i] == id) return static_cast<CommentTool>(i);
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

std::optional<std::uint32_t> choice_of_command(std::string_view id) {
  const auto tool = from_command(id);
  return tool ? std::optional(static_cast<std::uint32_t>(*tool)) : std::nullopt;
}

std::string_view command_of_choice(std::uint32_t choice) { return command_id(static_cast<CommentTool>(choice)); }

bool is_highlight(std::uint32_t choice) { return static_cast<CommentTool>(choice) == CommentTool::Highlight; }

void remember_choice(CommentPrefs& prefs, std::uint32_t choice) {
  remember_tool(prefs, static_cast<CommentTool>(choice));
}

}  // namespace tavrel::desktop::comments
