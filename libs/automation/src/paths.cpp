/*
 * Reads, writes and names files for the tools, and keeps reads and writes beneath a root folder
 * while a ConfinedScope is alive on the calling thread. Both pin_input and write_staged ask
 * Confinement::active for that scope; a path below the root is reached through descriptors opened
 * by open_folder, and a path elsewhere is used as given. Failures come back as a ToolError that
 * names the path in the caller's terms. Output names are built by child, unused and write_unused,
 * while same_path and foreign_share::share compare path text without touching the disk.
 */
#include "automation/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "platform/atomic_write.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/thread.h"

namespace tavrel::automation {

namespace fs = std::filesystem;

std::string lossy_text(const fs::path& path) { return platform::utf8_lossy(path.native()); }

std::string os_error(int error) { return platform::os_error_text(error); }

ToolError read_failure(const fs::path& path, int error) {
  return ToolError::failed(fmt::format("{}: {}", lossy_text(path), os_error(error)));
}

ToolError read_failure(const fs::path& path, const platform::Error& error) {
  // This kind is worded by hand; the other kinds are described by their system error code.
  if (error.kind() == platform::Error::Kind::NotRegularFile)
    return ToolError::failed(fmt::format("{} is not a regular file", lossy_text(path)));
  return read_failure(path, error.code());
}

ToolResult<std::string> read_limited(const fs::path& path) { return read_limited(path, kMaxWholeFile, "256 MiB"); }

// The size is tested twice. The stat refuses a large regular file before anything is read, and the
// limit given to read_file covers a file that grows in between or has no meaningful size, which
// comes back as EFBIG.
ToolResult<std::string> read_limited(const fs::path& path, std::size_t limit, std::string_view limit_text) {
  const ToolError too_large =
      ToolError::failed(fmt::format("{}: the file is larger than {}", lossy_text(path), limit_text));
  // Must stay alive until the read is done: under a confined call its path leads through the
  // descriptor it holds.
  auto pinned = pin_input(path);
  if (!pinned) return std::unexpected(pinned.error());
  struct stat st {};
  if (::stat(pinned->path.c_str(), &st) != 0) return std::unexpected(read_failure(path, errno));
  if (S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) > limit) return std::unexpected(too_large);
  auto bytes = platform::read_file(pinned->path, limit);
  if (!bytes) {
    if (bytes.error().code() == EFBIG) return std::unexpected(too_large);
    return std::unexpected(read_failure(path, bytes.error()));
  }
  return std::move(*bytes);
}

namespace {

// One pointer per thread: a thread started while a scope is in force begins with none and is not
// confined by it.
thread_local const ConfinedScope* current_scope = nullptr;

}  // namespace

// Scopes nest: each remembers the one it replaces and the destructor puts that back. They must
// therefore end in reverse order, on the thread that created them.
ConfinedScope::ConfinedScope(int root_fd, const fs::path& root)
    : outer_(current_scope), root_fd_(root_fd), root_(root) {
  current_scope = this;
}

ConfinedScope::~ConfinedScope() { current_scope = outer_; }

// What the readers and writers below ask of the scope in force.
struct Confinement {
  // Both members are borrowed from the scope in force, so a Confinement must not outlive it.
  int root_fd;
  const fs::path& root;
  // The part of `path` below the root; none for a path elsewhere (a tool's
  // own temporary files).
  std::optional<fs::path> below(const fs::path& path) const {
    // Compares names only and never looks at the disk. With root /data, /data/a/b.pdf gives
    // a/b.pdf, while /other/x gives ../other/x and so none. The result is empty when one path is
    // absolute and the other relative.
    const fs::path relative = path.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") return std::nullopt;
    return relative;
  }
  ToolError outside(const fs::path& path) const {
    return ToolError::failed(fmt::format("{} is outside the allowed directory {}", lossy_text(path), lossy_text(root)));
  }
  static std::optional<Confinement> active() {
    if (current_scope == nullptr) return std::nullopt;
    return Confinement{current_scope->root_fd_, current_scope->root_};
  }
};

