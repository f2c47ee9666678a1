// The simple prompts that hold the window like a dialog: a protected
// document waiting for its password, and an address from a document waiting
// for the user's confirmation. Opening documents fills them; the dialogs
// draw them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "cos/bytes.h"
#include "files/remembered_files.h"

namespace tavrel::desktop {

struct PasswordPrompt {
  // The document's display name.
  std::string name;
  std::optional<std::filesystem::path> path;
  // Kept, so that a retry needs no second read.
  cos::SharedBuffer bytes;
  // What the user typed so far.
  std::string password;
  // "Incorrect password. Try again." after a wrong password.
  std::optional<std::string> error;
  // The crash-recovery record, when the document comes from crash recovery.
  std::optional<RecoveryMeta> recovery;
  // A command to run once the document is open.
  std::optional<std::string> command;
  // The document takes the focus when it opens.
  bool focus = true;
};

// Who asked for an address.
enum class LinkSource : std::uint8_t { Link, Button, Script };

struct PendingLink {
  std::string address;
  LinkSource source = LinkSource::Link;
};

}  // namespace tavrel::desktop
