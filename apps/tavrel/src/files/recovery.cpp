/*
 * Stores recoverable documents in one folder, each as a snapshot "key.pdf" with a description
 * "key.json", and marks the process that owns them with a locked "pid.lock". write takes the lock
 * first, then puts down the snapshot and last the description. list passes over the records of
 * processes whose lock is still held, deletes stale locks and incomplete records, and returns the
 * rest, newest first. The pid inside a key is what ties a record to its lock.
 */
#include "files/recovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>

#include "files/files.h"
#include "json/read.h"
#include "json/write.h"
#include "platform/abandoned_staged.h"
#include "platform/atomic_write.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"
#include "ui/i18n.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
namespace i18n = ui::i18n;

// A description is a few hundred bytes; anything far larger is not ours.
constexpr std::size_t kDescriptionLimit = 1 << 20;

platform::AtomicOptions private_file() {
  platform::AtomicOptions o;
  o.form = platform::StagedForm::Desktop;
  o.private_new = true;
  o.always_private = true;
  return o;
}

std::string error_text(int code) { return platform::os_error_text(code); }

// Makes every missing folder of `folder`, each 0700.
std::expected<void, std::string> make_folder(const fs::path& folder) {
  // stat follows links, so a link to a folder is accepted as the folder.
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(error_text(ENOTDIR));
  }
  // Parents are made first. The recursion ends at an existing folder, at a root, which is its own
  // parent, or at a relative name without a parent.
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    if (auto parent = make_folder(folder.parent_path()); !parent) return parent;
  }
  // EEXIST is no failure: another process may have made the folder since the stat above.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(error_text(errno));
  return {};
}

// Tells whether the name still leads to the open file, by device and inode. lstat does not follow
// a link put in its place, and a missing name gives false.
bool same_file(int fd, const fs::path& path) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// The text after the last dot of a file name; none without a dot, with only
// a leading one, or when it is not valid UTF-8.
std::optional<std::string_view> extension(std::string_view name) {
  // "0-41-2.json" gives "json", ".lock" gives none, and "a." gives an empty extension.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view ext = name.substr(dot + 1);
  if (!platform::is_valid_utf8(ext)) return std::nullopt;
  return ext;
}

bool is_regular(const fs::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to a regular file is refused, as is a missing
  // file.
  return fs::is_regular_file(fs::symlink_status(path, ec));
}

void remove_file(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// Which other processes still hold their lock, asked once per listing. A
// lock file nobody holds is removed while this listing holds it.
class Owners {
 public:
  Owners(const fs::path& folder, pid_t own) : folder_(folder), own_(own) {}

  // The key names a live process other than this one.
  bool live_other(std::string_view key) {
    const auto pid = recovery::key_pid(key);
    return pid && live(*pid);
  }

  // Probes the lock without waiting: a refusal with EWOULDBLOCK means another holder, while a
  // missing lock file means none. A lock gained here ends when fd closes at the end of the block.
  bool live(pid_t pid) {
    // Records of our own pid found now are an earlier process's.
    if (pid == own_) return false;
    if (const auto known = known_.find(pid); known != known_.end()) return known->second;
    const fs::path path = folder_ / (std::to_string(pid) + ".lock");
    bool held = false;
    // O_NOFOLLOW refuses a link, and O_NONBLOCK keeps the open from hanging on a pipe of that
    // name.
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() >= 0) {
      if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        held = errno == EWOULDBLOCK;
      } else if (same_file(fd.get(), path)) {
        ::unlink(path.c_str());
      }
    }
    known_.emplace(pid, held);
    return held;
  }

 private:
  // Held by reference, so the path must outlive this object.
  const fs::path& folder_;
  pid_t own_;
  std::map<pid_t, bool> known_;
};

}  // namespace

RecoveryStore::RecoveryStore(fs::path folder, pid_t pid) : folder_(std::move(folder)), pid_(pid) {}

RecoveryStore::~RecoveryStore() {
  if (lock_.get() < 0) return;
  const fs::path path = folder_ / (std::to_string(pid_) + ".lock");
  // The lock is still held here, since lock_ is destroyed after this body. A file that has since
  // taken over the name is left alone.
  if (same_file(lock_.get(), path)) ::unlink(path.c_str());
}

