// Paths under the root folder, and opening, saving, closing and handing back
// documents.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fmt/format.h>

#include "automation/automation.h"
#include "automation/paths.h"
#include "caches.h"
#include "platform/files.h"
#include "platform/text.h"

namespace tavrel::automation {

namespace fs = std::filesystem;
using json::Object;
using json::Value;

namespace {

// The canonical form of an existing path, every link resolved.
std::optional<fs::path> real_path(const fs::path& path, int* error = nullptr) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) {
    if (error != nullptr) *error = errno;
    return std::nullopt;
  }
  return fs::path(buf);
}

bool inside(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

}  // namespace

ToolError Automation::outside(std::string_view text) const {
  return ToolError::failed(fmt::format("{} is outside the allowed directory {}", platform::utf8_lossy(text),
                                       lossy_text(root_.value_or(fs::path()))));
}

ToolResult<engine::SourceFile> Automation::read_named(const Args& args, std::string_view key) const {
  auto text = args.str(key);
  if (!text) return std::unexpected(text.error());
  auto path = resolve(*text, false);
  if (!path) return std::unexpected(path.error());
  auto bytes = read_limited(*path);
  if (!bytes) return std::unexpected(bytes.error());
  return engine::SourceFile{path->has_filename() ? lossy_text(path->filename()) : std::string(),
                            std::make_shared<const cos::Buffer>(bytes->begin(), bytes->end())};
}

