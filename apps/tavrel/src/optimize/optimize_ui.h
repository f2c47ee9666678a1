// Making a smaller copy of the active document: the PDF Optimizer and the
// Space Audit, and the optimisation that runs on its worker and saves the
// copy. What the application's own code calls; the room's state is in
// optimize_state.h.
#pragma once

namespace tavrel::ui {
class Context;
}

namespace tavrel::desktop {

struct RoomContext;

namespace optimize_ui {

// The two dialogs' bodies and the PDF Optimizer's confirmation.
void plug_in(RoomContext cx);
// Reduce File Size: the fixed preset, nothing discarded, a copy only when
// it is smaller.
void reduce_file_size(RoomContext cx);
// The Space Audit of the active document, opened by itself; its OK goes on
// to the PDF Optimizer as from there.
void open_space_audit(RoomContext cx);
// Once a frame: the running job's progress notice, or its outcome.
void poll_optimize(RoomContext cx, ui::Context* ctx);

}  // namespace optimize_ui
}  // namespace tavrel::desktop
