#include "creation/plug_in.h"

#include <utility>

#include "app/tavrel_app.h"
#include "creation/create_ui.h"

namespace tavrel::desktop::create_ui {

void plug_in(TavrelApp& app) {
  dialogs::DialogKind images;
  images.title = "Create PDF from images";
  // The body ends with its own "Create" and "Cancel".
  images.body = [&app](ui::Ui& ui, Dialog, const ui::Tokens& colours, DialogOutcome& outcome) {
    image_import_body(ui, app.creation->import, colours, outcome.create_images_now, outcome.close);
    return true;
  };
  // Images chosen for a PDF wait only while their dialog is open.
  images.closed = [&app] { app.creation->import.reset(); };
  app.dialog_kinds.fill(Dialog::Kind::CreateImages, std::move(images));
}

}  // namespace tavrel::desktop::create_ui
