// Files reach the combine list: converted to PDF, assessed and appended as
// one undo step, from chosen or dropped paths, open documents and folders.
#include "combine/list/adding.h"

#include <algorithm>
#include <system_error>

#include "app/room_context.h"
#include "canvas/view/doc_view.h"
#include "combine/list/list.h"
#include "combine/list/model.h"
#include "platform/excerpt.h"
#include "platform/text.h"
#include "ui/i18n.h"

namespace tavrel::desktop {

namespace fs = std::filesystem;
namespace i18n = ui::i18n;

namespace {

constexpr std::size_t kFolderFiles = 1000;
// The given folder counts as depth 0, so folders at depth 16 are still read but theirs are not.
constexpr std::size_t kFolderDepth = 16;

// The problem text is all that is set: pages stay 0 and the lock stays `Open`, so the entry shows
// the reason instead of asking for a password.
combine_ui::Assessed unreadable(std::string_view e) {
  combine_ui::Assessed out;
  out.problem = i18n::fmt(i18n::t("Can't be read: {e}"), {{"e", e}});
  return out;
}

// The name of a folder in messages: its last component, or the whole path
// for a root.
std::string folder_name(const fs::path& folder) {
  // Trailing slashes go first, since a path ending in one has an empty filename: "/home/scans/"
  // gives "scans", while "/" stays whole.
  std::string text = folder.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const std::string last = fs::path(text).filename().native();
  return platform::utf8_lossy(last.empty() || last == "/" ? text : last);
}

}  // namespace

namespace combine_ui {

// Walks with an explicit stack rather than recursion. Folders or entries that give an error are
// skipped silently, so an unreadable start folder gives an empty result.
FolderFiles combinable_in(const fs::path& folder, bool subfolders) {
  FolderFiles found;
  std::vector<std::pair<fs::path, std::size_t>> folders{{folder, 0}};
  while (!folders.empty()) {
    // Moved out before the pop, because pushing subfolders below may reallocate the stack.
    auto [dir, depth] = std::move(folders.back());
    folders.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const fs::directory_entry& entry = *it;
      const fs::path& path = entry.path();
      const std::string name = path.filename().native();
      std::error_code kind_ec;
      // The entry's own status, not its target's: a link to a folder doesn't count as a directory
      // here and falls through to the file checks.
      const fs::file_status own = entry.symlink_status(kind_ec);
      if (kind_ec) continue;
      if (fs::is_directory(own)) {
        // Links are never entered, nor hidden folders such as .git.
        if (subfolders && !name.starts_with('.') && depth < kFolderDepth) folders.emplace_back(path, depth + 1);
        continue;
      }
      if (name.empty() || name == "..") continue;
      const std::size_t dot = name.rfind('.');
      // A leading dot alone is no extension: ".pdf" is passed over, "scan.pdf" is tested as "pdf".
      if (dot == std::string::npos || dot == 0 || !combinable(std::string_view(name).substr(dot + 1))) continue;
      std::error_code target_ec;
      // This time links are followed: one to a file is accepted, one to a folder named like a file
      // is dropped.
      const fs::file_status target = fs::status(path, target_ec);
      if (target_ec || fs::is_directory(target)) continue;
      // Tested before adding, so exactly 1,000 files leave `truncated` false and only the next
      // match sets it. Clearing the stack ends the outer loop as well.
      if (found.files.size() == kFolderFiles) {
        found.truncated = true;
        folders.clear();
        break;
      }
      found.files.push_back(path);
    }
  }
  if (found.files.size() > 1) {
    // Directory order is unspecified, hence the sort. It comes after the cut, so a truncated
    // result holds the first files met, not the first by name.
    std::ranges::stable_sort(found.files, [](const fs::path& a, const fs::path& b) {
      return natural(platform::utf8_lossy(a.native()), platform::utf8_lossy(b.native())) < 0;
    });
  }
  return found;
}

}  // namespace combine_ui

