/*
 * Holds the wizard's decisions as functions over its state and the list of saved actions. Actions
 * are identified by name alone: the state keeps a name as the selection, and saved_index turns it
 * back into a position when one is needed. While editing, check_draft gives the verdict that must
 * come before save_draft, which does not test the draft itself. Built-in actions are fetched anew
 * on each use.
 */
#include "actions/wizard.h"

#include <algorithm>
#include <string_view>

#include "ui/i18n.h"

namespace tavrel::desktop::actions_ui {
namespace {

namespace i18n = ui::i18n;

std::string trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

bool named(const Actions& list, std::string_view name) {
  return std::ranges::any_of(list, [&](const engine::actions::Action& a) { return a.name == name; });
}

}  // namespace

Actions all_actions(const Actions& saved) {
  Actions all = engine::actions::builtin();
  all.insert(all.end(), saved.begin(), saved.end());
  return all;
}

void repair_selection(ActionWizardState& wizard, const Actions& all) {
  if (wizard.selected && named(all, *wizard.selected)) return;
  wizard.selected = all.empty() ? std::nullopt : std::optional(all.front().name);
}

std::optional<std::size_t> saved_index(const ActionWizardState& wizard, const Actions& saved) {
  if (!wizard.selected) return std::nullopt;
  const auto it = std::ranges::find(saved, *wizard.selected, &engine::actions::Action::name);
  if (it == saved.end()) return std::nullopt;
  return static_cast<std::size_t>(it - saved.begin());
}

DraftCheck check_draft(const ActionWizardState& wizard, const Actions& saved) {
  if (!wizard.edit) return {};
  const auto& [old_name, draft] = *wizard.edit;
  const std::string name = trimmed(draft.name);
  // Keeping the name must not clash with the draft's own saved entry: with old name "A", typing "
  // A " still counts as own, while "B" is taken if another saved action has it.
  const bool own = old_name && *old_name == name;
  DraftCheck out;
  out.taken = named(engine::actions::builtin(), name) || (!own && named(saved, name));
  out.can_save = !out.taken && !name.empty() && !draft.steps.empty();
  return out;
}

void save_draft(ActionWizardState& wizard, Actions& saved) {
  if (!wizard.edit) return;
  // The draft is moved out before reset() destroys it; the steps below work on these locals.
  auto [old_name, draft] = std::move(*wizard.edit);
  wizard.edit.reset();
  draft.name = trimmed(draft.name);
  draft.builtin = false;
  wizard.selected = draft.name;
  const auto it = old_name ? std::ranges::find(saved, *old_name, &engine::actions::Action::name) : saved.end();
  if (it != saved.end()) {
    *it = std::move(draft);
  } else {
    saved.push_back(std::move(draft));
  }
}

void delete_selected(ActionWizardState& wizard, Actions& saved) {
  // A selection that matches no saved action yields no index, so nothing is erased, yet the
  // selection is still cleared.
  if (const auto index = saved_index(wizard, saved)) saved.erase(saved.begin() + static_cast<std::ptrdiff_t>(*index));
  wizard.selected.reset();
}

std::string step_line(std::size_t index, const engine::actions::Step& step) {
  std::string line = std::to_string(index + 1) + ". " + std::string(i18n::t(step.label()));
  if (step.takes_text() && !step.text.empty()) line += ": " + step.text;
  return line;
}

}  // namespace tavrel::desktop::actions_ui
