#include "credits/plug_in.h"

#include <string>
#include <utility>

#include "credits/about.h"
#include "dialogs/dialog_kinds.h"

namespace tavrel::desktop::credits {

void plug_in(dialogs::DialogKinds& kinds) {
  dialogs::DialogKind about;
  about.width = 780;
  // The standard footer follows; a community link runs as a command.
  about.body = [](ui::Ui& ui, Dialog, const ui::Tokens& colours, DialogOutcome& outcome) {
    if (const auto link = about_body(ui, colours)) outcome.command = std::string(*link);
    return false;
  };
  kinds.fill(Dialog::Kind::About, std::move(about));
}

}  // namespace tavrel::desktop::credits
