#include "creation/plug_in.h"

#include <utility>

#include "app/room_context.h"
#include "creation/create_ui.h"
#include "dialogs/dialog_kinds.h"

namespace tavrel::desktop::create_ui {

void plug_in(RoomContext cx) {
  Creation& creation = cx.state<Creation>();
  dialogs::DialogKind images;
  images.title = "Create PDF from images";
  // The body ends with its own "Create" and "Cancel".
  images.body = [&creation](ui::Ui& ui, Dialog, const ui::Tokens& colours, DialogOutcome& outcome) {
    image_import_body(ui, creation.import, colours, outcome.create_images_now, outcome.close);
    return true;
  };
  images.confirm = [cx](DialogOutcome&, Dialog) { create_pending(cx); };
  // Images chosen for a PDF wait only while their dialog is open.
  images.closed = [&creation] { creation.import.reset(); };
  cx.dialog_kinds.fill(Dialog::Kind::CreateImages, std::move(images));
}

}  // namespace tavrel::desktop::create_ui