std::optional<fs::path> RecoveryStore::default_dir(const ui::portable::Portable& portable) {
  if (portable.data_folder) return *portable.data_folder / "Recovery";
  const fs::path local = platform::local_app_data();
  if (local.empty()) return std::nullopt;
  return local / "Tavrel" / "Recovery";
}

std::expected<void, std::string> RecoveryStore::claim() {
  if (lock_.get() >= 0) return {};
  const fs::path path = folder_ / (std::to_string(pid_) + ".lock");
  // A lister may remove the file between our open and our lock: then the
  // lock is on a name nobody sees, so take it again on the file now there.
  for (int attempt = 0; attempt < 8; ++attempt) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) return std::unexpected(error_text(errno));
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return std::unexpected(error_text(errno));
    if (same_file(fd.get(), path)) {
      // Keeping the descriptor keeps the lock, which lasts as long as this store.
      lock_ = std::move(fd);
      return {};
    }
  }
  return std::unexpected(error_text(EAGAIN));
}

// The lock protects a record only if meta.key carries this store's pid between its first two
// dashes, because list finds the owner there. It is claimed before any record file is written, so
// another process's listing does not take a half-written record for an abandoned one.
std::expected<void, std::string> RecoveryStore::write(const RecoveryMeta& meta, const cos::ByteStore& snapshot) {
  if (auto made = make_folder(folder_); !made) return made;
  if (auto claimed = claim(); !claimed) return claimed;
  // Temporary files of a writer that died here are no use to anyone.
  (void)platform::remove_abandoned_staged(folder_);
  auto written = platform::write_staged(
      folder_ / (meta.key + ".pdf"), [&](int fd) { return snapshot.write_to(fd); }, private_file());
  if (!written) return std::unexpected(written.error().text());
  // Written after the snapshot, because list deletes a description whose snapshot is missing.
  auto described = platform::write_atomically(folder_ / (meta.key + ".json"), recovery::describe(meta), private_file());
  if (!described) return std::unexpected(described.error().text());
  return {};
}

std::expected<cos::SharedBuffer, std::string> RecoveryStore::read(std::string_view key) const {
  const fs::path path = folder_ / (std::string(key) + ".pdf");
  // Separates a name that exists but is a link or folder from one that is missing, so each gets
  // its own error text.
  if (!is_regular(path)) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) return std::unexpected(std::string("not a regular file"));
    return std::unexpected(error_text(ENOENT));
  }
  auto bytes = cos::map_file(path.string());
  if (!bytes) return std::unexpected(files::read_error_text(bytes.error()));
  return std::move(*bytes);
}

void RecoveryStore::remove(std::string_view key) const {
  // The description goes first: if the process stops in between, what is left is a snapshot
  // without a description, which list clears away.
  remove_file(folder_ / (std::string(key) + ".json"));
  remove_file(folder_ / (std::string(key) + ".pdf"));
}

