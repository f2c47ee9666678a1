/*
 * Brings chosen files into the program and writes results out to a folder. On the way in,
 * use_paths reads each path into memory and use_files hands the bytes on: as a request to another
 * part of the window, or as pages inserted into the active tab. On the way out, write_files_then
 * asks for a folder, write_into puts each file under a free name, and the follow-up step runs only
 * after all are written. What must last while the user chooses, such as the insert position or the
 * document's revision, is kept in the tab or in the callback.
 */
#include "files/files.h"

#include <sys/stat.h>

#include <limits>
#include <numeric>

#include <fmt/format.h>

#include "canvas/area/requests.h"
#include "canvas/view/doc_view.h"
#include "create/source.h"
#include "files/editing.h"
#include "files/files_layer.h"
#include "platform/excerpt.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "ui/i18n.h"

namespace tavrel::desktop {

namespace i18n = ui::i18n;
namespace fs = std::filesystem;

// --- Names ---

namespace files {

// Makes typed text usable as a file name without its extension: " report:1.PDF " is trimmed, loses
// ".PDF" and becomes "report_1". The result can be empty, as it is for ".pdf", so callers have to
// handle that.
std::string file_stem_from_user(std::string_view text) {
  std::string_view trimmed = platform::trim_white_space(text);
  if (trimmed.size() >= 4 && platform::ascii_equal_ignoring_case(trimmed.substr(trimmed.size() - 4), ".pdf"))
    trimmed.remove_suffix(4);
  std::u32string chars = platform::decode_utf8_lossy(trimmed);
  for (char32_t& c : chars) {
    // Control characters and the characters Windows refuses in names each become one underscore.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) ||
        std::u32string_view(U"\"*/:<>?\\|").find(c) != std::u32string_view::npos)
      c = U'_';
  }
  const std::string cleaned = platform::to_utf8(chars);
  // The trimming follows the cut because cutting can leave a space or full stop at the end, which
  // Windows does not keep in a name.
  std::string_view cut = platform::trim_white_space(platform::cut_utf8(cleaned, 200));
  while (!cut.empty() && (cut.back() == '.' || cut.back() == ' ')) cut.remove_suffix(1);
  // Windows reserves device names whatever follows the first full stop, so only the part before it
  // is compared, in capitals. "con.backup" gives "CON" and is returned as "_con.backup".
  std::string device(cut.substr(0, std::min(cut.find('.'), cut.size())));
  for (char& c : device) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  bool reserved = device == "CON" || device == "PRN" || device == "AUX" || device == "NUL";
  // Only the digits 1 to 9 count: "lpt1" gets the underscore, "com0" and "com10" do not.
  if (device.size() == 4 && (device.starts_with("COM") || device.starts_with("LPT")))
    reserved = reserved || (device[3] >= '1' && device[3] <= '9');
  return reserved ? "_" + std::string(cut) : std::string(cut);
}

std::string display_name(const fs::path& path) {
  if (!path.has_filename()) return "file.pdf";
  return platform::utf8_lossy(path.filename().native());
}

std::string read_error_text(const platform::Error& error) {
  return error.kind() == platform::Error::Kind::NotRegularFile ? std::string(error.display())
                                                               : platform::os_error_text(error.code());
}

// write_into joins the name to a folder, so whatever could lead out of that folder is refused: a
// slash, "." and "..". A NUL would end the name early in system calls.
bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// "report.pdf" with 2 gives "report (2).pdf", "a.tar.gz" gives "a.tar (2).gz", and ".profile"
// gives ".profile (2)".
std::string numbered_name(std::string_view name, std::size_t n) {
  // The extension is what follows the last full stop, unless the name only
  // begins with one.
  const std::size_t dot = name.rfind('.');
  const std::size_t split = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
  return std::string(name.substr(0, split)) + " (" + std::to_string(n) + ")" + std::string(name.substr(split));
}

// Units step by 1024, so 1536 is "1.5 KB". MB is the largest unit: 3 GB reads "3072.0 MB".
std::string size_text(std::uint64_t bytes) {
  if (bytes < 1024) return fmt::format("{} bytes", bytes);
  if (bytes < 1048576) return fmt::format("{:.1f} KB", static_cast<double>(bytes) / 1024);
  return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1048576);
}

}  // namespace files

