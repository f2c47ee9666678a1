// The Action Wizard's two views: the list of actions with their steps, and
// the editor of a saved action.
#include <algorithm>
#include <optional>
#include <string>

#include "actions/batch.h"
#include "actions/wizard.h"
#include "actions/wizard_body.h"
#include "app/room_context.h"
#include "dialogs/dialog_kinds.h"
#include "dialogs/dialogs.h"
#include "ui/context.h"
#include "ui/i18n.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::actions_ui {
namespace {

namespace i18n = ui::i18n;
using engine::actions::Action;
using engine::actions::Step;

// A built-in action's text is looked up for translation, while a user's own text is shown as
// typed. The result can be a view of `text`, so the action must outlive its use.
std::string_view shown(const Action& action, const std::string& text) {
  return action.builtin ? i18n::t(text) : std::string_view(text);
}

ui::FrameStyle panel(const ui::Tokens& tokens, float margin) {
  ui::FrameStyle style;
  style.inner_margin = ui::Margin::same(margin);
  style.fill = tokens.surface;
  style.corner_radius = ui::CornerRadius::same(6);
  return style;
}

// The list view; true when the dialog is to close.
bool list_view(RoomContext cx, ui::Ui& ui, const ui::Tokens& tokens, Actions& saved) {
  ActionWizardState& wizard = cx.state<ActionWizardState>();
  ui.label_in(i18n::t("Action Wizard"), ui::theme::semibold(18), tokens.text);
  ui.add_space(8);
  // A copy taken before drawing: Delete changes `saved` later in this frame, while `all` and
  // iterators into it stay valid.
  const Actions all = all_actions(saved);
  repair_selection(wizard, all);
  ui.horizontal([&](ui::Ui& row) {
    row.frame(panel(tokens, 6), 208.0f, [&](ui::Ui& list) {
      const float top = list.available_rect().min.y;
      for (const Action& action : all) {
        if (list.selectable(wizard.selected == action.name, shown(action, action.name)).clicked)
          wizard.selected = action.name;
      }
      // Keeps the list at least 260 high: entries that used 200 get 60 more, entries that used 300
      // get none.
      const float used = list.available_rect().min.y - top;
      if (used < 260) list.add_space(260 - used);
    });
    row.frame(ui::FrameStyle{}, std::nullopt, [&](ui::Ui& details) {
      const auto it = std::ranges::find(all, wizard.selected.value_or(""), &Action::name);
      if (it == all.end()) return;
      details.label_in(shown(*it, it->name), ui::theme::semibold(15), tokens.text);
      if (!it->description.empty())
        details.label_wrapped(shown(*it, it->description), ui::theme::medium(13), tokens.text_muted);
      details.add_space(6);
      details.label_in(i18n::t("Steps"), ui::theme::semibold(13), tokens.text);
      for (std::size_t i = 0; i < it->steps.size(); ++i) details.label(step_line(i, it->steps[i]));
    });
  });
  ui.add_space(10);
  bool close = false;
  std::optional<Action> start;
  ui.horizontal([&](ui::Ui& row) {
    // The missing old name marks a new action, which save_draft appends. The editor appears at the
    // next call, because wizard_body looks at `edit` before drawing.
    if (row.button(i18n::t("New Action…")).clicked) wizard.edit.emplace(std::nullopt, Action{});
    // Looked up after the list was drawn, so a click made in this frame counts. A selection that
    // is not a saved action gets neither button.
    if (const auto index = saved_index(wizard, saved)) {
      if (row.button(i18n::t("Edit…")).clicked) wizard.edit.emplace(saved[*index].name, saved[*index]);
      if (row.button(i18n::t("Delete")).clicked) delete_selected(wizard, saved);
    }
    row.horizontal_right_to_left([&](ui::Ui& right) {
      if (ui::widgets::pill_button(right, i18n::contextual("action wizard", "Start"), true).clicked) {
        close = true;
        const auto it = std::ranges::find(all, wizard.selected.value_or(""), &Action::name);
        if (it != all.end()) start = *it;
      }
      if (ui::widgets::pill_button(right, i18n::t("Close"), false).clicked) close = true;
    });
  });
  // Started only after both rows are drawn, from a copy, so the action handed over does not refer
  // to `all`.
  if (start) start_action(cx, std::move(*start));
  return close;
}

void edit_view(RoomContext cx, ui::Ui& ui, const ui::Tokens& tokens, Actions& saved) {
  ActionWizardState& wizard = cx.state<ActionWizardState>();
  // These refer into wizard.edit, which must hold a value here; wizard_body checks that. Saving or
  // cancelling empties it, so both wait until the end of the function.
  auto& [old_name, draft] = *wizard.edit;
  ui.label_in(old_name ? i18n::t("Edit Action") : i18n::t("New Action"), ui::theme::semibold(18), tokens.text);
  ui.add_space(8);
  const ui::Id grid = ui.make_id("action-edit");
  const ui::FontId body = ui.ctx().style().text_style(ui::TextStyle::Body);
  const auto field = [&](std::string_view label, std::string& text, std::string_view key) {
    ui.horizontal([&](ui::Ui& row) {
      row.label_in(i18n::t(label), body, tokens.text);
      // Pads labels to a column 110 wide: a label of 70 gets 40 more, one wider than 110 gets
      // none.
      row.add_space(std::max(0.0f, 110 - ui.ctx().text_width(body, i18n::t(label))));
      row.text_field_with_id(grid.with(key), text, i18n::t(label), 320, body, false);
    });
  };
  field("Action name:", draft.name, "name");
  field("Description:", draft.description, "description");
  ui.add_space(6);
  ui.label_in(i18n::t("Steps"), ui::theme::semibold(13), tokens.text);
  std::optional<std::size_t> remove;
  ui.frame(panel(tokens, 8), std::max(0.0f, ui.available_rect().width() - 16), [&](ui::Ui& steps) {
    if (draft.steps.empty()) {
      steps.label_in(i18n::t("Add the steps this action runs, in order."), body, tokens.text_muted);
      return;
    }
    // A removal is only noted here and done after the frame: erasing inside the loop would shift
    // the steps under it and leave `step` referring to the wrong one.
    for (std::size_t i = 0; i < draft.steps.size(); ++i) {
      Step& step = draft.steps[i];
      steps.horizontal([&](ui::Ui& row) {
        row.label(std::to_string(i + 1) + ". " + std::string(i18n::t(step.label())));
        if (step.takes_text())
          row.text_field_with_id(grid.with("step").with(i), step.text, i18n::t(step.label()), 220, body, false);
        row.horizontal_right_to_left([&](ui::Ui& right) {
          if (right.button(i18n::t("Remove")).clicked) remove = i;
        });
      });
    }
  });
  if (remove) draft.steps.erase(draft.steps.begin() + static_cast<std::ptrdiff_t>(*remove));
  const std::vector<Step> kinds = Step::all();
  // Clamps the remembered choice to the last kind: 9 with five kinds gives 4. Step::all() must not
  // be empty, as size() - 1 is unsigned.
  const std::size_t choice = std::min(wizard.step_choice, kinds.size() - 1);
  ui.horizontal([&](ui::Ui& row) {
    row.combo("action-step", i18n::t("Add Step"), i18n::t(kinds[choice].label()), [&](ui::Ui& list) {
      for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (list.selectable(i == choice, i18n::t(kinds[i].label())).clicked) {
          wizard.step_choice = i;
          list.close_popup();
        }
      }
    });
    // Adds a copy of the chosen kind. `choice` was fixed above, so a kind picked in this frame
    // takes effect in the next one.
    if (row.button(i18n::t("Add Step")).clicked) draft.steps.push_back(kinds[choice]);
  });
  ui.add_space(10);
  // Runs after the fields and step buttons so that the verdict covers this frame's typing, adding
  // and removing.
  const DraftCheck verdict = check_draft(wizard, saved);
  if (verdict.taken)
    ui.label_in(i18n::t("An action with this name already exists."), ui::theme::medium(12), tokens.text_muted);
  bool save = false;
  bool cancel = false;
  ui.horizontal_right_to_left([&](ui::Ui& row) {
    row.add_enabled(verdict.can_save, [&](ui::Ui& enabled) {
      // save_draft makes no check of its own, so the click is tied to the verdict here as well as
      // through the enabled state.
      save = ui::widgets::pill_button(enabled, i18n::t("Save"), true).clicked && verdict.can_save;
    });
    cancel = ui::widgets::pill_button(row, i18n::t("Cancel"), false).clicked;
  });
  if (save) {
    save_draft(wizard, saved);
  } else if (cancel) {
    wizard.edit.reset();
  }
}

}  // namespace

// An open draft takes over the whole body and returns false, so only the list view can ask for the
// dialog to close.
bool wizard_body(RoomContext cx, ui::Ui& ui, const ui::Tokens& tokens, Actions& saved) {
  if (cx.state<ActionWizardState>().edit) {
    edit_view(cx, ui, tokens, saved);
    return false;
  }
  return list_view(cx, ui, tokens, saved);
}

}  // namespace tavrel::desktop::actions_ui
