// Paths under the root folder and atomic writes: the pure path rules, the
// atomic file write through a hidden temporary sibling, and safe and free
// file names inside an output folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "automation/error.h"
#include "platform/error.h"
#include "platform/unique_fd.h"

namespace tavrel::automation {

// The path as text, each invalid sequence replaced by U+FFFD: how a file
// name or path appears in a reply or a message.
std::string lossy_text(const std::filesystem::path& path);
// The system's message for an error number and the number:
// "No such file or directory (os error 2)".
std::string os_error(int error);
// The failure "{path}: {error}" of a file that could not be read or written.
ToolError read_failure(const std::filesystem::path& path, int error);
// The same for a failure of platform::open_regular or its readers: a file
// that is not a regular one is "{path} is not a regular file".
ToolError read_failure(const std::filesystem::path& path, const platform::Error& error);

// The largest file a tool reads whole into memory (a picture or a file to
// attach): 256 MiB.
inline constexpr std::size_t kMaxWholeFile = std::size_t{256} << 20;
// The whole file; a larger one fails with "{path}: the file is larger than
// 256 MiB" (a regular file before a byte is read), other failures as
// read_failure.
ToolResult<std::string> read_limited(const std::filesystem::path& path);
// The same within `limit` bytes, shown as `limit_text` ("16 MiB").
ToolResult<std::string> read_limited(const std::filesystem::path& path, std::size_t limit, std::string_view limit_text);

// While a session confined to a root folder runs a tool (Automation::call
// holds one of these), the files under that folder are read and written from
// a descriptor of the folder, one name at a time and never through a link:
// a folder swapped for a link after its path was checked is refused as
// "{path} is outside the allowed directory {root}", not followed. Nested
// scopes restore the outer one.
class ConfinedScope {
 public:
  ConfinedScope(int root_fd, const std::filesystem::path& root);
  ~ConfinedScope();
  ConfinedScope(const ConfinedScope&) = delete;
  ConfinedScope& operator=(const ConfinedScope&) = delete;

 private:
  const ConfinedScope* outer_;
  int root_fd_;
  const std::filesystem::path& root_;
  friend struct Confinement;
};

// A file to read as a reader should open it: the path itself outside a
// confined call; inside one, the file found beneath the root and held open,
// named /proc/self/fd/N.
struct PinnedInput {
  std::filesystem::path path;
  platform::UniqueFd hold;
};
ToolResult<PinnedInput> pin_input(const std::filesystem::path& path);

// The temporary sibling's stem: the file name cut at a character boundary to
// at most 128 bytes.
std::string temporary_stem(std::string_view file_name);

// Writes `bytes` as the whole new content of the file at `path`: a hidden
// temporary file ".{stem}.{16 hex digits}.tavrel-tmp" beside it, synced,
// then renamed over the target (which keeps its permissions). A failed write
// leaves the target as it was and no temporary file behind. With
// `owner_only`, a new file is readable and writable by its owner alone.
ToolResult<> write_atomic(const std::filesystem::path& path, std::string_view bytes, bool owner_only = false);
// As write_atomic, with the content written by `write` into the temporary
// file's descriptor (0, or the error number), so that it need not be in
// memory: a mapped document's bytes are copied by the kernel.
ToolResult<> write_atomic_with(const std::filesystem::path& path, const std::function<int(int fd)>& write,
                               bool owner_only = false);

// As write_atomic, for a file that must not exist: the finished file is
// moved into place only while nothing has that name (false when something
// has, and nothing is written), so a file that appeared after the name was
// chosen is never replaced.
ToolResult<bool> write_atomic_new(const std::filesystem::path& path, std::string_view bytes);
// A file of that name inside the folder, the name made safe: slashes,
// backslashes, colons and control characters become underscores, and a name
// that is empty or only full stops gets an underscore in front.
std::filesystem::path child(const std::filesystem::path& folder, std::string_view name);
// "{stem}.pdf", else "{stem} ({n}).pdf" for n from 2, whichever does not
// exist yet (safe names, inside the folder).
std::filesystem::path unused(const std::filesystem::path& folder, std::string_view stem);
// Writes the bytes under the unused name of the stem, never replacing a
// file: a name taken after it was chosen moves on to the next free one. The
// path written.
ToolResult<std::filesystem::path> write_unused(const std::filesystem::path& folder, std::string_view stem,
                                               std::string_view bytes);

// Whether two path texts name the same file path, compared component by
// component: separators and repeated separators alike, and a Windows drive
// letter without regard to case.
bool same_path(std::string_view a, std::string_view b);

namespace foreign_share {

// The share key of a Windows path: "unc\server\share" for \\server\share and
// \\?\UNC\server\share, "verbatim\name\" for \\?\name, "device\name\" for
// \\.\name, lower-cased; none for a drive or no prefix.
std::optional<std::string> share(std::string_view path);

}  // namespace foreign_share
}  // namespace tavrel::automation
