#include "dialogs/dialog_frame.h"

#include <utility>

#include "app/room_context.h"
#include "canvas/area/requests.h"
#include "dialogs/dialog_kinds.h"
#include "dialogs/result_apply.h"

namespace tavrel::desktop::dialogs {
namespace {

const ui::Id kDialogModal = ui::Id::from("tavrel-dialog");

}  // namespace

Stack stack_of(const DialogKinds& kinds, const std::optional<Dialog>& dialog) {
  Stack stack;
  // The last room window shown lies above the others.
  for (const RoomModal& m : kinds.modals()) {
    if (m.open && m.open()) stack.top_room = &m;
  }
  stack.dialog = dialog.has_value();
  return stack;
}

void show(RoomContext cx, ui::Context& ctx, const Stack& stack, const BodyDrawer& body) {
  const ui::Tokens colours = ui::Tokens::get(ctx);
  // 1. The rooms' windows.
  for (const RoomModal& m : cx.dialog_kinds.modals()) {
    if (!m.open || !m.open()) continue;
    const bool top = !stack.dialog && &m == stack.top_room;
    const bool dismissed = ctx.modal(m.id, top, [&](ui::Ui& ui) { m.body(ui, colours); });
    if (m.answer) m.answer(dismissed);
  }

  // 2. The open dialog.
  if (!cx.dialog) {
    cx.dialog_kinds.all_closed();
    return;
  }
  const Dialog current = *cx.dialog;
  DialogOutcome outcome;
  outcome.next = current;
  const bool asks_close =
      ctx.modal(kDialogModal, stack.dialog, [&](ui::Ui& ui) { body(ui, current, colours, outcome); });
  // A "protect." command opens a dialog of its own: this one closes first,
  // so that the command's dialog is the one left open.
  const bool protect = outcome.command && outcome.command->starts_with("protect.");
  apply_before_close(cx, outcome, current);
  const bool closing_dialog = outcome.close || outcome.revision || protect || asks_close;
  if (closing_dialog) {
    cx.dialog.reset();
  } else {
    cx.dialog = outcome.next;
  }
  if (outcome.command) (void)cx.host.execute(*outcome.command);
  if (outcome.revision) cx.requests.push(asks::OpenRevision{*outcome.revision});
  apply_after_close(cx, outcome, current);
  // The drafts go after the second group, which still takes some of them.
  if (closing_dialog) cx.dialog_kinds.all_closed();
}

}  // namespace tavrel::desktop::dialogs