// Entries are built aside and the tab's list changes only once the whole batch is assessed.
// Unreadable files are still listed with their problem.
void combine_ui::stage(RoomContext cx, std::vector<IncomingFile> incoming) {
  CombineTab& tab = cx.state<CombineTab>();
  const Assessor& assessor = cx.state<Assessor>();
  std::vector<CombineFile> staged;
  for (IncomingFile& file : incoming) {
    CombineFile entry;
    entry.name = std::move(file.name);
    entry.note = std::move(file.note);
    entry.modified = file.modified;
    combine_ui::Assessed assessed;
    if (file.unreadable) {
      // Listed without bytes: nothing of it can be combined.
      assessed = unreadable(*file.unreadable);
    } else if (auto pdf = cx.session.as_pdf(entry.name, file.bytes)) {
      Assessment outcome = assessor.assess ? assessor.assess(*pdf, std::nullopt) : assess(*pdf, std::nullopt);
      if (std::holds_alternative<combine_ui::WrongPassword>(outcome)) {
        cx.notify_fmt("Couldn't add {name}: {e}",
                      {{"name", platform::excerpt(entry.name)}, {"e", "the password is wrong"}});
        // Dropped with a message only; unlike an unreadable file it gets no entry.
        continue;
      }
      if (const auto* bad = std::get_if<combine_ui::Unreadable>(&outcome)) {
        assessed = unreadable(bad->message);
      } else {
        // The other two outcomes are ruled out above; `std::get` would throw on them.
        assessed = std::move(std::get<combine_ui::Assessed>(outcome));
      }
      entry.bytes = std::move(*pdf);
    } else {
      // A source's own wording names the file first; the entry shows the name.
      const engine::EditError& error = pdf.error();
      std::string text = error.kind() == engine::EditError::Kind::Source ? error.text() : error.display();
      // With the name "a.tiff", "a.tiff: bad header" becomes "bad header".
      if (const std::string prefix = entry.name + ": "; text.starts_with(prefix)) text.erase(0, prefix.size());
      assessed = unreadable(text);
      entry.bytes = std::move(file.bytes);
    }
    // `note` must already be set, as the assessment's notes begin with it.
    entry.take(std::move(assessed), std::nullopt);
    staged.push_back(std::move(entry));
  }
  if (!staged.empty()) {
    // Recorded before the first append, so undo returns to the list without the batch. A batch
    // with nothing staged adds no step.
    record(tab);
    for (CombineFile& entry : staged) {
      // Both get the same fresh number; pieces split off later share only `origin`.
      entry.id = entry.origin = tab.next_id++;
      tab.files.push_back(std::move(entry));
    }
    // An active sort covers the newcomers too; without one they stay at the end in the order
    // given.
    if (tab.sort) sort(tab, tab.sort->first, tab.sort->second);
  }
  show_page(cx);
}

void combine_ui::add_open_documents(RoomContext cx, std::span<const std::size_t> positions) {
  std::vector<IncomingFile> incoming;
  for (const std::size_t position : positions) {
    if (position >= cx.tabs.size()) continue;
    const engine::Document* doc = cx.session.get(cx.tabs[position].doc_id);
    if (doc == nullptr) continue;
    IncomingFile file;
    // The disk time is taken only when there are no unsaved changes, since otherwise it wouldn't
    // describe these bytes.
    if (!doc->modified && doc->path) {
      std::error_code ec;
      const fs::file_time_type written = fs::last_write_time(*doc->path, ec);
      if (!ec) file.modified = written;
    }
    if (doc->modified) file.note = std::string(i18n::t("Includes unsaved changes"));
    const std::string_view name = doc->name;
    // The length test keeps the subtraction from wrapping on short names. "Scan.PDF" stays as it
    // is, "photo.png" becomes "photo.png.pdf".
    const bool pdf = name.size() >= 4 && platform::ascii_equal_ignoring_case(name.substr(name.size() - 4), ".pdf");
    file.name = pdf ? doc->name : doc->name + ".pdf";
    // The engine keeps these current with every edit.
    file.bytes = doc->bytes;
    incoming.push_back(std::move(file));
  }
  stage(cx, std::move(incoming));
}

void combine_ui::add_folder_dialog(RoomContext cx, bool subfolders) {
  Ask request;
  request.kind = AskKind::Folder;
  request.title = std::string(subfolders ? i18n::t("Add folder and subfolders") : i18n::t("Add folder"));
  cx.ask_one(std::move(request), std::nullopt,
             [subfolders](RoomContext cx, fs::path folder) { add_folder(cx, std::move(folder), subfolders); });
}

void combine_ui::add_folder(RoomContext cx, fs::path folder, bool subfolders) {
  const FolderFiles found = combinable_in(folder, subfolders);
  const std::string name = folder_name(folder);
  if (found.files.empty()) {
    cx.notify_fmt("No PDFs, images or text files found in {folder}", {{"folder", name}});
    show_page(cx);
    return;
  }
  // Only the paths are handed on here; reading the files is left to the host.
  cx.host.use_paths(FileUse::CombinePage, found.files);
  if (found.truncated) {
    cx.notify_fmt("Added the first {n} files in {folder}", {{"n", std::to_string(kFolderFiles)}, {"folder", name}});
  }
}

}  // namespace tavrel::desktop
