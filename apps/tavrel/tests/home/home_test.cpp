// The home page and its pinned folders on the headless harness: the recent
// list and its requests, the tool tiles, file sizes and ages, pinning and its
// limits, the lister's listing of a real folder, its timing and its stale
// deliveries, and where a folder lives.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app/tavrel_app.h"
#include "combine/list/model.h"
#include "engine/catalog.h"
#include "engine_fixture.h"
#include "home/home.h"
#include "panels/inspector/inspector.h"
#include "panels/workspace/regions.h"
#include "recording_app.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

using testing::RecordingApp;
using testing::TempDir;

// Draws the home page on a headless harness over a recording app, whose lists of opened files and
// executed commands show what a click asked for. Clicks go through the accessibility tree: a label
// finds a node, the request is made and the next frame handles it. Folder contents come from a
// lister instead: a refresh starts it, the inbox stays set while its delivery is awaited, and
// polling takes the result into the listings. Tests therefore draw or poll until the inbox is
// empty before they look at listings.
struct Home {
  ui::Harness h{{1200, 2400}};
  RecordingApp app;

  Home() { testing::start_quickly(h, app); }
  void frame() {
    h.frame([&](ui::Ui& ui) { home::page(app.room(), app.recent, ui); });
  }
  // Answers for the last frame drawn, so a test that changes the app's state has to draw before it
  // looks.
  const ui::AccessNode* node(std::string_view label) const { return h.node(label); }
  bool has_text(std::string_view label) const { return h.node(label) != nullptr; }
  // The label must be on the last frame. A failed ASSERT leaves only this method, so the calling
  // test goes on. The frame drawn here handles the click; tests draw another one where they look
  // for what the click changed.
  void click(std::string_view label) {
    const ui::AccessNode* n = node(label);
    ASSERT_NE(n, nullptr) << label;
    h.access_request(ui::Id{n->id}, ui::AccessAction::Click);
    frame();
  }
  // A tab showing a document read from `path`.
  void open_at(const std::string& path) {
    // The document is named doc.pdf whatever the path, so a recent row that finds this tab must
    // have matched it by path.
    const auto id = app.session.open("doc.pdf", std::filesystem::path(path), engine::testing::make_pdf(), std::nullopt);
    ASSERT_TRUE(id);
    app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
  }
  // Draws until the lister has delivered (at most about 10 s).
  void until_listed() {
    for (int i = 0; i < 1000; ++i) {
      frame();
      // Both conditions are needed: the inbox is also empty before the first refresh, when nothing
      // has been listed yet. With no folder pinned the listings stay empty and the wait ends in
      // the failure below.
      if (!app.pinned->inbox && !app.pinned->listings.empty()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "the lister never delivered";
  }
};

// The stream is a temporary, closed at the end of its statement, so the write is finished before
// the times are set; a later write would replace the modification time. The default body is 9
// bytes long, which the listing test counts on.
void touch(const std::filesystem::path& path, std::int64_t mtime, std::string_view body = "%PDF-1.4\n") {
  std::ofstream(path, std::ios::binary) << body;
  const timespec times[2] = {{mtime, 0}, {mtime, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// For tests without a page to draw: it polls by hand, as no frame does it for them. It returns at
// once if the inbox is already empty and fails after about 10 seconds.
void wait_for_lister(TavrelApp& app) {
  for (int i = 0; i < 1000 && app.pinned->inbox; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    folders_ui::poll(*app.pinned);
  }
  ASSERT_FALSE(app.pinned->inbox);
}

TEST(HomePage, AnEmptyRecentListShowsTheHintAndNoClear) {
  Home home;
  home.frame();
  EXPECT_TRUE(home.has_text("Files you open in Tavrel appear here. Drop a PDF anywhere to open it."));
  EXPECT_EQ(home.node("Clear Recent Files"), nullptr);
  EXPECT_TRUE(home.has_text("Welcome to Tavrel"));
  EXPECT_NE(home.node("Open file"), nullptr);
}

TEST(HomePage, RecentRowsSwitchToAnOpenTabOpenOthersAndAreRemovedAndCleared) {
  Home home;
  home.open_at("/docs/a.pdf");
  // Two entries share the path /docs/b.pdf under different names, which lets the removal below
  // show that it goes by path and not by name.
  home.app.recent = {{"a.pdf", "/docs/a.pdf", 1, 1023},
                     {"b.pdf", "/docs/b.pdf", 3, 1536},
                     {"b copy.pdf", "/docs/b.pdf", 1, 1'048'576}};
  home.frame();
  EXPECT_NE(home.node("Clear Recent Files"), nullptr);
  // The path of this row is open in tab 0, so the click activates that tab and asks for no file to
  // be opened.
  home.click("a.pdf");
  EXPECT_EQ(home.app.active, std::optional<std::size_t>(0));
  EXPECT_TRUE(home.app.opened.empty());
  home.app.active.reset();
  home.frame();
  home.click("b.pdf");
  EXPECT_EQ(home.app.opened, std::vector<std::string>{"/docs/b.pdf"});

  // Both entries of the path go; the rest keep their order.
  home.frame();
  home.click("Remove b.pdf from Recent");
  ASSERT_EQ(home.app.recent.size(), 1u);
  EXPECT_EQ(home.app.recent[0].name, "a.pdf");
  home.frame();
  home.click("Clear Recent Files");
  // Only the request is checked: clearing goes out as a command, which the recording app notes.
  EXPECT_EQ(home.app.executed, std::vector<std::string>{"file.clear_recent"});
}

TEST(HomePage, FileSizesAndAges) {
  // Below 1024 the exact count is shown, from there on one decimal: 1536 / 1024 gives 1.5 KB and
  // 2,621,440 / 1,048,576 gives 2.5 MB.
  const std::pair<std::uint64_t, std::string_view> sizes[] = {{512, "512 bytes"},    {1023, "1023 bytes"},
                                                              {1024, "1.0 KB"},      {1536, "1.5 KB"},
                                                              {1'048'576, "1.0 MB"}, {2'621'440, "2.5 MB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(panels::size_text(bytes), text) << bytes;

  const std::int64_t now = 1'700'000'000;
  // Ages are cut down, not rounded: 3599 seconds are 59 minutes and 86,399 are 23 hours. A time in
  // the future counts as just now. From seven days on a date is shown; in UTC that moment is 22:13
  // on 7 November 2023, so a zone two hours ahead would already be on the 8th.
  const std::pair<std::int64_t, std::string_view> ages[] = {
      {now + 10, "just now"},      {now - 59, "just now"},           {now - 60, "1 min ago"},
      {now - 3599, "59 min ago"},  {now - 3600, "1 h ago"},          {now - 86'399, "23 h ago"},
      {now - 86'400, "yesterday"}, {now - 2 * 86'400, "2 days ago"}, {now - 7 * 86'400, "2023-11-07"}};
  for (const auto& [when, text] : ages) EXPECT_EQ(combine_ui::ago(when, now), text) << when;
}

TEST(HomePage, ATileSelectsItsToolAndRunsNothing) {
  const engine::catalog::ToolGroup* organize = engine::catalog::group("organize");
  ASSERT_NE(organize, nullptr);
  EXPECT_EQ(home::tile_description(*organize), "Page grid · Rotate · Delete");

  Home home;
  // Closed beforehand, so that finding it open afterwards is the work of the click.
  home.app.docking_left_open = false;
  home.frame();
  home.click(organize->title);
  EXPECT_EQ(home.app.selected_tool.tool, std::optional<std::string>("organize"));
  EXPECT_TRUE(home.app.docking_left_open);
  EXPECT_TRUE(home.app.executed.empty());
  EXPECT_TRUE(home.app.commands_run.empty());
  EXPECT_TRUE(home.app.tabs.empty());
  EXPECT_FALSE(home.app.dialog);
}

TEST(PinnedFolders, PinningReportsDuplicatesTheLimitAndRefusedPaths) {
  RecordingApp app;
  // A bare name is refused because it is no full path. The result is false for refused paths and
  // for a full list, but true for a folder that is already pinned.
  EXPECT_FALSE(folders_ui::pin(app.room(), "Scans"));
  EXPECT_EQ(app.status, "Choose a folder on this computer to pin");
  EXPECT_FALSE(folders_ui::pin(app.room(), "   "));
  // The trailing slash is dropped before storing, so the same folder without it is recognised as a
  // duplicate below.
  EXPECT_TRUE(folders_ui::pin(app.room(), "/srv/scans/"));
  EXPECT_EQ(app.status, "Pinned scans to Home");
  EXPECT_TRUE(app.pinned->dirty);
  // Seven more folders bring the list to its limit of eight.
  for (int i = 1; i < 8; ++i) EXPECT_TRUE(folders_ui::pin(app.room(), "/srv/f" + std::to_string(i)));
  // Asked for while the list is full: the duplicate has to be found before the limit is checked,
  // or this would report the limit instead.
  EXPECT_TRUE(folders_ui::pin(app.room(), "/srv/scans"));
  EXPECT_EQ(app.status, "scans is already pinned to Home");
  EXPECT_FALSE(folders_ui::pin(app.room(), "/srv/new"));
  EXPECT_EQ(app.status, "You can pin up to 8 folders. Unpin one first.");
  EXPECT_EQ(app.pinned->paths.size(), 8u);
  EXPECT_EQ(app.pinned->paths.front(), "/srv/scans");
}

TEST(PinnedFolders, AListingHoldsOnlyRegularPdfsNewestFirstAndEqualTimesByName) {
  TempDir dir;
  touch(dir.path / "report.PDF", 3000);
  touch(dir.path / "b.pdf", 2000);
  touch(dir.path / "a.pdf", 2000);
  touch(dir.path / "Old.Pdf", 1000);
  // The files that must be left out carry the newest time, 4000, so any that slipped in would head
  // the list.
  touch(dir.path / ".hidden.pdf", 4000);
  touch(dir.path / "notes.pdf.txt", 4000);
  touch(dir.path / "a.pdfx", 4000);
  // The directory, the link and the pipe have the right ending and fail only by their type. The
  // link points to a PDF that is listed, so following links would show that file twice.
  std::filesystem::create_directory(dir.path / "x.pdf");
  std::filesystem::create_symlink(dir.path / "report.PDF", dir.path / "link.pdf");
  ASSERT_EQ(::mkfifo((dir.path / "pipe.pdf").c_str(), 0600), 0);

  const FolderListing listing = folders_ui::list(dir.path.string());
  EXPECT_FALSE(listing.unavailable);
  std::vector<std::string> names;
  for (const FolderFile& f : listing.files) names.push_back(f.name);
  // The ending matches in any case of letters. The two files of time 2000 come in name order,
  // although b.pdf was made first.
  EXPECT_EQ(names, (std::vector<std::string>{"report.PDF", "a.pdf", "b.pdf", "Old.Pdf"}));
  EXPECT_EQ(listing.total, 4u);
  EXPECT_EQ(listing.files[0].path, (dir.path / "report.PDF").string());
  EXPECT_EQ(listing.files[0].size, 9u);
  EXPECT_EQ(listing.files[0].modified, std::optional<std::int64_t>(3000));

  // A folder that cannot be read is flagged, which tells it apart from one that merely holds no
  // PDFs.
  const FolderListing missing = folders_ui::list((dir.path / "gone").string());
  EXPECT_TRUE(missing.unavailable);
  EXPECT_TRUE(missing.files.empty());
}

TEST(PinnedFolders, TheSectionShowsEightThenAllOfAHundredWithTheCount) {
  TempDir nine;
  TempDir many;
  for (int i = 0; i < 9; ++i) touch(nine.path / ("n" + std::to_string(i) + ".pdf"), 1000 + i);
  // A higher number is a newer file: m249 comes first and m0 last.
  for (int i = 0; i < 250; ++i) touch(many.path / ("m" + std::to_string(i) + ".pdf"), 1000 + i);
  Home home;
  home.app.pinned->paths = {nine.path.string(), many.path.string()};
  // Pinning sets this flag itself; the paths were assigned directly here, so the test has to set
  // it for the listing to be due.
  home.app.pinned->dirty = true;
  home.until_listed();
  home.frame();
  EXPECT_NE(home.node("Show 1 more"), nullptr);
  // Eight rows show at first and at most 100 after expanding, so 100 - 8 = 92 remain, not 242. The
  // first eight are m249 to m242, which makes m241 the first one hidden.
  EXPECT_NE(home.node("Show 92 more"), nullptr);
  EXPECT_NE(home.node("n8.pdf"), nullptr);
  EXPECT_EQ(home.node("n0.pdf"), nullptr);
  EXPECT_NE(home.node("m249.pdf"), nullptr);
  EXPECT_EQ(home.node("m241.pdf"), nullptr);

  home.click("Show 92 more");
  home.frame();
  // The newest 100 run from m249 down to m150.
  EXPECT_NE(home.node("m150.pdf"), nullptr);
  EXPECT_EQ(home.node("m149.pdf"), nullptr);
  EXPECT_NE(home.node("Show less"), nullptr);
  EXPECT_TRUE(home.has_text("The newest 100 of 250 PDFs"));
  EXPECT_EQ(home.app.pinned->expanded, std::vector<std::string>{many.path.string()});

  // A file row opens its file.
  home.click("m249.pdf");
  EXPECT_EQ(home.app.opened, std::vector<std::string>{(many.path / "m249.pdf").string()});
}

TEST(PinnedFolders, AMissingFolderSaysSoAndStaysPinned) {
  TempDir dir;
  Home home;
  home.app.pinned->paths = {(dir.path / "gone").string()};
  home.app.pinned->dirty = true;
  // Returns for a missing folder too, since that folder still gets a listing, one marked
  // unavailable.
  home.until_listed();
  home.frame();
  EXPECT_TRUE(home.has_text(
      "This folder isn't available right now. It may have moved, or its drive or cloud sync is offline."));
  EXPECT_EQ(home.app.pinned->paths.size(), 1u);
  EXPECT_NE(home.node("Unpin gone"), nullptr);
  home.click("Unpin gone");
  EXPECT_TRUE(home.app.pinned->paths.empty());
  // Unpinning takes the folder's listing away along with its path.
  EXPECT_TRUE(home.app.pinned->listings.empty());
}

TEST(PinnedFolders, AFolderUnpinnedWhileListedIsDiscarded) {
  TempDir a;
  TempDir b;
  touch(a.path / "a.pdf", 1000);
  touch(b.path / "b.pdf", 1000);
  RecordingApp app;
  app.pinned->paths = {a.path.string(), b.path.string()};
  folders_ui::refresh(app.room(), 1.0);
  // The lister was started with both folders. Its delivery is taken in after this, and must not
  // bring the unpinned one back.
  folders_ui::unpin(*app.pinned, b.path.string());
  wait_for_lister(app);
  ASSERT_EQ(app.pinned->listings.size(), 1u);
  EXPECT_EQ(app.pinned->listings[0].path, a.path.string());
}

TEST(PinnedFolders, ListingsComeEveryFiveSecondsOrWhenTheClockGoesBack) {
  TempDir dir;
  RecordingApp app;
  app.pinned->paths = {dir.path.string()};
  // The time is passed in, in seconds, so the test steps the clock without waiting.
  folders_ui::refresh(app.room(), 10.0);
  EXPECT_EQ(app.pinned->last_refresh, std::optional<double>(10.0));
  // One lister at a time.
  if (app.pinned->inbox) {
    // At 30.0 the five seconds are long over, so only the pending delivery can hold this refresh
    // back.
    folders_ui::refresh(app.room(), 30.0);
    EXPECT_EQ(app.pinned->last_refresh, std::optional<double>(10.0));
  }
  wait_for_lister(app);
  // 14.9 - 10.0 is 4.9 seconds, just too early; at 15.0 the full five have passed and the next
  // listing starts.
  folders_ui::refresh(app.room(), 14.9);
  EXPECT_EQ(app.pinned->last_refresh, std::optional<double>(10.0));
  EXPECT_FALSE(app.pinned->inbox);
  folders_ui::refresh(app.room(), 15.0);
  EXPECT_EQ(app.pinned->last_refresh, std::optional<double>(15.0));
  wait_for_lister(app);
  // The clock now reads less than the last refresh. Waiting for 15.0 + 5 would stall the listings,
  // so it is due at once.
  folders_ui::refresh(app.room(), 3.0);
  EXPECT_EQ(app.pinned->last_refresh, std::optional<double>(3.0));
  wait_for_lister(app);
  // A change makes it due at once.
  app.pinned->dirty = true;
  // Only half a second after the last refresh, so the flag alone makes it due, and the refresh
  // clears it.
  folders_ui::refresh(app.room(), 3.5);
  EXPECT_EQ(app.pinned->last_refresh, std::optional<double>(3.5));
  EXPECT_FALSE(app.pinned->dirty);
  wait_for_lister(app);
  // Nothing pinned: the listings go.
  folders_ui::unpin(*app.pinned, dir.path.string());
  // Added by hand because unpinning already removes a folder's own listing; the refresh must drop
  // whatever is left.
  app.pinned->listings.push_back({"/stale", {}, 0, false});
  folders_ui::refresh(app.room(), 100.0);
  EXPECT_TRUE(app.pinned->listings.empty());
}

TEST(PinnedFolders, NamesAndLocations) {
  // Both kinds of slash separate parts. A drive, the root and a network share have no last part to
  // show and stay whole.
  const std::pair<std::string_view, std::string_view> names[] = {{"C:\\Scans\\Inbox", "Inbox"},
                                                                 {"C:\\", "C:\\"},
                                                                 {"/home/u/Scans", "Scans"},
                                                                 {"/", "/"},
                                                                 {"\\\\server\\share", "\\\\server\\share"}};
  for (const auto& [path, name] : names) EXPECT_EQ(folders_ui::folder_name(path), name) << path;

  struct Case {
    std::string_view path;
    std::optional<std::string_view> home;
    std::string_view where;
  };
  // The location is that of the parent folder: Documents, Scans, In gives "Documents › Scans", and
  // a folder directly in the home folder gives "~". Drive paths match the home folder whatever the
  // letter case or slash. The match is by whole parts, so /home/user2 is not inside /home/u.
  const Case cases[] = {
      {"C:\\Users\\user\\Documents\\Scans\\In", "C:\\Users\\user", "Documents › Scans"},
      {"C:\\Users\\user\\Scans", "C:\\Users\\user", "~"},
      {"c:/Users/user/Work/In", "C:\\Users\\user", "Work"},
      {"D:\\Scans\\Inbox", "C:\\Users\\user", "D:\\Scans"},
      {"C:\\", "C:\\Users\\user", "C:\\"},
      {"/home/u/Documents/Scans/In", "/home/u", "Documents › Scans"},
      {"/home/u/Scans", "/home/u", "~"},
      {"/home/u/Scans", std::nullopt, "/home/u"},
      {"/home/user2/x/In", "/home/u", "/home/user2/x"},
      {"/home/u/Library/CloudStorage/GoogleDrive-me@example.com/Scans/In", "/home/u",
       "Google Drive · me@example.com › Scans"},
      {"/home/u/Library/CloudStorage/OneDrive-Personal/In", "/home/u", "OneDrive · Personal"},
      {"/home/u/Library/Mobile Documents/com~apple~CloudDocs/Scans/In", "/home/u", "iCloud Drive › Scans"},
  };
  for (const Case& c : cases) EXPECT_EQ(folders_ui::location_in(c.path, c.home), c.where) << c.path;

  // The part after the provider's name is the account. Shared libraries become SharePoint only
  // when a library name follows. The long account name is cut to 31 characters and an ellipsis.
  const std::pair<std::string_view, std::string_view> clouds[] = {
      {"OneDrive-SharedLibraries-Team", "SharePoint · Team"},
      {"OneDrive-Personal", "OneDrive · Personal"},
      {"GoogleDrive-me", "Google Drive · me"},
      {"Dropbox", "Dropbox"},
      {"Box-a-b", "Box · a"},
      {"OneDrive-SharedLibraries", "OneDrive · SharedLibraries"},
      {"X-abcdefghijklmnopqrstuvwxyz0123456789", "X · abcdefghijklmnopqrstuvwxyz01234…"}};
  for (const auto& [name, label] : clouds) EXPECT_EQ(folders_ui::cloud_drive(name), label) << name;
}

}  // namespace
}  // namespace tavrel::desktop
