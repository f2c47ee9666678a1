/*
 * Registers the title of the password-protection dialog under Dialog::Kind::Protect, leaving the
 * entry's other members at their defaults.
 */
#include "app/room_context.h"
#include "dialogs/dialog_kinds.h"
#include "protect/protect_draft.h"

namespace tavrel::desktop::protect_ui {

void plug_in(RoomContext cx) {
  dialogs::DialogKind entry;
  entry.title = "Protect Using Password";
  cx.dialog_kinds.fill(Dialog::Kind::Protect, std::move(entry));
}

}  // namespace tavrel::desktop::protect_ui
