// Crash recovery in the window on the headless harness with a fake clock:
// when changed documents are copied, the keys of their records, the records
// removed by saving, closing and a clean exit, a folder that cannot be
// written, and the records of an earlier run recovered, protected ones
// included, or discarded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/tavrel_app.h"
#include "engine_fixture.h"
#include "platform/log.h"
#include "recording_app.h"
#include "test_files.h"
#include "ui/harness.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using engine::Edit;
using testing::read_all;
using testing::TempDir;

// The process id given to the window's store. It is the middle part of a record's key, so a fixed
// value lets the tests work out the names of the record files.
constexpr pid_t kPid = 4242;

// The stream is a temporary, so the file is flushed and closed when the statement ends, and the
// caller can open it straight away.
void write_file(const fs::path& path, const cos::SharedBuffer& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
}

// The records' files in the folder (lock files aside).
std::set<std::string> record_files(const fs::path& folder) {
  // A record is two files, a .json description and a .pdf copy, so the counts in the tests are
  // twice the number of records.
  std::set<std::string> names;
  std::error_code ec;
  // With the error code overload, a folder that does not exist gives an empty set instead of an
  // exception, so this can be asked before anything was written.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".lock")) names.insert(name);
  }
  return names;
}

// An application whose recovery clock the test sets, on a harness whose
// clock moves only when told.
struct Window {
  // Declared first because the folder's path is built from it, and so that it is destroyed last,
  // after the application that writes into it.
  TempDir dir;
  fs::path folder = dir / "Recovery";
  ui::Harness h{{800, 600}, 1, 0};
  TavrelApp app{platform::DesktopTheme{}};
  // Seconds stamped into records and keys. This is separate from the harness's clock, which
  // decides when a copy is due; moving one does not move the other.
  std::uint64_t now = 1000;

  explicit Window(pid_t pid = kPid) {
    // The lambda holds this, so a Window must stay where it was built.
    app.recovery_clock = [this] { return now; };
    app.enable_recovery(RecoveryStore(folder, pid));
    testing::start_quickly(h, app);
  }
  // Runs one frame at an absolute harness time. Successive calls in a test must not go back in
  // time, as only the difference from the present time is added.
  ui::FrameOutput at(double seconds) {
    h.advance_time(seconds - h.time());
    return h.frame(app);
  }
  // A one-page file in the test's folder, opened in a new active tab.
  std::size_t open(const std::string& name) {
    write_file(dir / name, engine::testing::make_pdf());
    app.open_path((dir / name).string());
    return app.tabs.size() - 1;
  }
  // apply_edit works on the active tab, so the tab is made active first. A failed ASSERT here
  // leaves only this helper, not the test that called it.
  void rotate(std::size_t tab) {
    app.active = tab;
    ASSERT_TRUE(app.apply_edit(Edit::RotatePages{{0}, 90})) << app.status.value_or("");
  }
  // The key is made of the time of the first copy, the process id and the document's id. The
  // caller passes the time because later copies keep the first one, even when the clock has moved
  // on.
  std::string key(std::size_t tab, std::uint64_t secs) const {
    return std::to_string(secs) + "-" + std::to_string(kPid) + "-" + std::to_string(app.tabs[tab].doc_id.value);
  }
};

