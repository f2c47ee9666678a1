// The confirmations that are the application's own operations: the Recovery
// dialog (its body over the recoverable records), Revert, and the page
// dialogs' results, each run at its step of the dialog host's fixed order.
#include <string>
#include <utility>
#include <vector>

#include "app/tavrel_app.h"
#include "dialogs/dialog_kinds.h"

namespace tavrel::desktop {

void TavrelApp::plug_in_app_dialogs() {
  using Kind = Dialog::Kind;
  dialogs::DialogKind recovery;
  recovery.body = [this](ui::Ui& ui, Dialog, const ui::Tokens& colours, DialogOutcome&) {
    dialogs::recovery_body(ui, colours, recovered, recovery_now());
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
  // The kinds below keep the bodies their rooms gave them.
  dialog_kinds.confirm_with(Kind::Revert, [this](DialogOutcome&, Dialog) { revert_active(); });
  dialog_kinds.confirm_with(Kind::ReplacePages, [this](DialogOutcome&, Dialog) { replace_with_draft(); });
  dialog_kinds.confirm_with(Kind::SummarizeComments, [this](DialogOutcome&, Dialog) { summarize_comments(); });
  dialog_kinds.confirm_with(Kind::DuplicateField, [this](DialogOutcome& outcome, Dialog) {
    duplicate_field_with(std::move(*outcome.duplicate_edit));
  });
  dialog_kinds.confirm_with(Kind::Extract, [this](DialogOutcome&, Dialog) { extract_selection(); });
  dialog_kinds.confirm_with(Kind::RotatePages, [this](DialogOutcome&, Dialog) { rotate_with_draft(); });
  // A refused edit keeps the dialog open.
  dialog_kinds.confirm_with(Kind::PageBoxes, [this](DialogOutcome& outcome, Dialog) {
    if (!apply_page_boxes()) outcome.close = false;
  });
  dialog_kinds.confirm_with(Kind::NumberPages, [this](DialogOutcome& outcome, Dialog) {
    apply_page_labels(std::move(*outcome.page_labels_edit));
  });
  dialog_kinds.confirm_with(Kind::Split,
                            [this](DialogOutcome& outcome, Dialog) { split_active(std::move(*outcome.split_plan)); });
}

}  // namespace tavrel::desktop
