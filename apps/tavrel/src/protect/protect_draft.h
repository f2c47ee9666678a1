// The working copy of Protect Using Password, kept for the whole run and not
// saved; the command that opens the dialog wipes what was typed last and
// starts a fresh one.
#pragma once

#include <string>

#include "engine/edit.h"

namespace tavrel::desktop {

struct RoomContext;

namespace protect_ui {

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

  std::string password;
  std::string confirm;
  // The permissions and level as the engine takes them; the passwords are
  // set only in the copy made when applying.
  engine::Protection protection = fresh_protection();
  // "Viewing": the password opens the document; else it guards the
  // restrictions only.
  bool open_password = true;
  bool advanced_open = false;
};

// The dialog's heading; its body and confirmation come with password
// protection.
void plug_in(RoomContext cx);

}  // namespace protect_ui
}  // namespace tavrel::desktop
