// The home page, shown while no document tab is active: a welcome, the
// contact card, the recommended tools, the pinned folders with their newest
// PDFs, the recent files and the privacy note. Clicks in the lists are
// collected while they are drawn and carried out after, so no list changes
// while it is walked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/catalog.h"
#include "files/remembered_files.h"
#include "ui/context.h"

namespace tavrel::desktop {

struct RoomContext;

namespace home {

// The recommended tools' catalogue ids, in the order of their tiles.
inline constexpr std::string_view kRecommendedTools[] = {"organize", "comment", "form", "edit", "protect"};

// A tool tile's description: the translated labels of the first three items
// of the group's first section, joined with " · ".
std::string tile_description(const engine::catalog::ToolGroup& group);
// The whole page into the region, and the page's requests carried out;
// `recent` is the recent-files list it shows (and removes an entry from).
void page(RoomContext cx, std::vector<RecentFile>& recent, ui::Ui& ui);
// The tab showing the file at exactly `path` becomes active; otherwise the
// file is opened.
void open_or_switch(RoomContext cx, const std::string& path);
// The pinned folders' section of the settings document.
void plug_in(RoomContext cx);

}  // namespace home

namespace folders_ui {

// At most this many entries of a folder are examined per listing, and this
// many of its PDFs kept; a collapsed folder shows the first few.
inline constexpr std::size_t kMaxEntries = 20'000;
inline constexpr std::size_t kMaxListed = 100;
inline constexpr std::size_t kCollapsed = 8;
// Seconds between two listings while the home page is drawn.
inline constexpr double kRefreshSeconds = 5.0;

// The folder's PDFs, newest first (those without a time last, equal times by
// name), at most 100 of them with the count of all; symbolic links, hidden
// files and other kinds of entries are left out. Runs on the lister thread.
FolderListing list(std::string_view path);
// The folder's last component; the whole path for a root.
std::string folder_name(std::string_view path);
// Where the folder lives: its parent below `home` ("Documents › Scans", "~"
// for the home folder itself, a cloud drive's label first), else the whole
// parent path.
std::string location_in(std::string_view path, std::optional<std::string_view> home);
// The label of a cloud-storage folder named "Provider-Account…":
// "Google Drive · me", "SharePoint · Team", "OneDrive · Personal".
std::string cloud_drive(std::string_view name);
// The profile folder location_in measures from: USERPROFILE, else HOME.
std::optional<std::string> profile_folder();
// The "Folders" section of the home page, its requests carried out after it.
void section(ui::Ui& ui, RoomContext cx);

// Pins a folder to Home: true when it is pinned afterwards (also when it
// already was), false when the path was refused or eight are pinned; says
// which in the status.
bool pin(RoomContext cx, std::string_view path);
// Removes the folder, its listing and its expanded mark; no message.
void unpin(PinnedFolders& pinned, std::string_view path);
// Asks for a folder and pins it.
void pin_dialog(RoomContext cx);
// Starts a listing when one is due (the list changed, none yet, the clock
// went back, or 5 seconds since the last start) and no lister runs; `now`
// is the GUI clock.
void refresh(RoomContext cx, double now);
// Takes the lister's delivery, keeping the listings of folders still
// pinned; forgets a lister that ended without one.
void poll(PinnedFolders& pinned);

}  // namespace folders_ui

namespace combine_ui {

// A file time's age against `now` (both seconds since 1970): "just now",
// "{n} min ago", "{n} h ago", "yesterday", "{n} days ago", else the UTC date
// as YYYY-MM-DD.
std::string ago(std::int64_t modified, std::int64_t now);

}  // namespace combine_ui
}  // namespace tavrel::desktop
