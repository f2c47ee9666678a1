// The last session: paths as recorded, the record built from the tabs, and
// reopening it at start (what it skips, the pages, the active tab, the one
// password prompt) or not at all.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "json/read.h"
#include "recording_app.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::RecordingApp;
using testing::TempDir;

// Writes through the raw pointer and the size, so zero bytes in the document are kept. The stream
// closes at the end of the statement.
void write_file(const fs::path& path, const cos::SharedBuffer& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
}

// The folder is declared before the application, so it is destroyed after it and the files outlive
// the tabs opened from them.
struct Reopening {
  TempDir dir;
  RecordingApp app;
  Reopening() {
    app.really_open = true;
    app.reopen_last_session = true;
  }
  // Gives back the full path as text, the form in which the session records files.
  std::string file(const std::string& name, const cos::SharedBuffer& bytes = engine::testing::make_pdf()) {
    write_file(dir / name, bytes);
    return (dir / name).string();
  }
  std::string name_of(std::size_t tab) const { return app.session.get(app.tabs.at(tab).doc_id)->name; }
};

TEST(LastSession, PathsAreRecordedAbsoluteAndLexical) {
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(last_session::absolute(""), "");
  // Resolved by text alone: the folder x need not exist, and a symbolic link would not be
  // followed.
  EXPECT_EQ(last_session::absolute("x/../a.pdf"), cwd + "/a.pdf");
  EXPECT_EQ(last_session::absolute("/a/./b/../c.pdf"), "/a/c.pdf");
  EXPECT_EQ(last_session::absolute("/a/b/.."), "/a");
  // A byte that is not valid UTF-8 becomes U+FFFD, the bytes EF BF BD, so the recorded path is
  // valid text but no longer names the same file.
  EXPECT_EQ(last_session::absolute("/d/\xff.pdf"), "/d/\xEF\xBF\xBD.pdf");

  // 70 saved documents: the first 64 are recorded, and the active 70th.
  RecordingApp app;
  // The documents come from memory and their paths exist nowhere, so building the record cannot
  // depend on the disk.
  for (int i = 0; i < 70; ++i) {
    const std::string path = "/docs/./d" + std::to_string(i) + ".pdf";
    const auto id = app.session.open("d.pdf", fs::path(path), engine::testing::make_pdf(), std::nullopt);
    ASSERT_TRUE(id);
    app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
  }
  // Becomes tab 70, the one without a path that the last check makes active.
  testing::open_tab(app, "new.pdf");
  app.active = 69;
  const LastSession last = app.open_session();
  ASSERT_EQ(last.files.size(), 64u);
  EXPECT_EQ(last.files[0].path, "/docs/d0.pdf");
  // The active path is kept apart from the list, so it can name a file beyond the 64.
  EXPECT_EQ(last.active, "/docs/d69.pdf");
  app.active = 70;
  EXPECT_FALSE(app.open_session().active) << "a document without a file";
}

// Each entry of the list stands for one rule. Of the eight, just two.pdf, at its first mention,
// and last.pdf are to be opened.
TEST(LastSession, ReopeningSkipsWhatOpensOtherwiseAndKeepsPagesAndTheActiveTab) {
  Reopening r;
  const std::string launch = r.file("launch.pdf", engine::testing::make_pdf(3));
  const std::string recorded = r.file("recorded.pdf");
  const std::string shown = r.file("shown.pdf");
  const std::string two = r.file("two.pdf", engine::testing::make_pdf(2));
  const std::string last = r.file("last.pdf", engine::testing::make_pdf(3));
  fs::create_directory(r.dir / "folder.pdf");
  // recorded.pdf is waiting in the recovery list, so the session must not open it as well.
  r.app.recovered = {RecoveryMeta{"k", "recorded.pdf", recorded, 1, false}};
  r.app.open_path(shown);
  // Forgets the opening just made, so that the list compared below holds only what reopening did.
  r.app.opened.clear();
  // Skipped in turn: the launch's file, the one in recovery, the one already open, a folder, a
  // missing file and the second mention of two.pdf.
  r.app.pending_session.files = {{launch, 2},
                                 {recorded, 0},
                                 {shown, 0},
                                 {two, 9},
                                 {(r.dir / "folder.pdf").string(), 0},
                                 {(r.dir / "gone.pdf").string(), 0},
                                 {last, 1},
                                 {two, 0}};
  r.app.pending_session.active = two;
  // Start-up names its own files as given on the command line.
  const fs::path cwd = fs::current_path();
  // "./launch.pdf" matches the recorded absolute path only when resolved from this folder. The old
  // folder is restored before the temporary one is removed.
  fs::current_path(r.dir.path);
  r.app.reopen_last_files({"./launch.pdf"});
  fs::current_path(cwd);
  EXPECT_EQ(r.app.opened, (std::vector<std::string>{two, last}));
  EXPECT_EQ(r.app.pending_session, LastSession{}) << "taken";
  ASSERT_EQ(r.app.tabs.size(), 3u);
  // Page 9 was recorded, but the document now has two pages, so the index is held to 1.
  EXPECT_EQ(r.app.tabs[1].page, 1u) << "past the end: the last page";
  EXPECT_EQ(r.app.tabs[2].page, 1u);
  EXPECT_EQ(r.app.active, 1u) << "the recorded active file";
  r.app.open_path(launch);
  // Page 2 was recorded for this file, but a skipped entry leaves nothing behind for a later
  // opening.
  EXPECT_EQ(r.app.tabs.back().page, 0u) << "the launch's file at its own page";
}

// The files are all tried, but at most one prompt may result, and none when another is already in
// front.
TEST(LastSession, OnlyTheFirstProtectedFileAsksAndAWaitingPromptStays) {
  for (const bool waiting : {false, true}) {
    Reopening r;
    for (const char* name : {"p1.pdf", "p2.pdf", "p3.pdf"}) {
      r.app.pending_session.files.push_back({r.file(name, engine::testing::encrypted_pdf(-4)), 0});
    }
    if (waiting) {
      r.app.password_prompt = PasswordPrompt{};
      r.app.password_prompt->name = "earlier.pdf";
    }
    r.app.reopen_last_files({});
    EXPECT_EQ(r.app.opened.size(), 3u);
    ASSERT_TRUE(r.app.password_prompt);
    EXPECT_EQ(r.app.password_prompt->name, waiting ? "earlier.pdf" : "p1.pdf");
    // The other protected files are dropped, not queued, unlike files opened one at a time.
    EXPECT_TRUE(r.app.waiting_prompts.empty());
    EXPECT_TRUE(r.app.tabs.empty());
  }
}

TEST(LastSession, WithThePreferenceOffNothingOpensAndNullIsStored) {
  Reopening r;
  // Reopening turned the preference on, so it is turned off again before anything is read.
  r.app.reopen_last_session = false;
  const std::string file = r.file("a.pdf");
  r.app.pending_session.files = {{file, 0}};
  r.app.reopen_last_files({});
  EXPECT_TRUE(r.app.opened.empty());
  // The record is taken even when it is not used, so it cannot be opened later in the run.
  EXPECT_EQ(r.app.pending_session, LastSession{});
  // With a saved file open there is something to record, so the null below comes from the
  // preference and not from an empty window.
  r.app.open_path(file);
  const auto saved = json::parse(r.app.persist());
  ASSERT_TRUE(saved);
  EXPECT_TRUE((*saved)["last_session"].is_null());
}

}  // namespace
}  // namespace tavrel::desktop