TEST(CrashRecovery, AChangeIsCopiedAfterSixtySecondsUnderOneKeyUntilSavedOrClosed) {
  Window run;
  const std::size_t a = run.open("a.pdf");
  run.rotate(a);
  // A tenth of a second before the copy is due, to pin the interval from below; the next frame, at
  // 60, pins it from above.
  run.at(59.9);
  EXPECT_TRUE(record_files(run.folder).empty());
  run.at(60);
  const std::string key = run.key(a, 1000);
  EXPECT_EQ(record_files(run.folder), (std::set<std::string>{key + ".json", key + ".pdf"}));
  const std::string first = read_all(run.folder / (key + ".pdf"));
  auto meta = recovery::parse_description(read_all(run.folder / (key + ".json")));
  ASSERT_TRUE(meta);
  // The time is 1000 from the recovery clock, not the 60 of the harness. The last field says that
  // the copy is not encrypted.
  EXPECT_EQ(*meta, (RecoveryMeta{key, "a.pdf", (run.dir / "a.pdf").string(), 1000, false}));
  engine::Session reread;
  // Read in a fresh session from the bytes alone, so the rotation can come only from the copy and
  // not from the open document.
  const auto copy = reread.open("k.pdf", std::nullopt, engine::testing::bytes_of(first), std::nullopt);
  ASSERT_TRUE(copy);
  EXPECT_EQ(reread.get(*copy)->info.pages[0].rotation, 90);

  // Unchanged since: nothing is written and no frame is asked for.
  run.at(120);
  EXPECT_EQ(read_all(run.folder / (key + ".pdf")), first);
  // A second change replaces both files under the same key.
  run.now = 1100;
  // Adds a second quarter turn to the first, so the new copy must differ from the one kept in
  // `first`.
  run.rotate(a);
  run.at(180);
  EXPECT_EQ(record_files(run.folder), (std::set<std::string>{key + ".json", key + ".pdf"}));
  EXPECT_NE(read_all(run.folder / (key + ".pdf")), first);
  // The description carries the new time, 1100, while the key still begins with 1000: the time in
  // a key names the record and does not tell its age.
  EXPECT_EQ(recovery::parse_description(read_all(run.folder / (key + ".json")))->saved_at, 1100u);

  // Saving removes the record; so does closing a tab without saving.
  ASSERT_TRUE(run.app.save_view(a, false)) << run.app.status.value_or("");
  EXPECT_TRUE(record_files(run.folder).empty());
  const std::size_t b = run.open("b.pdf");
  run.rotate(b);
  run.at(240);
  EXPECT_EQ(record_files(run.folder).size(), 2u);
  // close_tab closes at once without asking about the unsaved rotation, unlike request_close_tab.
  run.app.close_tab(b);
  EXPECT_TRUE(record_files(run.folder).empty());
}

TEST(CrashRecovery, AnIdleWindowAsksForTheFrameThatIsDueToCopyAChange) {
  Window run;
  // A document without a view, so that nothing else asks for frames.
  const auto id = run.app.session.open("a.pdf", std::nullopt, engine::testing::make_pdf(), std::nullopt);
  ASSERT_TRUE(id);
  // Only the third frame's wish to be repainted is checked, once two earlier frames have run.
  run.at(1);
  run.at(2);
  EXPECT_FALSE(run.at(3).repaint_after) << "nothing changed";
  // Applied through the session because there is no tab to edit. The copying must therefore look
  // at the session's documents and not at the tabs.
  ASSERT_TRUE(run.app.session.apply(*id, Edit::RotatePages{{0}, 90}));
  const ui::FrameOutput waiting = run.at(59.9);
  ASSERT_TRUE(waiting.repaint_after);
  // The copy is due at 60 and the time is 59.9, so 0.1 seconds are left; anything from 0.05 to
  // 0.15 passes.
  EXPECT_NEAR(*waiting.repaint_after, 0.1, 0.05);
  run.at(60);
  EXPECT_EQ(record_files(run.folder).size(), 2u);
}

TEST(CrashRecovery, ACleanExitRemovesOnlyItsOwnRecordsAndNoneWithUnsavedWork) {
  Window run;
  // A record of an earlier run, left unanswered in the Recovery dialog.
  RecoveryStore earlier(run.folder, 77);
  // The window enabled recovery before this record was written, so its start could not have
  // offered it. One byte is enough for the copy, since nothing here opens it.
  ASSERT_TRUE(
      earlier.write(RecoveryMeta{"1-77-1", "old.pdf", std::nullopt, 1, false}, cos::ByteStore(cos::Buffer{'x'})));
  const std::size_t a = run.open("a.pdf");
  run.rotate(a);
  run.at(60);
  // Two files for the record of process 77 and two for this window's own.
  EXPECT_EQ(record_files(run.folder).size(), 4u);
  run.app.shutdown_recovery();
  EXPECT_EQ(record_files(run.folder).size(), 4u) << "unsaved work keeps every record";
  // Nothing is unsaved any more (as after signing it).
  run.app.session.get(run.app.tabs[a].doc_id)->modified = false;
  ASSERT_FALSE(run.app.has_unsaved_work(a));
  run.app.shutdown_recovery();
  EXPECT_EQ(record_files(run.folder), (std::set<std::string>{"1-77-1.json", "1-77-1.pdf"}));
}

