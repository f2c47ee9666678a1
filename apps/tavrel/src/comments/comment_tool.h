// The nineteen comment tools, each with its command id and its group of the
// commenting toolbar.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrel::desktop::comments {

// The nineteen comment tools, in this order.
enum class CommentTool : std::uint8_t {
  Note,
  FreeText,
  Highlight,
  Underline,
  StrikeOut,
  Squiggly,
  Ink,
  Line,
  Arrow,
  Square,
  Circle,
  Polygon,
  PolyLine,
  Cloud,
  Callout,
  Caret,
  Replace,
  Attach,
  Eraser,
};

// "comment.note" … "comment.eraser": the tool's command id and its key in the
// settings.
std::string_view command_id(CommentTool tool);
// The tool whose command id equals `id` exactly.
std::optional<CommentTool> from_command(std::string_view id);
// The group of the commenting toolbar the tool belongs to: 0 notes, 1 text
// markup, 2 drawing.
std::size_t group_of(CommentTool tool);

struct CommentPrefs;
// Keeps `tool` as the last one used of its group of the commenting toolbar.
void remember_tool(CommentPrefs& prefs, CommentTool tool);

}  // namespace tavrel::desktop::comments