namespace {

// The folder `relative` beneath the root's descriptor, walked one name at a
// time without following links; missing folders are made when `create`.
// Each name is opened as whatever it is and then judged by its descriptor:
// a link swapped in or out between an open and a second look by name could
// otherwise be told apart from what was opened.
ToolResult<platform::UniqueFd> open_folder(const Confinement& c, const fs::path& relative, bool create,
                                           const fs::path& shown) {
  // Works on a duplicate, because UniqueFd closes what it holds and the root's descriptor belongs
  // to the scope.
  platform::UniqueFd folder(::fcntl(c.root_fd, F_DUPFD_CLOEXEC, 0));
  if (folder.get() < 0) return std::unexpected(read_failure(shown, errno));
  for (const fs::path& part : relative) {
    if (part.empty() || part == ".") continue;
    // The test in below sees only the first name, so a later ".." arrives here: with root /data,
    // /data/a/../b/c.pdf becomes a/../b/c.pdf.
    if (part == "..") return std::unexpected(c.outside(shown));
    // O_PATH together with O_NOFOLLOW opens a link itself instead of failing, which is what lets
    // the fstat below recognise it.
    platform::UniqueFd next(::openat(folder.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (next.get() < 0 && errno == ENOENT && create) {
      // EEXIST is accepted because something else may have made the name since the failed open.
      // Whatever is there now is opened and judged like any other part.
      if (::mkdirat(folder.get(), part.c_str(), 0777) != 0 && errno != EEXIST)
        return std::unexpected(read_failure(shown, errno));
      next.reset(::openat(folder.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    }
    if (next.get() < 0) return std::unexpected(read_failure(shown, errno));
    struct stat st {};
    if (::fstat(next.get(), &st) != 0) return std::unexpected(read_failure(shown, errno));
    if (S_ISLNK(st.st_mode)) return std::unexpected(c.outside(shown));
    if (!S_ISDIR(st.st_mode)) return std::unexpected(read_failure(shown, ENOTDIR));
    // The next name is looked up in the folder just checked, not by a path from the top.
    folder = std::move(next);
  }
  return folder;
}

// Lets functions that take a path reach an open descriptor. The text means something only in this
// process and while the descriptor stays open.
std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

// Under a confined call the returned path goes through a descriptor kept in `hold`, so the caller
// must keep the whole result while using the path. A link as the last name is refused just like
// one among the folders. Without a scope, or for a path not below the root, the path is returned
// unchanged and `hold` is empty.
ToolResult<PinnedInput> pin_input(const fs::path& path) {
  const auto c = Confinement::active();
  const auto relative = c ? c->below(path) : std::nullopt;
  if (!relative) return PinnedInput{path, {}};
  auto folder = open_folder(*c, relative->parent_path(), false, path);
  if (!folder) return std::unexpected(folder.error());
  platform::UniqueFd file(::openat(folder->get(), relative->filename().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(read_failure(path, errno));
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return std::unexpected(read_failure(path, errno));
  if (S_ISLNK(st.st_mode)) return std::unexpected(c->outside(path));
  PinnedInput pinned{fd_path(file.get()), {}};
  pinned.hold = std::move(file);
  return pinned;
}

std::string temporary_stem(std::string_view file_name) {
  return std::string(platform::cut_utf8(platform::utf8_lossy(file_name), 128));
}

namespace {

// The write of write_atomic and write_atomic_new; false only when `replace`
// is off and the name is taken.
ToolResult<bool> write_staged(const fs::path& path, const std::function<int(int)>& write, bool owner_only,
                              bool replace) {
  struct stat st {};
  struct stat lst {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  // stat follows links and so misses one whose target is gone; lstat finds the link itself, which
  // also counts as a taken name.
  if (!replace && (exists || ::lstat(path.c_str(), &lst) == 0)) return false;
  // Only a real folder is refused here. A link to a folder passes this test, since lstat reports
  // the link.
  if (exists && S_ISDIR(st.st_mode) && ::lstat(path.c_str(), &lst) == 0 && !S_ISLNK(lst.st_mode))
    return std::unexpected(ToolError::failed(fmt::format("{}: is a folder, not a file", lossy_text(path))));
  if (!path.has_filename() || path.filename() == "." || path.filename() == "..")
    return std::unexpected(ToolError::failed(fmt::format("{}: not a file path", lossy_text(path))));
  fs::path folder = path.parent_path();
  // A bare name such as a.pdf has an empty parent, which stands for the current directory.
  if (folder.empty()) folder = ".";
  // Under a confined call the folder is reached from the root's descriptor
  // and the file written through it: the temporary, the rename and the
  // target all stay in the folder that was checked.
  const auto c = Confinement::active();
  const auto relative = c ? c->below(path) : std::nullopt;
  // Declared outside the branch so that the descriptor behind `target` stays open until the write
  // has finished.
  platform::UniqueFd pinned;
  fs::path target = path;
  if (relative) {
    auto opened = open_folder(*c, relative->parent_path(), true, path);
    if (!opened) return std::unexpected(opened.error());
    pinned = std::move(*opened);
    target = fs::path(fd_path(pinned.get())) / relative->filename();
  } else {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(read_failure(folder, ec.value()));
  }

  platform::AtomicOptions options;
  options.form = platform::StagedForm::Console;
  options.private_new = owner_only;
  // The look at the name above is only an early answer. Something may take the name afterwards, so
  // the option is passed on to the write itself.
  options.replace = replace;
  auto written = platform::write_staged(target, write, options);
  if (written) return *written;
  if (written.error().kind() == platform::AtomicError::Kind::NamesTaken)
    return std::unexpected(ToolError::failed(fmt::format("{}: {}", lossy_text(folder), written.error().text())));
  // A failure names the folder as the user knows it, not its descriptor.
  fs::path failed_at = written.error().path();
  // Example: for out/a.pdf, a failure at /proc/self/fd/7/x is reported as out/x. A failure in some
  // other folder is reported under the full path asked for.
  if (relative) failed_at = failed_at.parent_path() == target.parent_path() ? folder / failed_at.filename() : path;
  return std::unexpected(read_failure(failed_at, written.error().code()));
}

}  // namespace

ToolResult<> write_atomic(const fs::path& path, std::string_view bytes, bool owner_only) {
  return write_atomic_with(
      path, [bytes](int fd) { return platform::write_all(fd, bytes); }, owner_only);
}

// The bool is dropped because with `replace` on write_staged has no "name taken" answer to give.
ToolResult<> write_atomic_with(const fs::path& path, const std::function<int(int fd)>& write, bool owner_only) {
  auto written = write_staged(path, write, owner_only, true);
  if (!written) return std::unexpected(written.error());
  return {};
}

ToolResult<bool> write_atomic_new(const fs::path& path, std::string_view bytes) {
  return write_staged(
      path, [bytes](int fd) { return platform::write_all(fd, bytes); }, false, false);
}

// Makes `name` a single component, so the result lies directly in `folder`. Separators, colons and
// control characters each become an underscore: a/b:c turns into a_b_c. A name made only of dots
// gets one in front, so ".." becomes "_.."; an empty name becomes "_".
fs::path child(const fs::path& folder, std::string_view name) {
  std::u32string chars = platform::decode_utf8_lossy(name);
  for (char32_t& c : chars) {
    if (c == U'/' || c == U'\\' || c == U':' || c <= 0x1F || (c >= 0x7F && c <= 0x9F)) c = U'_';
  }
  std::string safe = platform::to_utf8(chars);
  if (safe.find_first_not_of('.') == std::string::npos) safe = "_" + safe;
  return folder / safe;
}

// Tries Report.pdf, then Report (2).pdf up to Report (9999).pdf, then random suffixes. Nothing is
// reserved: the name may be taken before the caller writes, which is why write_unused tries again.
fs::path unused(const fs::path& folder, std::string_view stem) {
  auto is_free = [](const fs::path& p) {
    // lstat, not stat, so that a link with a missing target counts as taken.
    struct stat st {};
    return ::lstat(p.c_str(), &st) != 0;
  };
  fs::path candidate = child(folder, fmt::format("{}.pdf", stem));
  if (is_free(candidate)) return candidate;
  for (int n = 2; n <= 9999; ++n) {
    candidate = child(folder, fmt::format("{} ({}).pdf", stem, n));
    if (is_free(candidate)) return candidate;
  }
  // Every numbered name is taken: a random one that is not.
  for (;;) {
    candidate = child(folder, fmt::format("{} ({:016x}).pdf", stem, platform::random_u64()));
    if (is_free(candidate)) return candidate;
  }
}

ToolResult<fs::path> write_unused(const fs::path& folder, std::string_view stem, std::string_view bytes) {
  for (int attempt = 0;; ++attempt) {
    const fs::path output = unused(folder, stem);
    auto written = write_atomic_new(output, bytes);
    if (written && *written) return output;
    // A lost race shows in two ways: as false from write_atomic_new, or as an error whose text
    // ends with the EEXIST number. The second test depends on the wording of os_error_text, so the
    // two must change together.
    const bool taken = written || written.error().text().ends_with(fmt::format("(os error {})", EEXIST));
    if (!taken) return std::unexpected(written.error());
    // Attempts count from 0, so this gives up after the tenth collision. Any other error has
    // already returned above.
    if (attempt == 9)
      return std::unexpected(ToolError::failed(fmt::format("{}: {}", lossy_text(output), os_error(EEXIST))));
  }
}

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The components of a path text without empty and "." ones, the first
// lower-cased when it is a drive ("C:").
std::vector<std::string> components(std::string_view text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (is_separator(c)) {
      if (!cur.empty() && cur != ".") out.push_back(std::move(cur));
      // Needed after the move, which leaves `cur` unspecified, and it also discards a "." that was
      // not stored.
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty() && cur != ".") out.push_back(std::move(cur));
  // Only the drive letter is folded; the case of all other names still counts.
  if (!out.empty() && out[0].size() == 2 && out[0][1] == ':') out[0][0] = platform::ascii_lower(out[0][0]);
  return out;
}

}  // namespace

// components drops a leading separator, so the root flags are compared separately to keep /a and a
// apart. C:\docs\.\a.pdf equals c:/docs//a.pdf, but ".." is not resolved: a/../b differs from b.
bool same_path(std::string_view a, std::string_view b) {
  const bool a_root = !a.empty() && is_separator(a[0]);
  const bool b_root = !b.empty() && is_separator(b[0]);
  return a_root == b_root && components(a) == components(b);
}

namespace foreign_share {
namespace {

std::string lower(std::string_view text) {
  std::u32string chars = platform::decode_utf8_lossy(text);
  for (char32_t& c : chars) c = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
  return platform::to_utf8(chars);
}

// The next component from `at`, with the separators that count.
std::string_view take(std::string_view text, std::size_t& at, bool any_separator) {
  // Leaves `at` just past the separator, ready for the next call. At the end of the text, or
  // between two adjacent separators, the part is empty.
  const std::size_t start = at;
  while (at < text.size() && !(text[at] == '\\' || (any_separator && text[at] == '/'))) ++at;
  std::string_view part = text.substr(start, at - start);
  if (at < text.size()) ++at;
  return part;
}

bool is_drive(std::string_view part) {
  return part.size() == 2 && part[1] == ':' &&
         ((part[0] >= 'a' && part[0] <= 'z') || (part[0] >= 'A' && part[0] <= 'Z'));
}

}  // namespace

// Returns a lower-cased key that is equal for different spellings of one share:
// \\Server\Docs\a.pdf and \\?\UNC\server\docs\b.pdf both give unc\server\docs. Paths that name no
// share or device, such as C:\a.pdf or /home/a.pdf, give none.
std::optional<std::string> share(std::string_view path) {
  auto key = [](std::string_view kind, std::string_view first, std::string_view second) {
    return lower(fmt::format("{}\\{}\\{}", kind, platform::utf8_lossy(first), platform::utf8_lossy(second)));
  };
  // The two special prefixes must be tested before the general double separator, which would
  // otherwise read "?" or "." as a server name.
  if (path.starts_with("\\\\?\\")) {
    // Verbatim: only backslashes separate.
    std::size_t at = 4;
    std::string_view first = take(path, at, false);
    if (first == "UNC") {
      std::string_view server = take(path, at, false);
      std::string_view share_name = take(path, at, false);
      return key("unc", server, share_name);
    }
    // \\?\C:\a.pdf is an ordinary drive path in verbatim form, so it has no share.
    if (is_drive(first)) return std::nullopt;
    return key("verbatim", first, "");
  }
  if (path.starts_with("\\\\.\\")) {
    std::size_t at = 4;
    return key("device", take(path, at, true), "");
  }
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    std::size_t at = 2;
    std::string_view server = take(path, at, true);
    // A server alone is not enough: //server gives none, because a key needs both names.
    if (server.empty()) return std::nullopt;
    std::string_view share_name = take(path, at, true);
    if (share_name.empty()) return std::nullopt;
    return key("unc", server, share_name);
  }
  return std::nullopt;
}

}  // namespace foreign_share
}  // namespace tavrel::automation
