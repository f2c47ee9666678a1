#include "platform/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/text.h"
#include "platform/thread.h"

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

}  // namespace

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