namespace {

cos::SharedBuffer shared(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const cos::Buffer>(std::move(bytes));
}

std::string_view as_text(const cos::SharedBuffer& bytes) {
  // A null buffer counts as empty text, so it is never dereferenced.
  if (!bytes) return {};
  return editing::as_text(*bytes);
}

}  // namespace

// --- Choosing files ---

void files::Files::pick_files(FileUse use, bool several) {
  Ask settings;
  if (use == FileUse::CombinePage || use == FileUse::Insert) {
    settings.filters.push_back(
        {std::string(i18n::t("PDF, images and text")),
         {"pdf", "png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx", "txt", "text"}});
    settings.filters.push_back({"PDF", {"pdf"}});
  } else if (use == FileUse::WordList) {
    settings.filters.push_back({std::string(i18n::t("Text")), {"txt"}});
  } else {
    settings.filters.push_back({"PDF", {"pdf"}});
  }
  pick(use, std::move(settings), several);
}

void files::Files::insert_from_file_at(std::optional<std::size_t> position) {
  if (!cx_.active || *cx_.active >= cx_.tabs.size()) {
    cx_.notify(std::string(i18n::t("Open a document first")));
    return;
  }
  // The position waits in the tab until insert_files takes it. Passing none overwrites one left by
  // an earlier choice, and the place then follows from the selection or the current page.
  cx_.tabs[*cx_.active].insert_at = position;
  pick_files(FileUse::Insert, true);
}

// Except for the combine page, the first file that cannot be read ends the whole call and none of
// the files is used, because they are handed on only after the loop.
void files::Files::use_paths(FileUse use, const Paths& paths) {
  if (paths.empty()) return;
  FileBatch batch;
  std::vector<IncomingFile> incoming;
  for (const fs::path& path : paths) {
    const std::string name = files::display_name(path);
    const auto too_large = [&] {
      cx_.notify(i18n::fmt(i18n::t("{name} is too large for a word list (at most 1 MB)."),
                           {{"name", platform::excerpt(name)}}));
    };
    if (use == FileUse::WordList) {
      // The size is checked again on the bytes when it cannot be read here.
      struct stat st {};
      // Checking the size first keeps a huge file from being read into memory just to be refused.
      if (::stat(path.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) > kMaxWordListBytes) {
        too_large();
        return;
      }
    }
    auto bytes = platform::read_file_bytes(path);
    if (!bytes && use == FileUse::CombinePage) {
      // The combine page lists the file with its problem and takes the rest.
      incoming.push_back({name, std::nullopt, nullptr, std::nullopt, files::read_error_text(bytes.error())});
      continue;
    }
    if (!bytes) {
      cx_.notify(i18n::fmt(i18n::t("Couldn't read {name}: {e}"),
                           {{"name", platform::excerpt(name)}, {"e", files::read_error_text(bytes.error())}}));
      return;
    }
    if (use == FileUse::CombinePage) {
      // With an error code the time lookup does not throw; a file whose time is unknown is still
      // passed on, without one.
      std::error_code ec;
      const auto modified = fs::last_write_time(path, ec);
      incoming.push_back({name, std::nullopt, shared(std::move(*bytes)),
                          ec ? std::nullopt : std::optional<fs::file_time_type>(modified)});
    } else {
      batch.push_back({name, shared(std::move(*bytes))});
    }
  }
  if (use == FileUse::CombinePage) {
    cx_.requests.call(asks::CombineFiles{std::move(incoming)});
    return;
  }
  use_files(use, std::move(batch));
}