TEST(CrashRecovery, AFailedCopyIsLoggedAndTriedAgainAfterTheNextChange) {
  TempDir dir;
  // A file where the folder's parent should be: nothing can be made there.
  std::ofstream(dir / "blocked") << "x";
  TavrelApp app{platform::DesktopTheme{}};
  app.recovery_clock = [] { return std::uint64_t{5}; };
  // The store is given a folder that cannot be made, and the trouble shows only when a copy is
  // written. The logger is set after this call, so the single warning expected below comes from
  // the copy.
  app.enable_recovery(RecoveryStore(dir / "blocked" / "Recovery", kPid));
  std::vector<std::string> warnings;
  platform::set_logger(std::make_shared<const platform::Logger>([&](const platform::LogRecord& r) {
    if (r.level == platform::LogLevel::Warn) warnings.emplace_back(r.message);
  }));
  const std::size_t tab = testing::open_tab(app, "a.pdf");
  ASSERT_TRUE(app.apply_edit(Edit::RotatePages{{0}, 90}));
  // Copies at once, without a frame or the wait of sixty seconds.
  app.autosave_now();
  // The logger writes into a local vector, so it is taken away before that vector goes out of
  // scope.
  platform::set_logger(nullptr);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("autosave failed: ")) << warnings[0];
  EXPECT_TRUE(app.status.value_or("").empty()) << "nothing is said to the user";

  // With the file gone the folder could be made, so what holds the next call back is that the
  // document has not changed since the failed attempt.
  fs::remove(dir / "blocked");
  app.autosave_now();
  EXPECT_FALSE(fs::exists(dir / "blocked")) << "not again before the next change";
  ASSERT_TRUE(app.apply_edit(Edit::RotatePages{{0}, 90}));
  app.autosave_now();
  const std::string key = "5-" + std::to_string(kPid) + "-" + std::to_string(app.tabs[tab].doc_id.value);
  EXPECT_EQ(record_files(dir / "blocked" / "Recovery"), (std::set<std::string>{key + ".json", key + ".pdf"}));
}

TEST(CrashRecovery, RecordsOfAnEarlierRunReopenAsUnsavedTabsNewestFirst) {
  TempDir dir;
  const fs::path folder = dir / "Recovery";
  std::vector<std::string> paths;
  {
    // A run that ends without tidying, as a crash would.
    TavrelApp crashed{platform::DesktopTheme{}};
    // Moves on by 100 after each file, so the records are stamped 1000, 1100 and 1200 and their
    // order by age is certain.
    std::uint64_t now = 1000;
    crashed.recovery_clock = [&] { return now; };
    crashed.enable_recovery(RecoveryStore(folder, kPid));
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
      paths.push_back((dir / name).string());
      write_file(paths.back(), engine::testing::make_pdf());
      crashed.open_path(paths.back());
      ASSERT_TRUE(crashed.apply_edit(Edit::RotatePages{{0}, 90}));
      // The earlier files have not changed since their own copies, so each call writes only the
      // newest one and leaves the older times alone.
      crashed.autosave_now();
      now += 100;
    }
  }
  TavrelApp app{platform::DesktopTheme{}};
  app.enable_recovery(RecoveryStore(folder, 99));
  // The dialog is set by enable_recovery itself; no frame has run.
  ASSERT_TRUE(app.dialog && app.dialog->kind == Dialog::Kind::Recovery);
  ASSERT_EQ(app.recovered.size(), 3u);
  EXPECT_EQ(app.recovered[0].name, "c.pdf");
  // The keys are copied out because recover empties the list they come from.
  std::vector<std::string> keys;
  for (const RecoveryMeta& r : app.recovered) keys.push_back(r.key);

  app.recover(keys);
  EXPECT_TRUE(app.recovered.empty());
  ASSERT_EQ(app.tabs.size(), 3u);
  EXPECT_EQ(app.active, 2u);
  for (std::size_t i = 0; i < 3; ++i) {
    const engine::Document* doc = app.session.get(app.tabs[i].doc_id);
    ASSERT_NE(doc, nullptr);
    // Tabs run c, b, a while paths runs a, b, c, so tab i belongs to paths[2 - i]: tab 0 is c.pdf
    // and paths[2].
    EXPECT_EQ(doc->name, std::string(1, static_cast<char>('c' - i)) + ".pdf");
    EXPECT_EQ(doc->path, fs::path(paths[2 - i]));
    EXPECT_TRUE(app.has_unsaved_work(i));
    EXPECT_EQ(doc->info.pages[0].rotation, 90);
    // The tab stays tied to the old record's key, although this run has another process id. That
    // link is what lets a save find the right record to remove.
    EXPECT_EQ(app.recovery_keys.at(doc->id), keys[i]);
  }
  // Not copied again until it changes.
  EXPECT_TRUE(app.session.autosave_snapshots().empty());

  // Save writes to the record's file and removes the record.
  ASSERT_TRUE(app.save_view(0, false)) << app.status.value_or("");
  engine::Session reread;
  const auto saved = reread.open("c.pdf", std::nullopt, engine::testing::bytes_of(read_all(paths[2])), std::nullopt);
  ASSERT_TRUE(saved);
  EXPECT_EQ(reread.get(*saved)->info.pages[0].rotation, 90);
  // Three records made six files; saving c.pdf took its two away and left those of b.pdf and
  // a.pdf.
  EXPECT_EQ(record_files(folder).size(), 4u);
  EXPECT_FALSE(fs::exists(folder / (keys[0] + ".json")));
}

