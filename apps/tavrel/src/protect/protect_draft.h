// The working copy of Protect Using Password, kept for the whole run and not
// saved; the command that opens the dialog wipes what was typed last and
// starts a fresh one. What was typed is wiped again on Cancel, when the
// dialog closes, once the request is built and when the program quits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/edit.h"

namespace tavrel::desktop {

struct RoomContext;

namespace protect_ui {

// How hard the first password is to guess, by its length in characters and
// the kinds of character it mixes.
enum class Strength : std::uint8_t { Weak, Medium, Strong };
Strength strength(std::string_view password);
// "Weak", "Medium", "Strong" (English keys).
std::string_view strength_word(Strength s);

// The compatibility level's label (0 to 3), an English key.
std::string_view level_label(std::uint8_t method);

// A fresh draft: nothing typed, "Viewing", the advanced options closed,
// 256-bit AES, everything encrypted, printing at high resolution, screen
// readers allowed, copying and changes not.
struct ProtectDraft {
  static engine::Protection fresh_protection() {
    engine::Protection p;
    p.allow_screen_readers = true;
    p.printing = 2;
    return p;
  }

  ProtectDraft() = default;
  ProtectDraft(const ProtectDraft&) = default;
  ProtectDraft& operator=(const ProtectDraft&) = default;
  // What was typed does not outlive the draft (the program's quit).
  ~ProtectDraft() { forget(); }

  std::string password;
  std::string confirm;
  // The permissions and level as the engine takes them; the passwords are
  // set only in the copy made when applying.
  engine::Protection protection = fresh_protection();
  // "Viewing": the password opens the document; else it guards the
  // restrictions only.
  bool open_password = true;
  bool advanced_open = false;

  // Why the draft cannot be applied yet (an English key), none when it can.
  std::optional<std::string_view> problem() const;
  // The engine's request: the typed password as the open password
  // ("Viewing") or the permissions password ("Editing").
  engine::Edit edit() const;
  // Wipes both typed passwords and starts afresh.
  void forget();
};

// Applies the draft to the active document as one undoable step; the draft
// is wiped whatever the engine answers, and so is the request's copy.
bool apply(RoomContext cx, ProtectDraft& draft);

// The dialog's heading, body and confirmation.
void plug_in(RoomContext cx);

}  // namespace protect_ui
}  // namespace tavrel::desktop
