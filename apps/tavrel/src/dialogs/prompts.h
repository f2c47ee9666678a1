// The simple prompts that hold the window like a dialog: a protected
// document waiting for its password, an address from a document waiting
// for the user's confirmation, and a close waiting for the answer about
// unsaved work. Opening and closing documents fill them; the dialogs draw
// them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "cos/bytes.h"
#include "engine/session.h"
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

// A close that waits for the answer about unsaved work: one tab, or the
// whole window.
namespace pending_close {
struct Tab {
  engine::DocId id;
};
struct Quit {};
// Every tab closes.
struct AllTabs {};
}  // namespace pending_close
using PendingClose = std::variant<pending_close::Tab, pending_close::Quit, pending_close::AllTabs>;

// The answers of the unsaved-changes prompt.
enum class CloseChoice : std::uint8_t { DontSave, Save, Cancel };

}  // namespace tavrel::desktop
