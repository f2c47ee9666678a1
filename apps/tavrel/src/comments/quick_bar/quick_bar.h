// The floating bar at the canvas's top left: Select, Hand, the three groups
// of comment tools (each with a menu of its tools), Fill & Sign with its
// menu, and the active comment tool's style controls.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "canvas/area/page_steps.h"
#include "ui/context.h"

namespace tavrel::desktop::comments {
enum class CommentTool : std::uint8_t;
}  // namespace tavrel::desktop::comments

namespace tavrel::desktop::canvas {

// A comment tool's icon and its name in the bar.
std::string_view tool_icon(comments::CommentTool tool);
std::string_view tool_tooltip(comments::CommentTool tool);
// A group's tools in the order its menu lists them.
std::span<const comments::CommentTool> group_menu(std::size_t group);

// A Fill & Sign tool of the bar's menu: its choice, icon, label and command.
struct FillEntry {
  std::uint32_t choice = 0;
  std::string_view icon;
  std::string_view label;
  std::string_view command;
};
// The Fill & Sign menu's rows, in their order.
std::span<const FillEntry> fill_menu();

// The saved-signature entries at the end of the Fill & Sign menu, and the
// command one asks for; none offers nothing. A room's state, filled by the
// room that keeps the signatures.
struct FillSignEntries {
  std::function<std::optional<std::string_view>(ui::Ui&)> entries;
};

// The bar over the canvas, drawn after everything else of the frame; its
// buttons set the tool or run the tools' commands.
void quick_bar(ui::Ui& ui, AreaCx& cx);

}  // namespace tavrel::desktop::canvas
