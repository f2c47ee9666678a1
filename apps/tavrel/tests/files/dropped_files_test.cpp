// Files dropped on the window: onto a tab's page organiser they go in as
// pages at the gap it reports (or at the end after a second), onto the
// combine page they join its files, anywhere else each opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/tavrel_app.h"
#include "combine/list/model.h"
#include "engine_fixture.h"
#include "platform/files.h"
#include "recording_app.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using engine::testing::make_pdf;
using testing::RecordingApp;
using testing::TempDir;

// The temporary stream closes at the end of the statement, so the whole file is on disk before it
// is dropped.
void write(const fs::path& path, const cos::SharedBuffer& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
}

// Copies a buffer into the shared vector in which a dropped file carries its contents when it has
// no path to read from.
std::shared_ptr<const std::vector<std::uint8_t>> bytes_of(const cos::SharedBuffer& b) {
  return std::make_shared<const std::vector<std::uint8_t>>(b->begin(), b->end());
}

// Opens what it is asked to, and records what reaches the combine page.
class DropApp : public RecordingApp {
 public:
  DropApp() {
    really_open = true;
    // Only the names are kept, in the order in which the page would get the files.
    requests.handle<asks::CombineFiles>([this](asks::CombineFiles& r) {
      for (const IncomingFile& f : r.files) staged.push_back(f.name);
    });
    // Folders arrive by a request of their own; the suffix records that subfolders were asked for
    // as well.
    requests.handle<asks::CombineFolder>(
        [this](asks::CombineFolder& r) { folders.push_back(r.folder.string() + (r.subfolders ? " and below" : "")); });
  }
  std::vector<std::string> staged;
  std::vector<std::string> folders;
};

// A harness whose clock moves only when the test moves it.
struct Window {
  ui::Harness h{{800, 600}, 1, 0.0};
  DropApp app;
  Window() { testing::start_quickly(h, app); }
  // Hands the files to the next frame's input and runs that frame, so on return the application
  // has seen the drop but no time has passed.
  void drop(std::vector<ui::DroppedFile> files) {
    h.next_input().dropped_files = std::move(files);
    h.frame(app);
  }
  // With the default of zero a frame runs while the clock stands still, which tells what a
  // reported gap does from what waiting does.
  void frame(double after = 0) {
    h.advance_time(after);
    h.frame(app);
  }
  // Opens a PDF of `pages` pages in a tab showing the page organiser.
  void open_organizer(int pages) {
    ASSERT_TRUE(app.try_open("doc.pdf", std::nullopt, make_pdf(pages), std::nullopt, true));
    app.tabs.back().organize = true;
  }
  // Counts the pages of the active tab's document, so there must be an active tab.
  std::size_t pages() const { return app.session.get(app.tabs[*app.active].doc_id)->page_count(); }
};

TEST(DroppedFiles, OnTheOrganiserTheyGoInAtTheGapAndEndSelected) {
  TempDir dir;
  write(dir / "three.pdf", make_pdf(3));
  write(dir / "two.pdf", make_pdf(2));
  Window w;
  w.open_organizer(6);
  // A null second member means that the file came without its contents and has to be read from its
  // path.
  w.drop({{(dir / "three.pdf").string(), nullptr}, {(dir / "two.pdf").string(), nullptr}});
  ASSERT_TRUE(w.app.grid_drop);
  // The drop is only held at this point: the document keeps its six pages until a gap is known or
  // the second is over.
  EXPECT_EQ(w.pages(), 6u);
  // The organiser reports the gap after page 4.
  w.app.tabs[0].drop_target = 4;
  w.frame();
  EXPECT_FALSE(w.app.grid_drop);
  // Six pages and the three and two dropped ones.
  EXPECT_EQ(w.pages(), 11u);
  // A gap of 4 puts the first new page at index 4, after four old ones, so the five new pages are
  // 4 to 8.
  EXPECT_EQ(w.app.tabs[0].selected_pages, (std::set<std::size_t>{4, 5, 6, 7, 8}));
  EXPECT_EQ(w.app.tabs.size(), 1u);
  EXPECT_FALSE(w.app.status);
  const engine::Document* doc = w.app.session.get(w.app.tabs[0].doc_id);
  // One undo step for each file, with the last file dropped on top, so undoing once takes back
  // two.pdf alone.
  ASSERT_EQ(doc->editor->undo.size(), 2u);
  EXPECT_EQ(doc->editor->undo.back().label, "Insert pages from two.pdf");
}

TEST(DroppedFiles, WithoutAGapTheyGoToTheEndAfterOneSecond) {
  TempDir dir;
  write(dir / "two.pdf", make_pdf(2));
  Window w;
  w.open_organizer(3);
  // A file whose contents came without a path, and one that is gone by
  // the time it would go in.
  write(dir / "gone.pdf", make_pdf(1));
  w.drop({{(dir / "two.pdf").string(), nullptr},
          {"notes.txt", bytes_of(engine::testing::bytes_of("a few words"))},
          {(dir / "gone.pdf").string(), nullptr}});
  // Removed after the drop but before the insertion, so the failure below shows that paths are
  // read when the pages go in.
  fs::remove(dir / "gone.pdf");
  w.frame(0.9);
  ASSERT_TRUE(w.app.grid_drop);
  EXPECT_EQ(w.pages(), 3u);
  // Brings the wait to exactly one second, after 0.9 was shown to be too short.
  w.frame(0.1);
  EXPECT_FALSE(w.app.grid_drop);
  // Three old pages, two from two.pdf and one made from the text. The missing file adds none and
  // does not stop the others.
  EXPECT_EQ(w.pages(), 6u);
  EXPECT_EQ(w.app.tabs[0].selected_pages, (std::set<std::size_t>{3, 4, 5}));
  EXPECT_EQ(w.app.status, "Couldn't read gone.pdf: No such file or directory (os error 2)");
}