// Also cleans the folder, despite being const. Records under this store's own pid count as left by
// an earlier process, so a call after write returns this store's own records too.
std::vector<RecoveryMeta> RecoveryStore::list() const {
  std::vector<RecoveryMeta> found;
  std::error_code ec;
  fs::directory_iterator it(folder_, ec);
  if (ec) return found;
  Owners owners(folder_, pid_);
  // Descriptions first, so that a snapshot is judged against the records
  // this listing keeps: one listed under an inner key that differs from its
  // file's stem keeps its snapshot too.
  std::vector<fs::path> snapshots;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path path = it->path();
    const std::string name = path.filename().string();
    const auto ext = extension(name);
    if (!ext) continue;
    const std::string stem = name.substr(0, name.size() - ext->size() - 1);
    if (*ext == "lock") {
      // Asking removes a lock file that nobody holds any more.
      if (const auto pid = recovery::key_pid("0-" + stem + "-0"); pid && *pid != pid_) (void)owners.live(*pid);
      continue;
    }
    if (*ext != "pdf" && *ext != "json") continue;
    // Skips the files of a live process before anything below could delete them.
    if (owners.live_other(stem)) continue;
    if (*ext == "pdf") {
      snapshots.push_back(path);
      continue;
    }
    auto text = platform::read_file(path, kDescriptionLimit);
    std::optional<RecoveryMeta> meta;
    if (text) meta = recovery::parse_description(*text);
    // The key inside may name another process than the file name does; if that one is live, the
    // description stays.
    if (meta && owners.live_other(meta->key)) continue;
    // The key comes from file content, so plain_stem is checked before it becomes part of a path.
    if (!meta || !recovery::plain_stem(meta->key) || !is_regular(folder_ / (meta->key + ".pdf"))) {
      remove_file(path);
      continue;
    }
    found.push_back(std::move(*meta));
  }
  for (const fs::path& snapshot : snapshots) {
    const std::string stem = snapshot.stem().string();
    const bool described =
        is_regular(folder_ / (stem + ".json")) ||
        std::any_of(found.begin(), found.end(), [&](const RecoveryMeta& m) { return m.key == stem; });
    if (!described) remove_file(snapshot);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const RecoveryMeta& a, const RecoveryMeta& b) { return a.saved_at > b.saved_at; });
  return found;
}

namespace recovery {

std::string describe(const RecoveryMeta& meta) {
  const std::vector<json::Member> members = {
      {"key", meta.key},
      {"name", meta.name},
      {"path", meta.path ? json::Value(*meta.path) : json::Value()},
      {"saved_at", meta.saved_at},
      {"encrypted", meta.encrypted},
  };
  return json::write_in_order(members, json::Style::Pretty);
}

std::optional<RecoveryMeta> parse_description(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json::Value& v = *parsed;
  const std::string* key = v["key"].as_string();
  const std::string* name = v["name"].as_string();
  // These four fields are required. A missing or null path is accepted, but one of another type
  // rejects the whole description.
  const auto saved_at = v["saved_at"].is_integer() ? v["saved_at"].as_u64() : std::nullopt;
  const auto encrypted = v["encrypted"].as_bool();
  if (key == nullptr || name == nullptr || !saved_at || !encrypted) return std::nullopt;
  RecoveryMeta meta{*key, *name, std::nullopt, *saved_at, *encrypted};
  if (const json::Value* path = v.as_object()->find("path"); path != nullptr && !path->is_null()) {
    if (!path->as_string()) return std::nullopt;
    meta.path = *path->as_string();
  }
  return meta;
}

bool plain_stem(std::string_view key) {
  if (key.empty() || key == "." || key == "..") return false;
  // The length 4 is needed to include the NUL; without it the view would end after the colon.
  return key.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

// In "0-4321-7" the dashes are at 1 and 6, so the part is the 4 characters from 2, "4321".
// "0-4321" has no second dash and gives none.
std::optional<pid_t> key_pid(std::string_view key) {
  const std::size_t first = key.find('-');
  const std::size_t second = first == std::string_view::npos ? first : key.find('-', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view part = key.substr(first + 1, second - first - 1);
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), pid);
  // The whole part must be a number: "12x" stops early, an overflow sets error, and zero is
  // refused.
  if (error != std::errc() || end != part.data() + part.size() || part.empty() || pid <= 0) return std::nullopt;
  return pid;
}

std::string age_text(std::uint64_t saved_at, std::uint64_t now) {
  // A time in the future counts as age 0, as the unsigned subtraction would wrap to a huge age.
  const std::uint64_t age = now > saved_at ? now - saved_at : 0;
  if (age < 60) return std::string(i18n::t("just now"));
  // Rounds down: 59 seconds is "just now", 3599 gives 59 min and 7300 gives 2 h.
  const bool hours = age >= 3600;
  const std::string n = std::to_string(hours ? age / 3600 : age / 60);
  return i18n::fmt(i18n::t(hours ? "{n} h ago" : "{n} min ago"), {{"n", n}});
}

}  // namespace recovery
}  // namespace tavrel::desktop
