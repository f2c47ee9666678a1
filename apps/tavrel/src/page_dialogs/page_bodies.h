// The bodies of the page dialogs: Split document, Extract pages, Rotate
// Pages, Replace Pages, Summarize Options, Number pages, Duplicate Field and
// Set Page Boxes. They edit the drafts on the application in place (every
// clamp is applied again each frame) and report the decision through the
// frame's outcome; the frame's apply step carries it out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "dialogs/dialog.h"
#include "dialogs/dialogs.h"
#include "engine/edit.h"
#include "organize/boxes.h"
#include "page_dialogs/page_drafts.h"
#include "ui/context.h"
#include "ui/theme.h"

namespace tavrel::desktop {
struct RoomContext;
}

namespace tavrel::desktop::page_dialogs {

// Draws the contents and buttons of a page dialog below its heading; false
// for any other kind, which draws nothing.
bool body(ui::Ui& ui, Dialog dialog, const ui::Tokens& colours, RoomContext app, DialogOutcome& outcome);

// The byte limit of a split "At most" `mb` MB: rounded towards zero,
// negative to 0, beyond the 64-bit range its maximum.
std::uint64_t size_limit(double mb);

// Number pages' preview of the draft's range: "A-i, A-ii … A-iii", or the
// one label when the range is one page.
std::string labels_preview(const LabelsDraft& draft);

// The Set Page Boxes body (page_boxes.cpp).
void boxes_body(ui::Ui& ui, RoomContext app, const ui::Tokens& colours, DialogOutcome& outcome);
// Set Page Boxes: fills the margins from the page's box of the draft's kind
// when they were not read from that page and kind yet (the media box reads
// as four zeros), rounded to 0.01 pt and never negative.
void load_margins(BoxesDraft& draft, std::size_t current, std::span<const organize::boxes::BoxSet> boxes);
// The edit OK makes; none when the pages are empty.
std::optional<engine::Edit> boxes_edit(const BoxesDraft& draft, std::size_t current, std::size_t count);

}  // namespace tavrel::desktop::page_dialogs
