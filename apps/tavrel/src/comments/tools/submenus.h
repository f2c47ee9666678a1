// The "Set status" and "Colour" submenus of the canvas's comment menu: a
// status reply or a new colour for the comment, left as the menu's action.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "canvas/area/canvas.h"
#include "inspect/records.h"
#include "ui/context.h"

namespace tavrel::desktop::comments {

// A menu entry showing `text`, greyed unless `enabled`; whether it was
// clicked.
bool menu_entry(ui::Ui& menu, std::string_view text, bool enabled = true);

// Both rows, greyed and closed while `enabled` is false. A choice replaces
// `action` and closes the whole menu.
void status_colour_group(ui::Ui& menu, bool enabled, std::optional<CanvasAction>& action, std::size_t page,
                         std::size_t index, const std::string& author, const inspect::Annotation& comment);

}  // namespace tavrel::desktop::comments
