// The files and folders the window remembers between runs: recent files, the
// last session's tabs and the pinned folders of the home screen.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "platform/guarded.h"

namespace tavrel::desktop {

// One entry of the recent-files list.
struct RecentFile {
  // The name shown.
  std::string name;
  std::string path;
  std::uint64_t pages = 0;
  // The size of the file's contents when it was opened, in bytes.
  std::uint64_t size = 0;

  friend bool operator==(const RecentFile&, const RecentFile&) = default;
};

// A crash-recovery record as the window keeps it: its key (the stem of its
// files), the document's name and file, when it was last written (seconds
// since 1970, UTC) and whether the document is protected.
struct RecoveryMeta {
  std::string key;
  std::string name;
  std::optional<std::string> path;
  std::uint64_t saved_at = 0;
  bool encrypted = false;

  friend bool operator==(const RecoveryMeta&, const RecoveryMeta&) = default;
};

// The recent-files list keeps at most this many entries.
inline constexpr std::size_t kMaxRecentFiles = 12;

// The tabs of a session: each tab's absolute file path with its current
// page, and the active tab's path.
struct LastSession {
  struct File {
    std::string path;
    std::uint64_t page = 0;
    friend bool operator==(const File&, const File&) = default;
  };
  std::vector<File> files;
  std::optional<std::string> active;

  // Reads the saved form, {"active": path or null, "files": [{"page",
  // "path"}, …]}: entries without a non-empty "path" are skipped, a "page"
  // that is not a non-negative integer is 0, at most 64 are kept. A value
  // that is not an object gives an empty session.
  static LastSession from_json(const json::Value* value);
  json::Value to_json() const;

  friend bool operator==(const LastSession&, const LastSession&) = default;
};

// A session lists at most this many tabs.
inline constexpr std::size_t kMaxSessionFiles = 64;

namespace last_session {

// The path made absolute against the current folder, "." and ".." resolved
// without following links or asking whether it exists, as UTF-8 (what is
// not becomes U+FFFD); the path's own text when that fails, and empty text
// for an empty path. Recording a session and comparing its files use it.
std::string absolute(const std::filesystem::path& path);

}  // namespace last_session

// One PDF of a pinned folder's listing.
struct FolderFile {
  std::string name;
  std::string path;
  std::uint64_t size = 0;
  // The last write, in seconds since 1970 (UTC); none when unknown.
  std::optional<std::int64_t> modified;
  friend bool operator==(const FolderFile&, const FolderFile&) = default;
};

// A pinned folder's newest PDFs (at most 100), how many it holds, and
// whether it could be opened at all.
struct FolderListing {
  std::string path;
  std::vector<FolderFile> files;
  std::uint64_t total = 0;
  bool unavailable = false;
  friend bool operator==(const FolderListing&, const FolderListing&) = default;
};

// What the lister thread fills once; shared with it.
using FolderInbox = platform::Guarded<std::optional<std::vector<FolderListing>>>;

// The home screen's pinned folders, in pinning order, and their listings
// as the background lister last delivered them.
struct PinnedFolders {
  // GUI-clock seconds at which the last listing started.
  std::optional<double> last_refresh;
  std::vector<std::string> paths;
  std::vector<FolderListing> listings;
  // Folders whose whole listing is shown; not saved.
  std::vector<std::string> expanded;
  // Present while a lister runs.
  std::shared_ptr<FolderInbox> inbox;
  // The list changed since the last listing started: the next one is due.
  bool dirty = false;
};

// At most this many folders are pinned.
inline constexpr std::size_t kMaxPinnedFolders = 8;

namespace folders_ui {

// The folder path as it is kept: trimmed; none when empty, longer than 4,096
// characters, holding a NUL character or not absolute (a path from the root,
// a drive letter with its separator, or a network share). Trailing slashes
// and backslashes go, except the one of a drive root ("C:\") and the root
// "/" itself.
std::optional<std::string> clean(std::string_view path);

}  // namespace folders_ui
}  // namespace tavrel::desktop
