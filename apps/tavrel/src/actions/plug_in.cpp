#include "actions/wizard_state.h"
#include "app/room_context.h"
#include "dialogs/dialog_kinds.h"

namespace tavrel::desktop::actions_ui {

void plug_in(RoomContext cx) {
  dialogs::DialogKind entry;
  entry.title = "Action Wizard";
  entry.width = 620;
  cx.dialog_kinds.fill(Dialog::Kind::ActionWizard, std::move(entry));
}

}  // namespace tavrel::desktop::actions_ui
