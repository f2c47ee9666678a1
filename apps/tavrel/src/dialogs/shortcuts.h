// The Keyboard shortcuts dialog: the command table's key bindings, then the
// pointer and key gestures that the canvas and the page organiser handle
// themselves, drawn as one two-column table.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/command_labels.h"
#include "engine/commands.h"
#include "ui/context.h"

namespace tavrel::desktop::dialogs {

// The keys as shown, then what they do; both translated.
using ShortcutRow = std::pair<std::string, std::string>;

// One row per command of `table` with a shortcut, in table order: the
// shortcut's label and the translated label without its trailing "…".
std::vector<ShortcutRow> command_shortcut_rows(std::span<const engine::commands::CommandSpec> table,
                                               bool mac = commands::kMacOs);
// The fifteen gestures and keys of the canvas and the page organiser.
std::vector<ShortcutRow> gesture_rows(bool mac = commands::kMacOs);
// The command rows of the command table, then the gesture rows.
std::vector<ShortcutRow> shortcut_rows(bool mac = commands::kMacOs);
// The table in a scroll area at most 460 points high.
void shortcuts_table(ui::Ui& ui, std::span<const ShortcutRow> rows);

}  // namespace tavrel::desktop::dialogs
