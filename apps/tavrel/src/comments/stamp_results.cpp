/*
 * Registers the Create Custom Stamp dialog, whose confirmation turns the draft into a stamp. The
 * handler keeps references to `stamps` and `tool`, so both must outlive the registered entry.
 */
#include <utility>

#include "app/comment_prefs.h"
#include "app/room_context.h"
#include "canvas/canvas_tool.h"
#include "comments/stamp_draft.h"
#include "dialogs/dialog_kinds.h"
#include "platform/text.h"

namespace tavrel::desktop::stamps_ui {

void plug_in(RoomContext cx, std::vector<comments::CustomStamp>& stamps, CanvasTool& tool) {
  dialogs::DialogKind entry;
  entry.title = "Create Custom Stamp";
  entry.confirm = [cx, &stamps, &tool](DialogOutcome&, Dialog) {
    // Leaves an empty draft behind, so the confirmed one is not used twice.
    StampDraft draft = std::exchange(cx.state<StampDraft>(), StampDraft{});
    comments::CustomStamp stamp;
    stamp.name = std::string(platform::trim_white_space(draft.name));
    stamp.category = std::string(platform::trim_white_space(draft.category));
    stamp.file = std::move(draft.file);
    stamp.data = std::move(draft.bytes);
    stamp.page = 0;
    stamps.push_back(std::move(stamp));
    // The index is that of the stamp just added, so this must follow push_back.
    tool = CanvasTool{CanvasTool::Kind::CustomStamp, static_cast<std::uint32_t>(stamps.size() - 1)};
  };
  cx.dialog_kinds.fill(Dialog::Kind::CreateStamp, std::move(entry));
}

}  // namespace tavrel::desktop::stamps_ui
