// Pinned folders: pinning and unpinning, the background lister
// "tavrel-folders" (one at a time, every 5 seconds while Home is drawn), the
// listing of one folder and the home page's "Folders" section.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "app/room_context.h"
#include "combine/list/ago.h"
#include "home/home.h"
#include "home/home_widgets.h"
#include "json/value.h"
#include "panels/inspector/inspector.h"
#include "platform/calendar.h"
#include "platform/text.h"
#include "platform/thread.h"
#include "ui/bidi.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/widgets.h"

namespace tavrel::desktop {
namespace {

namespace i18n = ui::i18n;

// Both kinds of slash count on every platform, so a backslash inside a name splits that name too.
bool is_separator(char c) { return c == '/' || c == '\\'; }

// The path's components between separators, without empty ones.
std::vector<std::string_view> components(std::string_view path) {
  // The views point into the given path and are valid only as long as its text. Leading, doubled
  // and trailing separators vanish: "/a//b/" gives "a" and "b", the same as "a/b".
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && is_separator(path[i])) ++i;
    std::size_t end = i;
    while (end < path.size() && !is_separator(path[end])) ++end;
    // Trailing separators leave an empty range at the end, which is dropped here.
    if (end > i) out.push_back(path.substr(i, end - i));
    i = end;
  }
  return out;
}

// Two characters ending in a colon; the first one is not checked to be a letter.
bool is_drive(std::string_view part) { return part.size() == 2 && part[1] == ':'; }

// The text before the path's last component, its separator kept for a root
// ("/", "C:\"); none when the path is a root itself.
std::optional<std::string_view> parent_of(std::string_view path) {
  // Works backwards in three steps: drop trailing separators, step over the last component, drop
  // the separators before it. For "/home/me/" the end moves to 8, the start to 6 and the cut to 5,
  // which gives "/home".
  std::size_t end = path.size();
  while (end > 0 && is_separator(path[end - 1])) --end;
  // An empty path, or one made only of separators, has no component to remove.
  if (end == 0) return std::nullopt;
  std::size_t start = end;
  while (start > 0 && !is_separator(path[start - 1])) --start;
  const std::string_view last = path.substr(start, end - start);
  if (start == 0 && is_drive(last)) return std::nullopt;
  // A lone name such as "scans" has nothing before it and so no parent.
  if (start == 0) return std::nullopt;
  std::size_t cut = start;
  while (cut > 0 && is_separator(path[cut - 1])) --cut;
  // The root keeps its separator: "/a" → "/", "C:\a" → "C:\".
  if (cut == 0 || (cut == 2 && path[1] == ':')) cut += 1;
  // In a network path the server and share together form the root. "\\server\share" would leave
  // one component and so has no parent, while "\\server\share\x" gives "\\server\share".
  if (path.starts_with("\\\\") && components(path.substr(0, cut)).size() < 2) return std::nullopt;
  return path.substr(0, cut);
}

bool same_component(std::string_view a, std::string_view b, bool first) {
  // Only a drive in the first position ignores case, so "c:" equals "C:"; every other component
  // must match exactly.
  if (first && is_drive(a) && is_drive(b)) return platform::ascii_equal_ignoring_case(a, b);
  return a == b;
}

// Whole seconds only, so files written within the same second tie and are then ordered by name.
std::optional<std::int64_t> seconds_of(const struct stat& st) { return static_cast<std::int64_t>(st.st_mtim.tv_sec); }

// Compares three keys in turn: having a time, the later time, then the name. Two files without a
// time fall through to the name, which keeps this a valid strict ordering for the sort.
bool newer_first(const FolderFile& a, const FolderFile& b) {
  if (a.modified.has_value() != b.modified.has_value()) return a.modified.has_value();
  if (a.modified && *a.modified != *b.modified) return *a.modified > *b.modified;
  return a.name < b.name;
}

bool is_pdf_name(std::string_view name) {
  // The last dot decides, so "scan.pdf.bak" is refused and "a.b.PDF" accepted. A dot in first
  // place does not count, which rules out a file named just ".pdf".
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && platform::ascii_equal_ignoring_case(name.substr(dot + 1), "pdf");
}

// Wall-clock time, comparable with file times. The refresh timer uses the GUI clock instead, and
// the two must not be mixed.
std::int64_t system_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

