// The Action Wizard's body, over the user's saved actions.
#pragma once

#include "actions/wizard.h"

namespace tavrel::ui {
class Ui;
struct Tokens;
}  // namespace tavrel::ui

namespace tavrel::desktop {

struct RoomContext;

namespace actions_ui {

// The list view, or the editor while a draft is open; true when the dialog
// is to close.
bool wizard_body(RoomContext cx, ui::Ui& ui, const ui::Tokens& tokens, Actions& saved);

}  // namespace actions_ui
}  // namespace tavrel::desktop
