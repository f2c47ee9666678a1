// Files dropped on the window. On a tab's page organiser they wait for the
// gap under the pointer (or a second, then the end) and go in as pages; on
// the combine page in front they join its files; anywhere else each opens
// as a document. The window system tells no drop position, so the
// organiser's own gap decides.
#include <sys/stat.h>

#include <utility>

#include "canvas/area/requests.h"
#include "canvas/view/doc_view.h"
#include "engine/commands.h"
#include "engine/enablement.h"
#include "files/files_layer.h"
#include "platform/files.h"
#include "platform/text.h"
#include "ui/i18n.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
namespace i18n = ui::i18n;

// How long an organiser drop waits for its gap, in seconds.
constexpr double kDropWait = 1.0;

// A dropped file's name: the last component of its path, else "dropped.pdf".
std::string drop_name(const ui::DroppedFile& file) {
  const fs::path path(file.path);
  if (!path.has_filename()) return "dropped.pdf";
  return platform::utf8_lossy(path.filename().native());
}

// Its contents: those that came with the drop, else read from its path;
// the system's error text when they cannot be had.
std::expected<cos::SharedBuffer, std::string> contents(const ui::DroppedFile& file) {
  if (file.bytes) return cos::SharedBuffer(file.bytes);
  auto mapped = cos::map_file(file.path);
  if (!mapped) return std::unexpected(files::read_error_text(mapped.error()));
  return std::move(*mapped);
}

bool absolute(const std::string& path) { return !path.empty() && fs::path(path).is_absolute(); }

}  // namespace

bool files::Files::organizer_accepts_drop() const {
  if (!cx_.active || *cx_.active >= cx_.tabs.size() || cx_.dialog) return false;
  const DocView& view = cx_.tabs[*cx_.active];
  if (!view.organize) return false;
  const engine::Document* doc = cx_.session.get(view.doc_id);
  if (doc == nullptr || !doc->editor) return false;
  // Page changes: unrestricted, or allowed to modify or assemble.
  const engine::commands::DocumentFacts facts = engine::commands::facts_of(*doc, false);
  const engine::commands::CommandSpec pages{std::nullopt, {},           {},
                                            {},           std::nullopt, engine::commands::Enablement::Kind::Organize};
  return engine::commands::is_enabled(pages, &facts);
}

void files::Files::insert_grid_drop(ui::Context& c) {
  if (!state_.grid_drop) return;
  if (!organizer_accepts_drop() || cx_.tabs[*cx_.active].doc_id != state_.grid_drop->target) {
    state_.grid_drop.reset();
    cx_.notify(std::string(i18n::t("The document changed while you were choosing a file, so nothing was changed.")));
    return;
  }
  std::size_t position = 0;
  if (const auto slot = cx_.tabs[*cx_.active].drop_target) {
    position = *slot;
  } else if (c.input().time >= state_.grid_drop->deadline) {
    position = std::numeric_limits<std::size_t>::max();
  } else {
    c.request_repaint();
    return;
  }
  GridDrop drop = std::move(*state_.grid_drop);
  state_.grid_drop.reset();
  FileBatch batch;
  for (GridDrop::File& file : drop.files) {
    if (auto* bytes = std::get_if<cos::SharedBuffer>(&file.source)) {
      batch.push_back({std::move(file.name), std::move(*bytes)});
      continue;
    }
    auto read = cos::map_file(std::get<fs::path>(file.source).string());
    if (!read) {
      cx_.notify(i18n::fmt(i18n::t("Couldn't read {name}: {e}"),
                           {{"name", file.name}, {"e", files::read_error_text(read.error())}}));
      continue;
    }
    batch.push_back({std::move(file.name), std::move(*read)});
  }
  insert_files_at(std::move(batch), position);
}

void files::Files::take_dropped_files(ui::Context& c) {
  const std::vector<ui::DroppedFile> dropped = c.input().dropped_files;
  if (dropped.empty()) return;

  if (organizer_accepts_drop()) {
    GridDrop drop;
    for (const ui::DroppedFile& file : dropped) {
      std::string name = drop_name(file);
      // Files with a path are read only when they go in.
      if (!file.bytes && absolute(file.path)) {
        drop.files.push_back({std::move(name), fs::path(file.path)});
        continue;
      }
      auto bytes = contents(file);
      if (!bytes) {
        cx_.notify(i18n::fmt(i18n::t("Couldn't read {name}: {e}"), {{"name", name}, {"e", bytes.error()}}));
        continue;
      }
      drop.files.push_back({std::move(name), std::move(*bytes)});
    }
    if (drop.files.empty()) return;
    c.request_repaint();
    drop.target = cx_.tabs[*cx_.active].doc_id;
    drop.deadline = c.input().time + kDropWait;
    state_.grid_drop = std::move(drop);
    return;
  }

  for (const ui::DroppedFile& file : dropped) {
    const std::string name = drop_name(file);
    const bool combine_drop = !cx_.active && host_.combine_in_front();
    if (!file.bytes && absolute(file.path)) {
      if (!combine_drop) {
        host_.open_path(file.path);
        continue;
      }
      // A folder, but not a link to one, adds what it holds.
      struct stat st {};
      if (::lstat(file.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        cx_.requests.call(asks::CombineFolder{file.path, true});
      } else {
        use_paths(FileUse::CombinePage, {fs::path(file.path)});
      }
      continue;
    }
    auto bytes = contents(file);
    if (!bytes) {
      cx_.notify(i18n::fmt(i18n::t("Couldn't read {name}: {e}"), {{"name", name}, {"e", bytes.error()}}));
      continue;
    }
    if (combine_drop) {
      use_files(FileUse::CombinePage, {{name, std::move(*bytes)}});
    } else if (auto opened = open_bytes_with_focus(name, std::nullopt, std::move(*bytes), true); !opened) {
      cx_.notify(i18n::fmt(i18n::t("Couldn't open {name}: {e}"), {{"name", name}, {"e", opened.error()}}));
    }
  }
}

}  // namespace tavrel::desktop
