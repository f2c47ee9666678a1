// The kinds of dialog the feature rooms fill in: a room gives a kind its
// heading, width, body and what its confirmation does, from its `plug_in`.
// Whatever a room leaves out keeps the dialog host's own: a heading and
// width of its table, the standard footer, and a confirmation that does
// nothing.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "dialogs/dialog.h"
#include "dialogs/dialogs.h"
#include "ui/context.h"
#include "ui/theme.h"

namespace tavrel::desktop::dialogs {

struct DialogKind {
  // The heading's English key; empty: none.
  std::optional<std::string_view> title;
  // A heading that follows the dialog's choice, in place of `title`.
  std::function<std::string_view(Dialog)> heading;
  // The heading is a name, shown as it stands rather than translated.
  bool heading_is_name = false;
  // The content width, in points.
  std::optional<float> width;
  // The contents below the heading; true when they ended with buttons of
  // their own, else the standard footer follows.
  std::function<bool(ui::Ui&, Dialog, const ui::Tokens&, DialogOutcome&)> body;
  // What the confirmation does, run at its place in the fixed order of
  // results (result_apply.h); it may clear the outcome's `close`.
  std::function<void(DialogOutcome&, Dialog began)> confirm;
  // What the room lets go of once no dialog of the kind is open: a working
  // copy that lives only while its dialog does.
  std::function<void()> closed;
};

// A window a room keeps open by its own state (the update check's), drawn in
// a modal of its own after the prompts and before the one open dialog.
struct RoomModal {
  // The modal's identifier, the same in every frame.
  ui::Id id;
  // It is shown this frame.
  std::function<bool()> open;
  // Its contents.
  std::function<void(ui::Ui&, const ui::Tokens&)> body;
  // Right after the modal: what its buttons asked for is done, or, with
  // `dismissed` (Escape or the backdrop), it closes without doing anything.
  std::function<void(bool dismissed)> answer;
};

class DialogKinds {
 public:
  // Replaces what an earlier call gave the kind.
  void fill(Dialog::Kind kind, DialogKind entry) { kinds_[kind] = std::move(entry); }
  // Gives the kind its confirmation and keeps the rest it was given (for a
  // room whose results live apart from its dialog's body).
  void confirm_with(Dialog::Kind kind, std::function<void(DialogOutcome&, Dialog began)> confirm) {
    kinds_[kind].confirm = std::move(confirm);
  }
  // None when no room filled the kind.
  const DialogKind* find(Dialog::Kind kind) const {
    const auto it = kinds_.find(kind);
    return it == kinds_.end() ? nullptr : &it->second;
  }
  // Runs the kind's confirmation; false when it has none.
  bool confirm(Dialog::Kind kind, DialogOutcome& outcome, Dialog began) const {
    const DialogKind* entry = find(kind);
    if (entry == nullptr || !entry->confirm) return false;
    entry->confirm(outcome, began);
    return true;
  }
  // The kind's dialog is no longer open: its room lets go of what it kept
  // for it.
  void closed(Dialog::Kind kind) const {
    const DialogKind* entry = find(kind);
    if (entry != nullptr && entry->closed) entry->closed();
  }
  // A room's window, shown in the order added.
  void add_modal(RoomModal modal) { modals_.push_back(std::move(modal)); }
  std::span<const RoomModal> modals() const { return modals_; }
  // A room's window is open.
  bool modal_open() const {
    for (const RoomModal& m : modals_) {
      if (m.open && m.open()) return true;
    }
    return false;
  }
  // No dialog is open.
  void all_closed() const {
    for (const auto& [kind, entry] : kinds_) {
      if (entry.closed) entry.closed();
    }
  }

 private:
  std::map<Dialog::Kind, DialogKind> kinds_;
  std::vector<RoomModal> modals_;
};

// The content width of a dialog, in points: the room's, else the host's.
float content_width(const DialogKinds& kinds, Dialog::Kind kind);

}  // namespace tavrel::desktop::dialogs