TEST(DroppedFiles, ADocumentThatMayNotChangeOpensThemInstead) {
  TempDir dir;
  write(dir / "plain.pdf", make_pdf(3));
  // The user password opens the file but allows neither changes nor assembling of pages; timeout
  // ends qpdf if it hangs for 20 seconds.
  const auto rc =
      platform::run_quietly({"timeout", "20", "qpdf", "--encrypt", "u", "o", "256", "--modify=none", "--assemble=n",
                             "--", (dir / "plain.pdf").string(), (dir / "locked.pdf").string()});
  // qpdf exits with 3 when it finished with warnings, and the file is written then too.
  ASSERT_TRUE(rc && (*rc == 0 || *rc == 3));
  write(dir / "two.pdf", make_pdf(2));
  Window w;
  w.app.open_path((dir / "locked.pdf").string());
  ASSERT_TRUE(w.app.password_prompt);
  // This must be the user password: the owner password, "o", would lift the restrictions the test
  // depends on.
  w.app.submit_password("u");
  ASSERT_EQ(w.app.tabs.size(), 1u);
  w.app.tabs[0].organize = true;
  w.drop({{(dir / "two.pdf").string(), nullptr}, {(dir / "plain.pdf").string(), nullptr}});
  EXPECT_FALSE(w.app.grid_drop);
  // The locked document and the two dropped files, each in a tab of its own, with the last one
  // active.
  ASSERT_EQ(w.app.tabs.size(), 3u);
  EXPECT_EQ(w.app.active, 2u);
  EXPECT_EQ(w.app.session.get(w.app.tabs[0].doc_id)->page_count(), 3u);
}

TEST(DroppedFiles, LeavingTheOrganiserWithinTheSecondDiscardsTheDrop) {
  TempDir dir;
  write(dir / "two.pdf", make_pdf(2));
  const std::string changed = "The document changed while you were choosing a file, so nothing was changed.";
  struct Case {
    std::string what;
    std::function<void(DropApp&)> change;
  };
  const std::vector<Case> cases = {
      {"another tab", [](DropApp& a) { a.active = 1; }},
      {"the page view", [](DropApp& a) { a.tabs[0].organize = false; }},
      {"a dialog", [](DropApp& a) { a.dialog = Dialog{Dialog::Kind::Revert}; }},
      {"the tab closed", [](DropApp& a) { a.close_tab(0); }},
  };
  // Each case gets a new window, since a closed tab or an open dialog would carry over into the
  // next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Window w;
    w.open_organizer(3);
    // Opens as tab 1 behind the organiser, which has to stay in front for the drop to be held.
    ASSERT_TRUE(w.app.try_open("other.pdf", std::nullopt, make_pdf(1), std::nullopt, false));
    w.drop({{(dir / "two.pdf").string(), nullptr}});
    ASSERT_TRUE(w.app.grid_drop);
    c.change(w.app);
    // Half a second is too early for the insertion at the end, so it is the change that ends the
    // wait.
    w.frame(0.5);
    EXPECT_FALSE(w.app.grid_drop);
    EXPECT_EQ(w.app.status, changed);
    // Had two.pdf gone into the organiser's document, it would have five pages. The bound also
    // holds for the one-page document, which is the only one left when the tab was closed.
    for (const DocView& tab : w.app.tabs) EXPECT_LE(w.app.session.get(tab.doc_id)->page_count(), 3u);
  }
}

TEST(DroppedFiles, ElsewhereEachOpensAndTheCombinePageTakesThem) {
  TempDir dir;
  write(dir / "a.pdf", make_pdf(2));
  fs::create_directory(dir / "folder");
  const auto pdf = bytes_of(make_pdf(1));
  {
    Window w;
    // Four kinds of drop: contents without a name, a path, neither of the two, and a folder. Only
    // the first two can become tabs.
    w.drop({{"", pdf}, {(dir / "a.pdf").string(), nullptr}, {"", nullptr}, {(dir / "folder").string(), nullptr}});
    ASSERT_EQ(w.app.tabs.size(), 2u);
    EXPECT_EQ(w.app.session.get(w.app.tabs[0].doc_id)->name, "dropped.pdf");
    // A name was made up for the contents, but no path, since there is no file that a save could
    // write back to.
    EXPECT_FALSE(w.app.session.get(w.app.tabs[0].doc_id)->path);
    EXPECT_EQ(w.app.session.get(w.app.tabs[1].doc_id)->path, dir / "a.pdf");
    EXPECT_EQ(w.app.active, 1u);
    // A nameless file without contents, then a folder on a document tab:
    // the last message says why the folder did not open.
    EXPECT_EQ(w.app.status, "Couldn't read folder: " + (dir / "folder").string() + " is not a regular file");
  }
  Window w;
  w.app.combine->open = true;
  w.app.combine->shown = true;
  w.drop({{(dir / "a.pdf").string(), nullptr}, {(dir / "folder").string(), nullptr}, {"scan.pdf", pdf}});
  EXPECT_TRUE(w.app.tabs.empty());
  // The file that came as contents is staged under the name it was dropped with, and the folder is
  // not among the files.
  EXPECT_EQ(w.app.staged, (std::vector<std::string>{"a.pdf", "scan.pdf"}));
  EXPECT_EQ(w.app.folders, std::vector<std::string>{(dir / "folder").string() + " and below"});
}

}  // namespace
}  // namespace tavrel::desktop
