// How a command's key binding reads wherever it is shown (menus, tooltips,
// the palette, toolbars, the keyboard-shortcuts dialog): the same text in
// every place, in the notation of the system the program runs on.
#pragma once

#include <string>
#include <string_view>

#include "engine/commands.h"

namespace tavrel::desktop::commands {

#ifdef __APPLE__
inline constexpr bool kMacOs = true;
#else
inline constexpr bool kMacOs = false;
#endif

// "Ctrl+Shift+S" ("Ctrl" once even when both the command and the Control
// modifier are set), or on macOS "⇧⌘S"; only the key's name is translated.
std::string shortcut_label(const engine::commands::Shortcut& shortcut, bool mac = kMacOs);

// A tooltip template, already translated, with its {key} filled by the
// shortcut of the command `id`; empty when the command has none or the
// table has no such id.
std::string command_tip(std::string_view tooltip, std::string_view id, bool mac = kMacOs);

}  // namespace tavrel::desktop::commands
