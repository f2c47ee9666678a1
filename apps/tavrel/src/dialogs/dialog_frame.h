// The dialog host's modals, once a frame from the drawing step: the rooms'
// windows and then the one open dialog, each in a modal of its own when its
// state asks for it, above the application's prompts, and each answer acted
// on right after its modal. Later modals lie above earlier ones; only the
// top-most one answers Escape, and only its backdrop can be clicked.
#pragma once

#include <functional>
#include <optional>

#include "dialogs/dialog.h"
#include "dialogs/dialogs.h"
#include "ui/context.h"
#include "ui/theme.h"

namespace tavrel::desktop {

struct RoomContext;

namespace dialogs {

class DialogKinds;
struct RoomModal;

// What lies on top of the dialog host's modals this frame, read before any
// modal answers: the one open dialog above every room window, else the last
// room window open.
struct Stack {
  bool dialog = false;
  const RoomModal* top_room = nullptr;
  // Something of the host's lies above the prompts.
  bool any() const { return dialog || top_room != nullptr; }
};
Stack stack_of(const DialogKinds& kinds, const std::optional<Dialog>& dialog);

// Draws the open dialog's body into the frame's outcome (the application's
// `dialog_body`, which draws `dialogs::body`).
using BodyDrawer = std::function<void(ui::Ui&, Dialog, const ui::Tokens&, DialogOutcome&)>;

// The rooms' windows and the open dialog as `stack` found them on top, then
// what the dialog's body asked for: its confirmations (result_apply.h), the
// close decision, its command and revision; the drafts go once no dialog is
// open.
void show(RoomContext cx, ui::Context& ctx, const Stack& stack, const BodyDrawer& body);

}  // namespace dialogs
}  // namespace tavrel::desktop
