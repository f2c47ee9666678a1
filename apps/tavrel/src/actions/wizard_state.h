// The Action Wizard's working state, kept for the whole run and not saved:
// the commands that open the wizard choose its action.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/actions.h"

namespace tavrel::ui {
class Context;
}

namespace tavrel::desktop {

struct RoomContext;

namespace actions_ui {

// The chosen action and the one being edited (its old name when it is an
// existing user action, and the draft).
struct ActionWizardState {
  std::optional<std::string> selected;
  std::optional<std::pair<std::optional<std::string>, engine::actions::Action>> edit;
  // The step kind chosen in the editor's "Add Step" list.
  std::size_t step_choice = 0;
};

// The wizard's width and body over the user's saved actions.
void plug_in(RoomContext cx, std::vector<engine::actions::Action>& saved);
// Once a frame: the running batch's progress, or its summary.
void jobs_step(RoomContext cx, ui::Context& ctx);

}  // namespace actions_ui
}  // namespace tavrel::desktop
