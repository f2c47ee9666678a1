// What the Action Wizard decides apart from drawing: the list it shows, the
// selection it keeps, and the editor's rules for storing an action.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "actions/wizard_state.h"
#include "engine/actions.h"

namespace tavrel::desktop::actions_ui {

using Actions = std::vector<engine::actions::Action>;

// The built-in actions, then copies of the saved ones.
Actions all_actions(const Actions& saved);

// A selection naming no action of `all` becomes the first one's name (none
// when the list is empty).
void repair_selection(ActionWizardState& wizard, const Actions& all);

// The position of the first saved action bearing the selected name.
std::optional<std::size_t> saved_index(const ActionWizardState& wizard, const Actions& saved);

// The editor's verdict on its draft: the trimmed name belongs to a built-in
// or another saved action (the draft's own starting name never counts), and
// whether Save may store it (a free, non-blank name and at least one step).
struct DraftCheck {
  bool taken = false;
  bool can_save = false;
};
DraftCheck check_draft(const ActionWizardState& wizard, const Actions& saved);

// Stores the draft under its trimmed name: in place of the first saved
// action of its starting name, else at the end; it becomes the selection.
void save_draft(ActionWizardState& wizard, Actions& saved);

// Removes the selected saved action; the list selects its first again.
void delete_selected(ActionWizardState& wizard, Actions& saved);

// One step's line in the details: "{n}. {label}" and ": {text}" for a step
// whose text is not empty.
std::string step_line(std::size_t index, const engine::actions::Step& step);

}  // namespace tavrel::desktop::actions_ui