namespace folders_ui {

FolderListing list(std::string_view path) {
  FolderListing out;
  out.path = std::string(path);
  const std::string folder(path);
  // Asking for a directory makes the open fail on anything else, and close-on-exec keeps the
  // descriptor out of started programs.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
  if (dir == nullptr) {
    // Once fdopendir succeeds the stream owns the descriptor and closedir releases both. Only when
    // it fails is the descriptor still ours to close.
    if (fd >= 0) ::close(fd);
    out.unavailable = true;
    return out;
  }
  std::size_t examined = 0;
  while (examined < kMaxEntries) {
    const dirent* entry = ::readdir(dir);
    // The end of the folder and a read error look the same here; either way the files found so far
    // are returned.
    if (entry == nullptr) break;
    const std::string_view raw = entry->d_name;
    if (raw == "." || raw == "..") continue;
    // Every entry except "." and ".." counts, including hidden files and other types, so a huge
    // folder with few PDFs still stops at the limit.
    ++examined;
    if (raw.starts_with('.') || !is_pdf_name(raw)) continue;
    // Links are never followed, so a FIFO or device behind one is never
    // opened; only regular files count.
    struct stat st {};
    // The name is resolved against the open directory and not the path text, so renaming the
    // folder during the walk does not misdirect it. An entry that vanished since it was read fails
    // here and is skipped.
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    FolderFile file;
    file.name = platform::utf8_lossy(raw);
    std::string full = folder;
    // A root such as "/" already ends in a separator and must not get a second one.
    if (full.empty() || !is_separator(full.back())) full += '/';
    file.path = platform::utf8_lossy(full + std::string(raw));
    file.size = static_cast<std::uint64_t>(st.st_size);
    file.modified = seconds_of(st);
    out.files.push_back(std::move(file));
  }
  ::closedir(dir);
  std::stable_sort(out.files.begin(), out.files.end(), newer_first);
  // Counted before the trim, so the section can say how many PDFs there are beyond those kept. The
  // sort also has to come before the trim, or the kept ones would be arbitrary and not the newest.
  out.total = out.files.size();
  if (out.files.size() > kMaxListed) out.files.resize(kMaxListed);
  return out;
}

std::string folder_name(std::string_view path) {
  // A path without a parent is shown whole, because its last component alone could be empty, as
  // for "/".
  if (!parent_of(path)) return std::string(path);
  const std::vector<std::string_view> parts = components(path);
  return parts.empty() ? std::string(path) : std::string(parts.back());
}

std::string location_in(std::string_view path, std::optional<std::string_view> home) {
  // A root stands in for its own missing parent. The path must not be empty, since the first
  // character of this text is read below.
  const std::string_view parent = parent_of(path).value_or(path);
  const std::vector<std::string_view> above = components(parent);
  std::vector<std::string_view> rest;
  bool inside = false;
  // Splitting drops leading separators, so "/a/b" and "a/b" would compare equal; requiring both
  // texts to start alike keeps them apart.
  if (home && !home->empty() && is_separator(home->front()) == is_separator(parent.front())) {
    const std::vector<std::string_view> base = components(*home);
    // The home folder must be a prefix by whole components: "/home/me" contains "/home/me/Scans"
    // but not "/home/me2". With the parent "/home/me/Documents/Scans" the rest is "Documents" and
    // "Scans".
    inside = base.size() <= above.size();
    for (std::size_t i = 0; inside && i < base.size(); ++i) inside = same_component(base[i], above[i], i == 0);
    if (inside) rest.assign(above.begin() + static_cast<std::ptrdiff_t>(base.size()), above.end());
  }
  if (!inside) return std::string(parent);
  // The parent is the home folder itself, so the pinned folder lies directly in it.
  if (rest.empty()) return "~";
  std::optional<std::string> label;
  std::size_t skip = 0;
  // More than two components are needed, as the third names the drive. All three are then skipped,
  // because the label replaces them.
  if (rest.size() > 2 && rest[0] == "Library" && rest[1] == "CloudStorage") {
    label = cloud_drive(rest[2]);
    skip = 3;
  } else if (rest.size() > 2 && rest[0] == "Library" && rest[1] == "Mobile Documents" &&
             rest[2] == "com~apple~CloudDocs") {
    label = "iCloud Drive";
    skip = 3;
  }
  std::string joined;
  for (std::size_t i = skip; i < rest.size(); ++i) {
    if (!joined.empty()) joined += " \u203a ";
    joined += rest[i];
  }
  if (!label) return joined;
  // When the pinned folder lies directly in the drive nothing is left to join, and the label
  // stands alone without a trailing arrow.
  return joined.empty() ? *label : *label + " \u203a " + joined;
}

std::string cloud_drive(std::string_view name) {
  // Without a hyphen the whole name is the provider and the account stays empty, so only the
  // provider is shown.
  const std::size_t hyphen = name.find('-');
  std::string_view provider = name.substr(0, hyphen);
  std::string_view rest = hyphen == std::string_view::npos ? std::string_view() : name.substr(hyphen + 1);
  // For "OneDrive-SharedLibraries-Team" the rest is "SharedLibraries-Team", its first word ends at
  // 15, and moving past that hyphen leaves "Team". Without a second hyphen there is no team to
  // show, and the name is treated like an ordinary account.
  const std::size_t second = rest.find('-');
  const std::string_view word = rest.substr(0, second);
  std::string shown(provider);
  if (provider == "GoogleDrive") {
    shown = "Google Drive";
  } else if (provider == "OneDrive" && word == "SharedLibraries" && second != std::string_view::npos) {
    shown = "SharePoint";
    rest = rest.substr(second + 1);
  }
  // The account ends at the next hyphen, so "GoogleDrive-ann-old" shows "Google Drive · ann".
  std::string account(rest.substr(0, rest.find('-')));
  const std::u32string chars = platform::decode_utf8_lossy(account);
  // Counted and cut in code points, not bytes, so no multi-byte character is split. An account of
  // 40 becomes 31 plus the ellipsis, 32 in all.
  if (chars.size() > 32) account = platform::to_utf8(chars.substr(0, 31)) + "\u2026";
  return account.empty() ? shown : shown + " \u00b7 " + account;
}

std::optional<std::string> profile_folder() {
  for (const char* name : {"USERPROFILE", "HOME"}) {
    // A variable that is set but empty is passed over like a missing one.
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return std::string(value);
  }
  return std::nullopt;
}

namespace {

// What a click in the section asks for, done after the whole section.
struct SectionClicks {
  // Everything is held by value: the paths are copies, so they stay valid when unpinning erases
  // the strings they came from.
  bool pin = false;
  std::optional<std::string> unpin;
  std::optional<std::string> toggle;
  std::optional<std::string> open;
};

void file_row(ui::Ui& ui, const ui::Tokens& t, const FolderFile& file, std::size_t index, std::int64_t now,
              SectionClicks& clicks) {
  ui::Context& ctx = ui.ctx();
  const ui::Response r =
      home::clickable_row(ui, ui.make_id("pinned-file").with(file.path).with(index), 38, file.name, t);
  const ui::Rect rect = r.rect;
  ui::icons::paint(ui, ui::Rect::from_min_size(rect.min + ui::Vec2{32, 9}, {20, 20}), "file-text", 18, home::kPdfRed);
  std::string details = panels::size_text(file.size);
  // The age goes before the size and is left out when there is no time or its text is empty, so no
  // stray separator is drawn.
  if (file.modified) {
    const std::string age = combine_ui::ago(*file.modified, now);
    if (!age.empty()) details = age + "  \u00b7  " + details;
  }
  const ui::FontId small{"proportional", 12};
  const float details_w = ctx.text_width(small, details);
  // The details are aligned to the right with a margin of 12, and the name gets what is left
  // between 62 and a gap of 16 before them. The name is drawn after the details because its room
  // depends on their width.
  const float details_left = rect.max.x - 12 - details_w;
  ui::widgets::row_text(ui, details_left, rect.center().y, details, small, t.text_muted, details_w + 1);
  ui::widgets::row_text(ui, rect.min.x + 62, rect.min.y + 19, ui::bidi::visual(file.name), ui::theme::medium(13),
                        t.text, details_left - 16 - (rect.min.x + 62));
  ui.hover_text(r, file.path);
  if (r.clicked) clicks.open = file.path;
}

void muted(ui::Ui& ui, const ui::Tokens& t, std::string_view text) {
  ui.add_space(2);
  ui.label_wrapped(text, ui.ctx().style().text_style(ui::TextStyle::Body), t.text_muted);
}

void folder(ui::Ui& ui, const PinnedFolders& pinned, const ui::Tokens& t, const std::string& path, std::int64_t now,
            SectionClicks& clicks) {
  const std::string name = folder_name(path);
  const std::optional<std::string> home = profile_folder();
  ui.add_space(6);
  ui::Context& ctx = ui.ctx();
  const ui::Rect row = ui.allocate_exact_size({std::max(0.0f, ui.available_rect().width()), 30});
  ui::icons::paint(ui, ui::Rect::from_min_size({row.min.x, row.center().y - 11}, {22, 22}), "folder", 20, t.icon);
  const ui::FontId title_font = ui::theme::semibold(14);
  const std::string title(ui::bidi::visual(name));
  const float title_w = ctx.text_width(title_font, title);
  const float title_x = row.min.x + 28;
  ui::widgets::row_text(ui, title_x, row.center().y, title, title_font, t.text, title_w + 1);
  const float place_x = title_x + title_w + 4;
  const ui::FontId small{"proportional", 12};
  const std::string where = location_in(path, home ? std::optional<std::string_view>(*home) : std::nullopt);
  // The last 110 of the row are kept for the unpin button. In a row from 0 to 600 with a title 80
  // wide, the location starts at 112 and gets 600 - 112 - 110 = 378.
  const float room = std::max(0.0f, row.max.x - place_x - 110);
  ui::widgets::row_text(ui, place_x, row.center().y, where, small, t.text_faint, room);
  // The hover area ends where the location's room ends, so the full path does not pop up over the
  // unpin button.
  const ui::Response hover = ui.interact({row.min, {std::min(row.max.x, place_x + room), row.max.y}},
                                         ui.make_id("pinned-title").with(path), ui::Sense::hover());
  ui.hover_text(hover, path);
  if (home::right_ghost_button(ui, row, "x", i18n::t("Unpin"), i18n::fmt(i18n::t("Unpin {folder}"), {{"folder", name}}))
          .clicked) {
    clicks.unpin = path;
  }
  const auto listing = std::ranges::find(pinned.listings, path, &FolderListing::path);
  // A folder pinned a moment ago has no listing until the lister delivers one, which is a
  // different state from an empty or unavailable folder.
  if (listing == pinned.listings.end()) return muted(ui, t, i18n::t("Looking for PDFs…"));
  if (listing->unavailable) {
    return muted(ui, t,
                 i18n::t("This folder isn't available right now. It may have moved, or its drive or cloud sync is "
                         "offline."));
  }
  if (listing->files.empty()) return muted(ui, t, i18n::t("No PDFs in this folder yet"));
  const bool expanded = std::ranges::find(pinned.expanded, path) != pinned.expanded.end();
  const std::size_t shown = expanded ? listing->files.size() : std::min(kCollapsed, listing->files.size());
  for (std::size_t i = 0; i < shown; ++i) file_row(ui, t, listing->files[i], i, now, clicks);
  // With eight files or fewer everything is already visible, so no toggle appears, even if the
  // folder is still marked as expanded.
  if (listing->files.size() <= kCollapsed) return;
  ui.horizontal([&](ui::Ui& row) {
    row.add_space(30);
    // Counts only the files kept in the listing: with 100 kept and 8 shown it offers 92 more, even
    // if the folder holds 250. The line for the expanded state then tells "100 of 250".
    const std::string text =
        expanded ? std::string(i18n::t("Show less"))
                 : i18n::fmt(i18n::t("Show {n} more"), {{"n", std::to_string(listing->files.size() - shown)}});
    if (home::text_link(row, row.make_id("pinned-toggle").with(path), text, t).clicked) clicks.toggle = path;
    if (expanded && listing->total > listing->files.size()) {
      row.label_in(i18n::fmt(i18n::t("The newest {n} of {total} PDFs"),
                             {{"n", std::to_string(listing->files.size())}, {"total", std::to_string(listing->total)}}),
                   row.ctx().style().text_style(ui::TextStyle::Body), t.text_faint);
    }
  });
}

}  // namespace

void section(ui::Ui& ui, RoomContext cx) {
  ui::Context& ctx = ui.ctx();
  const ui::Tokens t = ui::Tokens::get(ctx);
  PinnedFolders& pinned = cx.state<PinnedFolders>();
  // Runs before anything is drawn, so a finished listing already shows in this frame and cannot be
  // replaced while the rows walk it.
  refresh(cx, ctx.input().time);
  // Files dropped into a pinned folder show up without any input.
  if (!pinned.paths.empty()) ctx.request_repaint_after(kRefreshSeconds);
  SectionClicks clicks;
  const ui::Rect header = ui.allocate_exact_size({std::max(0.0f, ui.available_rect().width()), 30});
  ui::widgets::row_text(ui, header.min.x, header.center().y, i18n::t("Folders"), ui::theme::semibold(17), t.text,
                        header.width());
  const std::string_view pin = i18n::t("Pin a folder…");
  clicks.pin = home::right_ghost_button(ui, header, "folder-plus", pin, pin).clicked;
  ui.add_space(4);
  if (pinned.paths.empty()) {
    ui.label_wrapped(i18n::t("Pin a folder to list its newest PDFs here, such as where your scanner or a synced cloud "
                             "drive saves them."),
                     ctx.style().text_style(ui::TextStyle::Body), t.text_muted);
  }
  const std::int64_t now = system_now();
  // The loop hands out references into the pinned list and its listings, so nothing called from it
  // may change either; clicks are only recorded.
  for (const std::string& path : pinned.paths) folder(ui, pinned, t, path, now, clicks);

  if (clicks.pin) pin_dialog(cx);
  if (clicks.unpin) unpin(pinned, *clicks.unpin);
  // Expansion is stored as a list of paths, so it survives a new listing of the same folder. The
  // toggle adds the path or removes it.
  if (clicks.toggle) {
    auto& expanded = pinned.expanded;
    if (std::ranges::find(expanded, *clicks.toggle) != expanded.end()) {
      std::erase(expanded, *clicks.toggle);
    } else {
      expanded.push_back(*clicks.toggle);
    }
  }
  if (clicks.open) home::open_or_switch(cx, *clicks.open);
}

bool pin(RoomContext cx, std::string_view path) {
  PinnedFolders& pinned = cx.state<PinnedFolders>();
  // All later steps use the cleaned text, since paths are compared as plain strings to find
  // duplicates and listings.
  const std::optional<std::string> cleaned = clean(path);
  if (!cleaned) {
    cx.notify_tr("Choose a folder on this computer to pin");
    return false;
  }
  const std::string name = folder_name(*cleaned);
  // Tested before the limit, so pinning a folder again succeeds even when the list is full.
  if (std::ranges::find(pinned.paths, *cleaned) != pinned.paths.end()) {
    cx.notify_fmt("{folder} is already pinned to Home", {{"folder", name}});
    return true;
  }
  if (pinned.paths.size() >= kMaxPinnedFolders) {
    cx.notify_fmt("You can pin up to {n} folders. Unpin one first.", {{"n", std::to_string(kMaxPinnedFolders)}});
    return false;
  }
  pinned.paths.push_back(*cleaned);
  // Makes the next refresh start a listing without waiting for the interval to pass.
  pinned.dirty = true;
  cx.notify_fmt("Pinned {folder} to Home", {{"folder", name}});
  return true;
}

// The path must not refer to a string inside the pinned list, because the first erase would change
// it before the later steps read it.
void unpin(PinnedFolders& pinned, std::string_view path) {
  std::erase(pinned.paths, path);
  std::erase_if(pinned.listings, [&](const FolderListing& l) { return l.path == path; });
  std::erase(pinned.expanded, path);
}

void pin_dialog(RoomContext cx) {
  Ask request;
  request.kind = AskKind::Folder;
  request.title = std::string(i18n::t("Pin a folder to Home"));
  // The answer arrives later with a context of its own, so the lambda captures nothing from this
  // call.
  cx.ask_one(std::move(request), std::nullopt, [](RoomContext cx, std::filesystem::path chosen) {
    (void)pin(cx, platform::utf8_lossy(chosen.native()));
  });
}

void refresh(RoomContext cx, double now) {
  PinnedFolders& pinned = cx.state<PinnedFolders>();
  poll(pinned);
  // One lister at a time. A change made while it runs keeps its dirty mark and is picked up by the
  // first refresh after the delivery.
  if (pinned.inbox) return;
  if (pinned.paths.empty()) {
    pinned.listings.clear();
    return;
  }
  // With a last start at 100, a call at 103 returns and one at 105 goes on. A start time later
  // than now means the clock went back, and a listing begins at once instead of waiting for the
  // clock to catch up.
  if (!pinned.dirty && pinned.last_refresh && *pinned.last_refresh <= now &&
      now - *pinned.last_refresh < kRefreshSeconds) {
    return;
  }
  // Both marks are set before the thread starts, so a failed start is also retried only after the
  // interval and not in every frame.
  pinned.dirty = false;
  pinned.last_refresh = now;
  auto slot = std::make_shared<FolderInbox>();
  ui::Context* window = cx.host.window();
  // The lister gets its own copy of the paths and shares only the slot, so it never touches the
  // pinned state that the GUI thread changes. Without a window the signal is null and the delivery
  // waits for the next poll.
  std::function<void()> body = [paths = pinned.paths, slot, repaint = window ? window->repaint_signal() : nullptr] {
    std::vector<FolderListing> listings;
    listings.reserve(paths.size());
    for (const std::string& path : paths) listings.push_back(list(path));
    // The folders are read before the lock is taken, so a slow drive does not make the GUI thread
    // wait for it in poll.
    slot->with([&](auto& content) { content = std::move(listings); });
    if (repaint) repaint->request_repaint();
  };
  if (!platform::Thread::spawn("tavrel-folders", std::move(body))) return;
  // Stored only after a successful start; an inbox without a lister would look like one still
  // running.
  pinned.inbox = std::move(slot);
  // Takes the result at once if the lister has already finished.
  poll(pinned);
}

void poll(PinnedFolders& pinned) {
  if (!pinned.inbox) return;
  std::optional<std::vector<FolderListing>> delivered;
  {
    // The lock is confined to this block: it must be released before the inbox is dropped below,
    // which may destroy it.
    auto lock = pinned.inbox->lock();
    delivered = std::move(*lock);
    // Moving from an optional leaves it engaged, so the slot is emptied explicitly.
    lock->reset();
  }
  if (delivered) {
    pinned.inbox.reset();
    // A folder can be unpinned while the lister works from its older copy of the paths; its
    // listing is dropped here and does not come back.
    std::erase_if(*delivered, [&](const FolderListing& l) {
      return std::ranges::find(pinned.paths, l.path) == pinned.paths.end();
    });
    pinned.listings = std::move(*delivered);
  } else if (pinned.inbox.use_count() == 1) {
    // The lister ended without delivering.
    pinned.inbox.reset();
  }
}

}  // namespace folders_ui

