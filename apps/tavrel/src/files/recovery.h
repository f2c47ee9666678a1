// The crash-recovery folder: a snapshot ("{key}.pdf", the document's bytes
// as a complete PDF file, still encrypted when the document is) and a
// description ("{key}.json") per document with unsaved changes. Keys are
// "{seconds}-{pid}-{document}". The folder is made 0700 and its files 0600.
//
// Every process that writes records holds a lock on "{pid}.lock" in the
// folder for as long as it runs, so that another process listing the folder
// (a second window, another login) neither offers nor deletes the records of
// a process that is still alive. A record whose process is gone (its lock
// file missing or not held) is a leftover to offer.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cos/bytes.h"
#include "files/remembered_files.h"
#include "platform/unique_fd.h"
#include "ui/portable.h"

namespace tavrel::desktop {

class RecoveryStore {
 public:
  // The store in `folder`, owned by the process `pid` (tests give another).
  explicit RecoveryStore(std::filesystem::path folder, pid_t pid = ::getpid());
  RecoveryStore(RecoveryStore&&) noexcept = default;
  RecoveryStore& operator=(RecoveryStore&&) noexcept = default;
  // Gives up the lock, removing the lock file while it still holds it.
  ~RecoveryStore();

  // The portable data folder's "Recovery", else the local application-data
  // folder's "Tavrel/Recovery"; none when neither is known. Not created.
  static std::optional<std::filesystem::path> default_dir(const ui::portable::Portable& portable);

  const std::filesystem::path& folder() const { return folder_; }
  pid_t pid() const { return pid_; }

  // Stores the record, replacing one with the same key: the folder made
  // when missing, the lock taken, the snapshot written, then the
  // description, each atomically. The first error's text.
  std::expected<void, std::string> write(const RecoveryMeta& meta, const cos::ByteStore& snapshot);
  // The snapshot's bytes, or the system's text of why it cannot be read.
  std::expected<cos::SharedBuffer, std::string> read(std::string_view key) const;
  // Deletes the description, then the snapshot; failures are ignored.
  void remove(std::string_view key) const;
  // The usable records, newest first (equal times in folder order). Broken
  // descriptions, descriptions without a snapshot and snapshots without a
  // description are deleted on the way, except those of another live
  // process, which are neither listed nor touched. Never fails.
  std::vector<RecoveryMeta> list() const;

 private:
  // Takes the process's lock on "{pid}.lock" when it has none yet.
  std::expected<void, std::string> claim();

  std::filesystem::path folder_;
  pid_t pid_;
  platform::UniqueFd lock_;
};

namespace recovery {

// The description file's text: the five members in their fixed order,
// indented by two spaces, no line feed after the closing brace.
std::string describe(const RecoveryMeta& meta);
// A description read back: members in any order, others ignored, "path"
// missing or null for none; none when a required member is missing or of
// the wrong type.
std::optional<RecoveryMeta> parse_description(std::string_view text);
// The key can stand as a file-name stem: not empty, "." or "..", and
// without a path separator, a drive colon or a NUL character.
bool plain_stem(std::string_view key);
// The process id a key "{seconds}-{pid}-{document}" names.
std::optional<pid_t> key_pid(std::string_view key);
// "just now", "{n} min ago" or "{n} h ago" for a copy saved at `saved_at`
// seen at `now` (seconds since 1970), translated.
std::string age_text(std::uint64_t saved_at, std::uint64_t now);

}  // namespace recovery
}  // namespace tavrel::desktop