TEST(CrashRecovery, ACopyThatCannotBeOpenedIsReportedAndOfferedAgain) {
  TempDir dir;
  const fs::path folder = dir / "Recovery";
  ASSERT_TRUE(
      RecoveryStore(folder, 77)
          .write(RecoveryMeta{"1-77-1", "bad.pdf", std::nullopt, 1, false}, cos::ByteStore(cos::Buffer{'n', 'o'})));
  TavrelApp app{platform::DesktopTheme{}};
  app.enable_recovery(RecoveryStore(folder, 99));
  // The second key matches no record. It is passed over without replacing the message about
  // bad.pdf.
  app.recover({"1-77-1", "unknown"});
  EXPECT_TRUE(app.status.value_or("").starts_with("Couldn't recover bad.pdf: ")) << app.status.value_or("");
  EXPECT_TRUE(app.tabs.empty());
  // The list is emptied even though the copy failed, but the files stay in the folder, which is
  // why the next start offers the record again.
  EXPECT_TRUE(app.recovered.empty());
  TavrelApp next{platform::DesktopTheme{}};
  next.enable_recovery(RecoveryStore(folder, 100));
  EXPECT_EQ(next.recovered.size(), 1u);

  // Discard deletes the files.
  next.discard_recovered({"1-77-1"});
  EXPECT_TRUE(next.recovered.empty());
  EXPECT_TRUE(record_files(folder).empty());
}

TEST(CrashRecovery, AProtectedCopyStaysEncryptedAndIsLinkedAfterTheRightPassword) {
  TempDir dir;
  const fs::path folder = dir / "Recovery";
  {
    TavrelApp crashed{platform::DesktopTheme{}};
    crashed.enable_recovery(RecoveryStore(folder, 77));
    write_file(dir / "s.pdf", engine::testing::encrypted_pdf(-4));
    crashed.open_path((dir / "s.pdf").string());
    crashed.submit_password("user");
    ASSERT_EQ(crashed.tabs.size(), 1u) << crashed.status.value_or("");
    ASSERT_TRUE(crashed.apply_edit(Edit::RotatePages{{0}, 90}));
    crashed.autosave_now();
  }
  TavrelApp app{platform::DesktopTheme{}};
  app.enable_recovery(RecoveryStore(folder, 99));
  ASSERT_EQ(app.recovered.size(), 1u);
  EXPECT_TRUE(app.recovered[0].encrypted);
  const std::string key = app.recovered[0].key;
  // A session that is given no password, to show that the file on disk is not a decrypted copy.
  engine::Session plain;
  const auto without =
      plain.open("k.pdf", std::nullopt, engine::testing::bytes_of(read_all(folder / (key + ".pdf"))), std::nullopt);
  ASSERT_FALSE(without);
  // The kind of error matters: a damaged copy would also fail to open, but not by asking for a
  // password.
  EXPECT_EQ(without.error().kind(), render::OpenError::Kind::PasswordRequired);

  app.recover({key});
  ASSERT_TRUE(app.password_prompt);
  // The link is keyed by document id, and there is no document until the password is accepted; a
  // wrong attempt must leave it unset too.
  EXPECT_TRUE(app.recovery_keys.empty());
  app.submit_password("wrong");
  ASSERT_TRUE(app.password_prompt);
  EXPECT_TRUE(app.recovery_keys.empty());
  app.submit_password("user");
  ASSERT_EQ(app.tabs.size(), 1u);
  const engine::Document* doc = app.session.get(app.tabs[0].doc_id);
  // The document points at the user's file and not at the copy in the recovery folder, so a save
  // goes to the original.
  EXPECT_EQ(doc->path, dir / "s.pdf");
  // Changed from the start, although no edit was made in this run, because the file on disk lacks
  // the recovered rotation.
  EXPECT_TRUE(doc->modified);
  EXPECT_EQ(app.recovery_keys.at(doc->id), key);
}

}  // namespace
}  // namespace tavrel::desktop
