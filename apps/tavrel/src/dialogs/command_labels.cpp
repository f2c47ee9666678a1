/*
 * Builds shortcut texts by putting the translated key name into a copy of the binding, which then
 * formats itself; tooltips reuse that label.
 */
#include "dialogs/command_labels.h"

#include "ui/i18n.h"

namespace tavrel::desktop::commands {

std::string shortcut_label(const engine::commands::Shortcut& shortcut, bool mac) {
  engine::commands::Shortcut shown = shortcut;
  shown.key = ui::i18n::key_name(shortcut.key);
  return shown.label(mac);
}

std::string command_tip(std::string_view tooltip, std::string_view id, bool mac) {
  std::string key;
  const engine::commands::CommandSpec* row = engine::commands::command(id);
  // Otherwise `key` stays empty and {key} is replaced by nothing.
  if (row != nullptr && row->shortcut) key = shortcut_label(*row->shortcut, mac);
  return ui::i18n::fmt(tooltip, {{"key", key}});
}

}  // namespace tavrel::desktop::commands