// Replace and WordList take only the first file and do nothing with an empty batch. Files reaching
// the combine page this way carry no modification time.
void files::Files::use_files(FileUse use, FileBatch files) {
  switch (use) {
    case FileUse::CombinePage: {
      std::vector<IncomingFile> incoming;
      for (NamedFile& f : files)
        incoming.push_back({std::move(f.name), std::nullopt, std::move(f.bytes), std::nullopt});
      cx_.requests.call(asks::CombineFiles{std::move(incoming)});
      return;
    }
    case FileUse::Insert: insert_files(std::move(files)); return;
    case FileUse::Replace:
      if (!files.empty())
        cx_.requests.push(asks::ReplaceSource{std::move(files.front().name), std::move(files.front().bytes)});
      return;
    case FileUse::Recognize: cx_.requests.push(asks::RecognizeFiles{std::move(files)}); return;
    case FileUse::WordList:
      if (!files.empty()) cx_.requests.call(asks::WordList{std::move(files.front())});
      return;
  }
}

void files::Files::insert_files(FileBatch files) {
  if (!cx_.active || *cx_.active >= cx_.tabs.size()) return;
  // Taking the position also clears it, so it serves one insertion and cannot steer the next.
  const std::optional<std::size_t> pending = std::exchange(cx_.tabs[*cx_.active].insert_at, std::nullopt);
  const DocView& view = cx_.tabs[*cx_.active];
  // Positions count from 0 and name the place before a page. With page 4 last in the selection the
  // files go in at 5; with nothing selected they follow the current page.
  std::size_t position = view.selected_pages.empty() ? view.page + 1 : *view.selected_pages.rbegin() + 1;
  if (pending) position = *pending;
  insert_files_at(std::move(files), position);
}

void files::Files::insert_files_at(FileBatch files, std::size_t position) {
  if (!cx_.active || *cx_.active >= cx_.tabs.size()) return;
  const engine::DocId id = cx_.tabs[*cx_.active].doc_id;
  const engine::Document* doc = cx_.session.get(id);
  if (doc == nullptr) return;
  // Callers may pass a position past the end to mean the end, as insert_grid_drop does with the
  // largest size_t.
  position = std::min(position, doc->info.pages.size());
  const std::size_t start = position;
  for (NamedFile& file : files) {
    auto converted = cx_.session.convert_to_pdf(file.name, file.bytes);
    if (!converted) {
      cx_.notify(converted.error().display());
      continue;
    }
    auto count = cx_.session.page_count_of(file.name, converted->bytes);
    if (!count) {
      cx_.notify(count.error().display());
      continue;
    }
    engine::Pages pages(*count);
    std::iota(pages.begin(), pages.end(), std::size_t{0});
    // A refused edit has already been reported by the edit path. The position moves on only after
    // a success, so the next file takes the place of one that failed.
    if (!apply_edit(engine::Edit::InsertPagesFrom{file.name, std::move(pages), converted->bytes, position})) continue;
    // Keeps the files in their given order: starting at 3, files of 2 and 4 pages go in at 3 and
    // 5, and the position ends at 9. The sum stops at the largest value instead of wrapping round.
    position = *count > std::numeric_limits<std::size_t>::max() - position ? std::numeric_limits<std::size_t>::max()
                                                                           : position + *count;
  }
  // When no file went in, the selection stays as it was.
  if (position <= start) return;
  // The edit path selects nothing after InsertPagesFrom, so the whole run is selected here, pages
  // 3 to 8 in the example above. The tab is found again by its document, since applying edits may
  // have changed the tabs.
  for (DocView& tab : cx_.tabs) {
    if (tab.doc_id != id) continue;
    if (const engine::Document* now = cx_.session.get(id)) tab.document_changed(now->info.pages);
    std::vector<std::size_t> inserted(position - start);
    std::iota(inserted.begin(), inserted.end(), start);
    tab.select_pages(inserted);
    break;
  }
}

