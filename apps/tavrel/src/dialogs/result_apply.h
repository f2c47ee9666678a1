// What the open dialog's confirmations do, applied by the dialog frame right
// after the body in one fixed order and in two groups: the first before the
// frame decides whether the dialog closes, the second after its command and
// revision ran. Each confirmation acts once, and each change is one undo
// step. What a confirmation does is the room's of its kind (dialog_kinds.h),
// the application's for the page dialogs and Recovery; one no room fills
// does nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dialogs/dialogs.h"

namespace tavrel::desktop {

struct RoomContext;

namespace dialogs {

// The first group: from the Recovery answer to Document Properties. May
// clear `close` (printing did not start, field properties failed).
void apply_before_close(RoomContext cx, DialogOutcome& outcome, Dialog began);
// The second group: alternate text, a new stamp, images to a PDF, text
// recognition, comparing and the accessibility check.
void apply_after_close(RoomContext cx, DialogOutcome& outcome, Dialog began);

// None for no edit, the edit alone, or several as one batch under `label`.
std::optional<engine::Edit> one_step(std::vector<engine::Edit> edits, std::string label);

}  // namespace dialogs
}  // namespace tavrel::desktop
