// The comment tools as the Comment canvas tool's choice, for the rooms that
// arm, name or test one by its command id without the tools' list itself
// (comments/comment_tool.h), so that a change to the list rebuilds only the
// comments room.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrel::desktop::comments {

struct CommentPrefs;

// The nineteen tools' command ids, which are also their keys in the settings,
// in the order of their choices.
// clang-format off
inline constexpr std::array<std::string_view, 19> kToolCommands = {
    "comment.note", "comment.freetext", "comment.highlight", "comment.underline", "comment.strikeout",
    "comment.squiggly", "comment.ink", "comment.line", "comment.arrow", "comment.square", "comment.circle",
    "comment.polygon", "comment.polyline", "comment.cloud", "comment.callout", "comment.caret",
    "comment.replace", "comment.attach", "comment.eraser",
};
// clang-format on

// The choice of the tool whose command id ("comment.note" …) equals `id`
// exactly.
std::optional<std::uint32_t> choice_of_command(std::string_view id);
// The command id of a tool's choice.
std::string_view command_of_choice(std::uint32_t choice);
// The Highlight tool, which also marks an area where no text is.
bool is_highlight(std::uint32_t choice);
// Keeps the tool as the last one used of its group of the commenting toolbar.
void remember_choice(CommentPrefs& prefs, std::uint32_t choice);

}  // namespace tavrel::desktop::comments
