// The desktop program's one way of replacing a file: atomically, through a
// hidden ".{name}.tavrel-{hex}.tmp" beside it; a replaced file keeps its
// mode (and owner where allowed), a new one gets the usual mode.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "cos/bytes.h"
#include "platform/abandoned_staged.h"
#include "platform/atomic_write.h"
#include "platform/text.h"

namespace tavrel::desktop::editing {

inline platform::AtomicOptions options() {
  platform::AtomicOptions o;
  o.form = platform::StagedForm::Desktop;
  o.private_new = false;
  return o;
}

inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The folder a file is in ("." for a bare name).
inline std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// A save that was killed leaves its temporary file (often as large as the
// document) beside the target: every save into a folder, and every opening of
// a document, first clears those of writers that are gone.
inline void remove_abandoned_beside(const std::filesystem::path& path) {
  (void)platform::remove_abandoned_staged(folder_of(path));
}

// The target holds exactly `bytes`, or is as it was; the error's text() is
// what messages show after "Couldn't write {name}: ".
inline std::expected<void, platform::AtomicError> write_atomically(const std::filesystem::path& path,
                                                                   std::string_view bytes) {
  remove_abandoned_beside(path);
  return platform::write_atomically(path, bytes, options());
}

// The same for a byte store: a mapped file's part is copied by the kernel,
// never read whole into memory. The written file begins with the store's
// bytes, so every store of the source file reads them from there afterwards:
// a replaced file's disk space is freed now rather than when its tab closes
// (should the move fail they keep reading the old file, which is still right).
inline std::expected<void, platform::AtomicError> write_atomically(const std::filesystem::path& path,
                                                                   const cos::ByteStore& bytes) {
  remove_abandoned_beside(path);
  int kept = -1;
  auto written = platform::write_staged(
      path,
      [&](int fd) {
        const int e = bytes.write_to(fd);
        if (e == 0) kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        return e;
      },
      options());
  if (written && kept >= 0) (void)bytes.move_file_to(kept);
  if (kept >= 0) ::close(kept);
  if (!written) return std::unexpected(written.error());
  return {};
}

// The final component of a path as text (what cannot be shown becomes
// U+FFFD), or the whole path when it has none.
inline std::string short_name(const std::filesystem::path& path) {
  const std::string last = path.filename().native();
  return platform::utf8_lossy(last.empty() ? path.native() : last);
}

// A new file that never replaces one: false when the name is taken.
inline std::expected<bool, platform::AtomicError> write_new(const std::filesystem::path& path, std::string_view bytes) {
  remove_abandoned_beside(path);
  return platform::write_new_atomically(path, bytes, options());
}

}  // namespace tavrel::desktop::editing