void files::Files::open_created(std::string name, cos::SharedBuffer bytes, std::string_view message) {
  if (auto opened = host_.open_created_bytes(std::move(name), std::move(bytes)); !opened) {
    cx_.notify(i18n::fmt(i18n::t("Couldn't open the result: {e}"), {{"e", opened.error()}}));
    return;
  }
  cx_.notify(std::string(i18n::t(message)));
}

// --- Writing into a chosen folder ---

void files::Files::write_files_then(WriteList files, std::string title, AfterWrite after) {
  Ask request;
  request.kind = AskKind::Folder;
  request.title = std::move(title);
  // The callback owns the files and the follow-up, so they last until a folder is chosen. It
  // relies on being given at least one path.
  ask(std::move(request), std::nullopt,
      [this, files = std::move(files), after = std::move(after)](TavrelApp&, Paths paths) mutable {
        write_into(paths.front(), files, std::move(after));
      });
}

// The first failure ends the call: files already written stay in the folder, and the follow-up
// does not run. That matters for delete_after_extracting, whose pages must not be deleted unless
// every one of the files was written.
void files::Files::write_into(const fs::path& folder, const WriteList& files, AfterWrite after) {
  for (const FileToWrite& file : files) {
    const std::string shown = platform::utf8_lossy(file.name);
    if (!files::is_plain_file_name(file.name)) {
      cx_.notify(
          i18n::fmt(i18n::t("Couldn't write {name}: not a plain file name"), {{"name", platform::excerpt(shown)}}));
      return;
    }
    // Nothing in the folder is replaced: a taken name, also one taken while
    // the file was written, moves on to the next numbered name.
    constexpr std::size_t kMostNumbers = 10000;
    bool written = false;
    // The first try uses the plain name. If "a.pdf" and "a (2).pdf" are taken, the file becomes "a
    // (3).pdf". A taken name comes back as false and leads to the next number, while an error
    // stops everything.
    for (std::size_t n = 1; n <= kMostNumbers && !written; ++n) {
      const fs::path target = folder / (n == 1 ? file.name : files::numbered_name(file.name, n));
      auto result = editing::write_new(target, as_text(file.bytes));
      if (!result) {
        cx_.notify(i18n::fmt(i18n::t("Couldn't write {name}: {e}"),
                             {{"name", platform::excerpt(shown)}, {"e", result.error().text()}}));
        return;
      }
      written = *result;
    }
    // Reached only when every numbered name was taken, so the message uses the system's text for
    // an existing file.
    if (!written) {
      cx_.notify(i18n::fmt(i18n::t("Couldn't write {name}: {e}"),
                           {{"name", platform::excerpt(shown)}, {"e", platform::os_error_text(EEXIST)}}));
      return;
    }
  }
  const std::string dir = platform::utf8_lossy(folder.native());
  if (files.size() == 1) {
    cx_.notify(i18n::fmt(i18n::t("Wrote 1 file to {dir}"), {{"dir", dir}}));
  } else {
    cx_.notify(i18n::fmt(i18n::t("Wrote {n} files to {dir}"), {{"n", std::to_string(files.size())}, {"dir", dir}}));
  }
  host_.after(after);
}

AfterWrite files::Files::delete_after_extracting(std::vector<std::size_t> pages, engine::DocId doc, bool delete_pages) {
  PickTarget target{doc, std::nullopt};
  // The revision is noted when the follow-up is made, so this has to be called before the user is
  // asked for a folder. A change to the document in between then shows up as a target that is no
  // longer current, and the page numbers, which might now mean other pages, are not used.
  if (const engine::Document* d = cx_.session.get(doc)) target.revision = d->revision;
  return [this, pages = std::move(pages), target, delete_pages](TavrelApp&) {
    if (!delete_pages) return;
    if (!pick_target_current(target)) {
      cx_.notify(
          std::string(i18n::t("The pages were extracted but not deleted, because the document changed while "
                              "you were choosing a folder.")));
      return;
    }
    // The target is the active tab's document (checked above).
    apply_edit(engine::Edit::DeletePages{pages});
  };
}

}  // namespace tavrel::desktop
