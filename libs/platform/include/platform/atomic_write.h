// Replacing a file atomically: the new content goes to a hidden temporary
// sibling (created exclusively, mode 0600), is synced, takes the target's
// mode, and is renamed over the target; the folder is synced after. A reader
// sees the old file or the new one, never a part, and a failed write leaves
// the target as it was and no temporary file behind. Every program of the
// system writes files this way, each under its own form of temporary name.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/staging.h"

namespace tavrel::platform {

// How the temporary sibling is named ({name}: the target's file name cut to
// 128 bytes; {hex}: the attempt's 16-digit suffix).
enum class StagedForm : std::uint8_t {
  // ".{name}.tavrel-{hex}.tmp": the desktop program's files and settings.
  Desktop,
  // ".{name}.{hex}.tmp": the desktop's control file.
  Control,
  // ".{name}.{hex}.tavrel-tmp": the console program's files.
  Console,
};

struct AtomicOptions {
  StagedForm form = StagedForm::Desktop;
  // A new target is readable by its owner alone; otherwise it gets the
  // usual mode (0666 less the umask). A replaced target keeps its mode and,
  // where the system allows, its owner.
  bool private_new = true;
  // The target ends with mode 0600 even when it replaces a wider file.
  bool always_private = false;
  // Off: the file is moved into place only while nothing has its name.
  bool replace = true;
  // Where the suffixes come from; none: a fresh source of this thread.
  std::optional<staging::StagedSuffixes> suffixes;
};

class AtomicError {
 public:
  enum class Kind : std::uint8_t {
    // A system call failed: code() is its error number, path() what it touched.
    Io,
    // Every one of the 16 temporary names was taken.
    NamesTaken,
  };

  AtomicError(Kind kind, int code, std::filesystem::path path) : kind_(kind), code_(code), path_(std::move(path)) {}
  Kind kind() const { return kind_; }
  int code() const { return code_; }
  const std::filesystem::path& path() const { return path_; }
  // "every temporary file name tried is taken", else the system's text:
  // "Permission denied (os error 13)".
  std::string text() const;

 private:
  Kind kind_;
  int code_;
  std::filesystem::path path_;
};

// Writes the content into the open temporary file (open for reading too):
// 0, or an error number.
using AtomicFill = std::function<int(int fd)>;

// The one writer. True when the target now holds what `fill` wrote; false
// only without `replace`, when the name was taken (nothing is written then).
std::expected<bool, AtomicError> write_staged(const std::filesystem::path& path, const AtomicFill& fill,
                                              const AtomicOptions& options = {});

// The whole content at once.
std::expected<void, AtomicError> write_atomically(const std::filesystem::path& path, std::string_view bytes,
                                                  const AtomicOptions& options = {});

// A file that must not exist yet: false (nothing written) when the name is
// taken, also by a file that appeared while the content was written.
std::expected<bool, AtomicError> write_new_atomically(const std::filesystem::path& path, std::string_view bytes,
                                                      AtomicOptions options = {});

// The temporary sibling's name for `path` and a suffix, in the given form.
// The target's file name is taken when it is valid UTF-8 (else "save"; the
// console's form replaces invalid sequences instead) and cut to 128 bytes at
// a character boundary.
std::string staged_name(const std::filesystem::path& path, std::string_view suffix, StagedForm form);

}  // namespace tavrel::platform