ToolResult<fs::path> Automation::resolve(std::string_view text, bool may_be_new) const {
  if (!root_) return fs::path(std::string(text));
  const fs::path joined = *root_ / fs::path(std::string(text));

  // Lexically: `..` may remove a name but never climb above the root folder.
  fs::path normal;
  std::vector<fs::path> kept;
  for (const fs::path& part : joined) {
    if (part == "/") continue;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (kept.empty()) return std::unexpected(outside(text));
      kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  normal = "/";
  for (const fs::path& part : kept) normal /= part;

  // The deepest existing ancestor; a dangling link on the way is refused, as
  // creating the file would follow it.
  fs::path existing = normal;
  std::vector<fs::path> missing;
  struct stat st {};
  while (::stat(existing.c_str(), &st) != 0) {
    struct stat lst {};
    if (::lstat(existing.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) return std::unexpected(outside(text));
    if (!existing.has_filename() || !existing.has_parent_path() || existing == existing.parent_path())
      return std::unexpected(outside(text));
    missing.push_back(existing.filename());
    existing = existing.parent_path();
  }
  auto real = real_path(existing);
  if (!real || !inside(*real, *root_)) return std::unexpected(outside(text));
  if (missing.empty() || may_be_new) {
    fs::path out = *real;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) out /= *it;
    return out;
  }
  // Something that must exist does not, unless it appeared meanwhile.
  int error = 0;
  auto appeared = real_path(normal, &error);
  if (!appeared)
    return std::unexpected(ToolError::failed(fmt::format("{}: {}", platform::utf8_lossy(text), os_error(error))));
  if (!inside(*appeared, *root_)) return std::unexpected(outside(text));
  return *appeared;
}

ToolResult<fs::path> Automation::write_output(std::string_view text, std::string_view bytes) const {
  auto path = resolve(text, true);
  if (!path) return std::unexpected(path.error());
  if (root_) {
    if (auto written = write_atomic(*path, bytes); !written) return std::unexpected(written.error());
    return *path;
  }
  const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  auto fail = [&](int e) {
    return std::unexpected(ToolError::failed(fmt::format("{}: {}", platform::utf8_lossy(text), os_error(e))));
  };
  if (fd < 0) return fail(errno);
  if (const int e = platform::write_all(fd, bytes); e != 0) {
    ::close(fd);
    return fail(e);
  }
  if (::close(fd) != 0) return fail(errno);
  return *path;
}

ToolResult<Value> Automation::deliver(const Args& args, std::string name, cos::SharedBuffer bytes) {
  Object result{{"bytes", bytes->size()}};
  auto out = args.opt_str("out");
  if (!out) return std::unexpected(out.error());
  if (*out) {
    auto path = resolve(**out, true);
    if (!path) return std::unexpected(path.error());
    if (auto written = write_atomic_with(*path, [&](int fd) { return bytes->write_to(fd); }); !written)
      return std::unexpected(written.error());
    result.insert("path", lossy_text(*path));
  }
  auto open = args.opt_bool("open");
  if (!open) return std::unexpected(open.error());
  if (open->value_or(!out->has_value())) {
    // A produced PDF counts as new and unsaved.
    auto id = session_.open_new(std::move(name), bytes);
    if (!id) return std::unexpected(failed(id.error()));
    const engine::Document* d = session_.get(*id);
    if (d == nullptr) return std::unexpected(ToolError::failed("the document vanished"));
    result.insert("document", summary(*d));
  }
  return Value(std::move(result));
}

ToolResult<Value> Automation::doc_open(const Args& args) {
  auto text = args.str("path");
  if (!text) return std::unexpected(text.error());
  auto path = resolve(*text, false);
  if (!path) return std::unexpected(path.error());
  auto pinned = pin_input(*path);
  if (!pinned) return std::unexpected(pinned.error());
  auto read = cos::map_file(pinned->path);
  if (!read) return std::unexpected(read_failure(*path, read.error()));
  const cos::SharedBuffer bytes = std::move(*read);
  auto password = args.opt_str("password");
  if (!password) return std::unexpected(password.error());
  std::optional<std::string> pw;
  if (*password) pw = std::string(**password);
  auto id = session_.open(lossy_text(path->filename()), *path, bytes, std::move(pw));
  if (!id) return std::unexpected(failed(id.error()));
  const engine::Document* d = session_.get(*id);
  if (d == nullptr) return std::unexpected(ToolError::failed("the document vanished"));
  return summary(*d);
}

ToolResult<Value> Automation::doc_save(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  const engine::DocId id = (*d)->id;
  const std::optional<fs::path> own = (*d)->path;

  auto given = args.opt_str("path");
  if (!given) return std::unexpected(given.error());
  fs::path target;
  if (*given) {
    auto resolved = resolve(**given, true);
    if (!resolved) return std::unexpected(resolved.error());
    target = std::move(*resolved);
  } else if (!own) {
    return std::unexpected(ToolError::failed("the document has never been saved: pass a path"));
  } else {
    target = *own;
  }

  auto full = args.opt_bool("full");
  if (!full) return std::unexpected(full.error());
  const bool same = own && same_path(own->native(), target.native());
  const bool rewrite = full->value_or(!same);

  auto flatten = args.opt_bool("flatten_fill_sign");
  if (!flatten) return std::unexpected(flatten.error());
  if (flatten->value_or(false)) {
    auto applied = apply(args, engine::Edit::FlattenFillSign{});
    if (!applied) return std::unexpected(applied.error());
  }

  // The new bytes go straight to the file: an update after the source copied
  // by the kernel, a rewrite as it is made. They are read back before the
  // file takes the target's name: bytes that would not reopen are never
  // left there. Then the file is the document's.
  std::optional<engine::EditError> failure;
  std::optional<engine::Session::Reopened> reopened;
  cos::SharedBuffer bytes;
  int written_fd = -1;  // the new file, kept open to read the source from it
  const auto read_back = [&] {
    auto check = session_.reopen_saved(id, bytes);
    if (!check) {
      failure = check.error();
      return false;
    }
    reopened = std::move(*check);
    return true;
  };
  auto write = [&](int fd) {
    if (rewrite) {
      auto written = session_.save_full_to(id, fd);
      if (!written) {
        failure = written.error();
        return ECANCELED;
      }
      auto mapped = cos::map_file("/proc/self/fd/" + std::to_string(fd));
      if (!mapped) return mapped.error().code() != 0 ? mapped.error().code() : EIO;
      bytes = std::move(*mapped);
      return read_back() ? 0 : ECANCELED;
    }
    auto update = session_.save_bytes(id);
    if (!update) {
      failure = update.error();
      return ECANCELED;
    }
    bytes = *update;
    if (!read_back()) return ECANCELED;
    const int e = bytes->write_to(fd);
    if (e == 0) written_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return e;
  };
  auto written = write_atomic_with(target, write);
  if (written && written_fd >= 0) {
    // The new file begins with the source's bytes: every store of the source
    // (the document's, its undo steps', the renderers') reads them from there,
    // so the replaced file's disk space is freed now rather than at closing.
    // Should that fail, they keep reading the old file, which is still right.
    (void)bytes->move_file_to(written_fd);
  }
  if (written_fd >= 0) ::close(written_fd);
  if (failure) return std::unexpected(failed(*failure));
  if (!written) return std::unexpected(written.error());
  if (!reopened) return std::unexpected(ToolError::failed("the saved file was not read back"));
  if (auto marked = session_.mark_saved(id, bytes, target, std::move(*reopened)); !marked)
    return std::unexpected(failed(marked.error()));
  auto s = summary_of(id);
  if (!s) return s;
  return Object{
      {"bytes", bytes->size()}, {"document", std::move(*s)}, {"incremental", !rewrite}, {"path", lossy_text(target)}};
}

ToolResult<Value> Automation::doc_close(const Args& args) {
  auto d = doc(args);
  if (!d) return std::unexpected(d.error());
  auto discard = args.opt_bool("discard_changes");
  if (!discard) return std::unexpected(discard.error());
  if (!discard->value_or(false) && (*d)->modified)
    return std::unexpected(
        ToolError::failed("the document has unsaved changes: save it with doc_save, or pass discard_changes: true"));
  const engine::DocId id = (*d)->id;
  session_.close(id);
  caches_->forget(id);
  return Object{{"closed", id.value}};
}

}  // namespace tavrel::automation
