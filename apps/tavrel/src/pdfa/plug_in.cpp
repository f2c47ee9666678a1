#include "app/room_context.h"
#include "dialogs/dialog_kinds.h"
#include "pdfa/pdfa_state.h"

namespace tavrel::desktop::pdfa_ui {

void plug_in(RoomContext cx) {
  dialogs::DialogKind entry;
  // PDF/A is a name, not a phrase to translate.
  entry.title = "PDF/A";
  entry.heading_is_name = true;
  cx.dialog_kinds.fill(Dialog::Kind::PdfA, std::move(entry));
}

}  // namespace tavrel::desktop::pdfa_ui
