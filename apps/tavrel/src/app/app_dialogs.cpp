// The confirmations that are the application's own operations: the Recovery
// dialog (its body over the recoverable records) and Revert, each run at its
// step of the dialog host's fixed order.
#include <string>
#include <vector>

#include "app/tavrel_app.h"
#include "dialogs/dialog_kinds.h"

namespace tavrel::desktop {

void TavrelApp::plug_in_app_dialogs() {
  using Kind = Dialog::Kind;
  dialogs::DialogKind recovery;
  recovery.body = [this](ui::Ui& ui, Dialog, const ui::Tokens& colours, DialogOutcome&) {
    dialogs::recovery_body(ui, colours, recovered, file_layer.recovery_now());
    return false;
  };
  recovery.confirm = [this](DialogOutcome& outcome, Dialog) {
    std::vector<std::string> keys;
    for (const RecoveryMeta& record : recovered) keys.push_back(record.key);
    if (*outcome.recovery == RecoveryAnswer::Recover) {
      recover(keys);
    } else {
      discard_recovered(keys);
    }
  };
  dialog_kinds.fill(Kind::Recovery, std::move(recovery));
  // Revert keeps the body its room gave it.
  dialog_kinds.confirm_with(Kind::Revert, [this](DialogOutcome&, Dialog) { revert_active(); });
}

}  // namespace tavrel::desktop