namespace home {

void plug_in(RoomContext cx) {
  // Both callbacks keep a reference to this state, so it must live as long as the settings
  // sections do.
  PinnedFolders& pinned = cx.state<PinnedFolders>();
  SettingsSection folders;
  folders.persist = [&pinned](json::Object& doc) {
    doc.insert("pinned_folders", json::Array(pinned.paths.begin(), pinned.paths.end()));
  };
  folders.restore = [&pinned](const json::Object& doc) {
    const json::Value* read = doc.find("pinned_folders");
    const json::Array* list = read != nullptr ? read->as_array() : nullptr;
    // A missing or mistyped entry leaves the current pins untouched, whereas an empty array clears
    // them.
    if (list == nullptr) return;
    std::vector<std::string> kept;
    for (const json::Value& folder : *list) {
      if (kept.size() == kMaxPinnedFolders) break;
      const std::string* path = folder.as_string();
      // Stored paths pass the same cleaning as newly chosen ones. Entries that are not text, are
      // refused or repeat an earlier one are skipped and do not count towards the limit.
      auto cleaned = path != nullptr ? folders_ui::clean(*path) : std::nullopt;
      if (cleaned && std::ranges::find(kept, *cleaned) == kept.end()) kept.push_back(std::move(*cleaned));
    }
    pinned.paths = std::move(kept);
    // Listings and expansion belong to the previous pins and are dropped with them; the dirty mark
    // then has the next refresh list the restored folders.
    pinned.listings.clear();
    pinned.expanded.clear();
    pinned.dirty = true;
  };
  cx.settings.push_back(std::move(folders));
}

}  // namespace home
}  // namespace tavrel::desktop
