/*
 * Registers the wizard's dialog entry and, through a separate per-frame call, advances the action
 * batch that the wizard starts.
 */
#include "actions/batch.h"
#include "actions/wizard_body.h"
#include "actions/wizard_state.h"
#include "app/room_context.h"
#include "dialogs/dialog_kinds.h"
#include "dialogs/dialogs.h"

namespace tavrel::desktop::actions_ui {

void plug_in(RoomContext cx, std::vector<engine::actions::Action>& saved) {
  dialogs::DialogKind entry;
  // The body draws its own heading, which follows the view.
  entry.width = 620;
  // `saved` is captured by reference, so the vector must outlive the registered entry; `cx` is
  // copied.
  entry.body = [cx, &saved](ui::Ui& ui, Dialog, const ui::Tokens& tokens, DialogOutcome& outcome) {
    if (wizard_body(cx, ui, tokens, saved)) outcome.close = true;
    return true;
  };
  cx.dialog_kinds.fill(Dialog::Kind::ActionWizard, std::move(entry));
}

void jobs_step(RoomContext cx, ui::Context& ctx) { poll_batch(cx.state<Batch>(), cx.status, &ctx); }

}  // namespace tavrel::desktop::actions_ui
