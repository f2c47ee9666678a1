#include "platform/atomic_write.h"
#include "platform/abandoned_staged.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "platform/unique_fd.h"

namespace tavrel::platform {
namespace {

namespace fs = std::filesystem;

mode_t usual_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Moves the finished temporary file to `path` unless something has that
// name: false then. Where the file system cannot rename without replacing,
// a hard link does the same.
std::expected<bool, int> move_new(const fs::path& temp, const fs::path& path) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
  int e = errno;
  if (e == EINVAL || e == ENOSYS) {
    if (::link(temp.c_str(), path.c_str()) == 0) {
      ::unlink(temp.c_str());
      return true;
    }
    e = errno;
  }
  ::unlink(temp.c_str());
  if (e == EEXIST) return false;
  return std::unexpected(e);
}

bool hex_digits(std::string_view s) {
  return s.size() == 16 &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// ".{name}.tavrel-{hex}.tmp" or ".{name}.{hex}.tavrel-tmp", with a name.
bool staged_by_us(std::string_view name) {
  if (!name.starts_with('.')) return false;
  constexpr std::string_view kDesktopEnd = ".tmp";
  constexpr std::string_view kDesktopMark = ".tavrel-";
  constexpr std::string_view kConsoleEnd = ".tavrel-tmp";
  const auto before_suffix = [&](std::size_t end, std::string_view mark) {
    if (name.size() < 2 + mark.size() + 16 + end) return false;
    const std::size_t hex_at = name.size() - end - 16;
    return hex_digits(name.substr(hex_at, 16)) && name.substr(hex_at - mark.size(), mark.size()) == mark;
  };
  if (name.ends_with(kConsoleEnd) && before_suffix(kConsoleEnd.size(), ".")) return true;
  return name.ends_with(kDesktopEnd) && before_suffix(kDesktopEnd.size(), kDesktopMark);
}

}  // namespace

std::size_t remove_abandoned_staged(const fs::path& folder, std::chrono::seconds min_age) {
  constexpr std::size_t kMaxEntries = 100'000;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return 0;
  const int dir_fd = ::dirfd(dir);
  const auto now = std::chrono::system_clock::now();
  std::size_t removed = 0;
  std::size_t seen = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (++seen > kMaxEntries) break;
    const std::string_view name = entry->d_name;
    if (!staged_by_us(name)) continue;
    struct stat st {};
    if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    const auto changed = std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec));
    if (now - changed < min_age) continue;
    const int fd = ::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    // Only a file that nobody holds locked is orphaned; where locks are not
    // supported nothing is removed.
    if (::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlinkat(dir_fd, entry->d_name, 0) == 0) {
      ++removed;
    }
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

std::string os_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

std::string AtomicError::text() const {
  if (kind_ == Kind::NamesTaken) return "every temporary file name tried is taken";
  return os_error_text(code_);
}

std::string staged_name(const fs::path& path, std::string_view suffix, StagedForm form) {
  const std::string file = path.filename().native();
  std::string base;
  if (form == StagedForm::Console) {
    base = utf8_lossy(file);
  } else {
    base = !file.empty() && is_valid_utf8(file) ? file : "save";
  }
  base = std::string(cut_utf8(base, 128));
  switch (form) {
    case StagedForm::Desktop: return "." + base + ".tavrel-" + std::string(suffix) + ".tmp";
    case StagedForm::Control: return "." + base + "." + std::string(suffix) + ".tmp";
    case StagedForm::Console: break;
  }
  return "." + base + "." + std::string(suffix) + ".tavrel-tmp";
}

std::expected<bool, AtomicError> write_staged(const fs::path& path, const AtomicFill& fill,
                                              const AtomicOptions& options) {
  using Kind = AtomicError::Kind;
  struct stat target {};
  struct stat link {};
  const bool exists = ::stat(path.c_str(), &target) == 0;
  if (!options.replace && (exists || ::lstat(path.c_str(), &link) == 0)) return false;

  const fs::path folder = path.has_parent_path() && !path.parent_path().empty() ? path.parent_path() : fs::path(".");
  auto staged =
      options.suffixes
          ? staging::create_staged_from(*options.suffixes,
                                        [&](std::string_view s) { return folder / staged_name(path, s, options.form); })
          : staging::create_staged([&](std::string_view s) { return folder / staged_name(path, s, options.form); });
  if (!staged && staged.error() == EEXIST) return std::unexpected(AtomicError(Kind::NamesTaken, EEXIST, folder));
  if (!staged) return std::unexpected(AtomicError(Kind::Io, staged.error(), folder));
  const int fd = staged->fd;
  const fs::path temp = staged->path;
  // The lock tells a later start that this writer is alive
  // (remove_abandoned_staged); it lives in a second descriptor so that it
  // lasts past the close until the file has its final name.
  (void)::flock(fd, LOCK_EX | LOCK_NB);
  UniqueFd holder(::fcntl(fd, F_DUPFD_CLOEXEC, 0));

  auto fail = [&](int e, bool open) {
    if (open) ::close(fd);
    ::unlink(temp.c_str());
    return std::unexpected(AtomicError(Kind::Io, e, temp));
  };
  if (const int e = fill(fd); e != 0) return fail(e, true);
  mode_t mode = options.private_new ? 0600 : usual_mode();
  if (exists && !options.always_private) {
    mode = target.st_mode & 07777;
    // Another owner's file stays theirs where the system lets us say so; a
    // refusal leaves the file ours, which is no reason to fail the write.
    if (target.st_uid != ::geteuid() || target.st_gid != ::getegid()) (void)::fchown(fd, target.st_uid, target.st_gid);
  }
  if (::fchmod(fd, mode) != 0) return fail(errno, true);
  if (::fsync(fd) != 0) return fail(errno, true);
  if (::close(fd) != 0) return fail(errno, false);
  if (!options.replace) {
    auto moved = move_new(temp, path);
    if (!moved) return std::unexpected(AtomicError(Kind::Io, moved.error(), path));
    if (!*moved) return false;
  } else if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(temp.c_str());
    return std::unexpected(AtomicError(Kind::Io, e, path));
  }
  // The rename reaches the disk with its folder.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::expected<void, AtomicError> write_atomically(const fs::path& path, std::string_view bytes,
                                                  const AtomicOptions& options) {
  auto written = write_staged(
      path, [bytes](int fd) { return write_all(fd, bytes); }, options);
  if (!written) return std::unexpected(written.error());
  return {};
}

std::expected<bool, AtomicError> write_new_atomically(const fs::path& path, std::string_view bytes,
                                                      AtomicOptions options) {
  options.replace = false;
  return write_staged(
      path, [bytes](int fd) { return write_all(fd, bytes); }, options);
}

}  // namespace tavrel::platform
