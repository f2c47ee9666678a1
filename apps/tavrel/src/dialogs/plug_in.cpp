#include "dialogs/plug_in.h"

#include "app/tavrel_app.h"

namespace tavrel::desktop::dialogs {

void plug_in(TavrelApp& app) {
  app.requests.handle<asks::LinkProps>([&app](asks::LinkProps&) { app.dialog = Dialog{Dialog::Kind::LinkProps}; });
  app.requests.handle<asks::SignaturePad>(
      [&app](asks::SignaturePad&) { app.dialog = Dialog{Dialog::Kind::Signature}; });
}

}  // namespace tavrel::desktop::dialogs
