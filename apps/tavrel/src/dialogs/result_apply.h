// What the open dialog's confirmations do, applied by the dialog frame right
// after the body in one fixed order and in two groups: the first before the
// frame decides whether the dialog closes, the second after its command and
// revision ran. Each confirmation acts once, and each change is one undo
// step. What a feature's confirmation does is its room's (dialog_kinds.h);
// a confirmation no room fills does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dialogs/dialogs.h"
#include "dialogs/result_drafts.h"

namespace tavrel::desktop::dialogs {

// The first group: from the Recovery answer to Document Properties. May
// clear `close` (printing did not start, field properties failed).
void apply_before_close(TavrelApp& app, DialogOutcome& outcome, Dialog began);
// The second group: alternate text, a new stamp, images to a PDF, text
// recognition, comparing and the accessibility check.
void apply_after_close(TavrelApp& app, DialogOutcome& outcome, Dialog began);

// None for no edit, the edit alone, or several as one batch under `label`.
std::optional<engine::Edit> one_step(std::vector<engine::Edit> edits, std::string label);
// A document's name without its trailing ".pdf", then ".PDF", extensions.
std::string export_base_name(std::string_view name);
// The codes of the checked categories that found something, in order, and
// the count of the checked ones' items.
std::pair<std::vector<std::uint8_t>, std::size_t> hidden_codes(std::span<const HiddenCategory> categories);
// The statuses after applying redaction marks and removing hidden items.
std::string redactions_applied(std::size_t marks);
std::string hidden_removed(std::size_t items);

}  // namespace tavrel::desktop::dialogs
