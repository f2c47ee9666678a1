// The Recovery and Revert dialogs on the headless harness: what they show,
// what their buttons do, that closing them otherwise answers nothing, and
// the inputs the Print dialog takes from the pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "dialogs/dialogs.h"
#include "engine_fixture.h"
#include "recording_app.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using Kind = Dialog::Kind;
using testing::TempDir;

struct Window : testing::AppFrames<TavrelApp> {
  void click(std::string_view label) { act(label, ui::AccessAction::Click); }
  // Goes through the tab's document id, so it gives the name held by the session. An index past
  // the last tab throws instead of reading beyond the list.
  std::string name_of(std::size_t tab) const { return app.session.get(app.tabs.at(tab).doc_id)->name; }
  // Long sentences are wrapped when painted. Turning each line break into a space lets a test give
  // the sentence as one line, whatever the width of the dialog.
  bool shows_text(std::string_view text) const {
    return std::any_of(h.shapes().begin(), h.shapes().end(), [&](const ui::PaintedShape& s) {
      std::string painted = s.text;
      std::replace(painted.begin(), painted.end(), '\n', ' ');
      return s.kind == ui::PaintedShape::Kind::Text && painted == text;
    });
  }
};

// Three records of an earlier run, one of a protected document, saved
// 48 hours, a minute and 59 seconds before the dialog's clock.
void write_records(const fs::path& folder) {
  RecoveryStore earlier(folder, 77);
  // The ages sit on the edges of the wording: 59 seconds is still "just now", 60 is "1 min ago",
  // and 172,800 seconds stay "48 h ago" instead of becoming days. The oldest comes first here, so
  // the order expected later, newest first, cannot come from the order of writing.
  const struct {
    const char* key;
    const char* name;
    std::uint64_t saved_at;
    bool encrypted;
  } records[] = {{"1-77-1", "old.pdf", 200'000 - 172'800, false},
                 {"1-77-2", "Been “here”.pdf", 200'000 - 60, false},
                 {"1-77-3", "secret.pdf", 200'000 - 59, true}};
  const cos::SharedBuffer pdf = engine::testing::make_pdf();
  for (const auto& r : records) {
    // A failed ASSERT leaves only this helper; the calling test goes on and fails at its own
    // checks.
    ASSERT_TRUE(earlier.write(RecoveryMeta{r.key, r.name, std::nullopt, r.saved_at, r.encrypted}, *pdf));
  }
}

TEST(RecoveryDialog, ListsTheRecordsWithTheirAgesAndAnswersForAllOfThem) {
  TempDir dir;
  write_records(dir / "Recovery");
  // The records are written once, and the order of the answers matters: Escape and "Recover" have
  // to leave them for the next round, and "Discard" comes last because it empties the folder. The
  // cast gives the list one element type, which a bare nullptr beside string literals would not.
  for (const char* answer : {static_cast<const char*>(nullptr), "Recover", "Discard"}) {
    Window w;
    // Fixed before the store is handed over, so that the ages do not depend on the real time.
    w.app.recovery_clock = [] { return std::uint64_t{200'000}; };
    w.app.enable_recovery(RecoveryStore(dir / "Recovery", 99));
    ASSERT_TRUE(w.app.dialog && w.app.dialog->kind == Kind::Recovery);
    w.frames();
    EXPECT_TRUE(w.shows_text("Recover unsaved documents?"));
    EXPECT_TRUE(w.shows_text("Tavrel didn't shut down normally. These documents had changes that were autosaved:"));
    for (const char* text :
         {"secret.pdf", "just now · password-protected", "Been “here”.pdf", "1 min ago", "old.pdf", "48 h ago"}) {
      EXPECT_TRUE(w.shows_text(text)) << text;
    }
    if (answer == nullptr) {
      // Escape closes it without an answer: the records stay for next time.
      w.h.key(ui::Key::Escape);
      w.frames();
      EXPECT_FALSE(w.app.dialog);
      EXPECT_EQ(w.app.recovered.size(), 3u);
      EXPECT_TRUE(w.app.tabs.empty());
      // A new store reads the folder afresh, so this checks the disk and not what the app
      // remembers.
      EXPECT_EQ(RecoveryStore(dir / "Recovery", 100).list().size(), 3u);
      continue;
    }
    w.click(answer);
    EXPECT_FALSE(w.app.dialog) << answer;
    EXPECT_TRUE(w.app.recovered.empty());
    if (std::string_view(answer) == "Recover") {
      // Newest first, the last one active.
      ASSERT_EQ(w.app.tabs.size(), 3u);
      EXPECT_EQ(w.name_of(0), "secret.pdf");
      EXPECT_EQ(w.name_of(1), "Been “here”.pdf");
      EXPECT_EQ(w.name_of(2), "old.pdf");
      EXPECT_EQ(w.app.active, 2u);
      EXPECT_EQ(w.app.recovery_keys.size(), 3u);
    } else {
      EXPECT_TRUE(RecoveryStore(dir / "Recovery", 100).list().empty());
      // Looks at the folder itself, since a leftover file that is no valid record might not be
      // listed.
      EXPECT_TRUE(fs::is_empty(dir / "Recovery"));
    }
  }
}

TEST(RevertDialog, AsksAboutTheActiveDocumentAndOnlyRevertDoesIt) {
  for (const char* button : {"Cancel", "Revert"}) {
    Window w;
    const std::size_t tab = testing::open_tab(w.app, "Plan \"final\".pdf");
    // Gives the document a change to lose: the rotation tells the two buttons apart, 0 after
    // "Revert" and 90 after "Cancel".
    ASSERT_TRUE(w.app.apply_edit(engine::Edit::RotatePages{{0}, 90}));
    w.app.dialog = Dialog{Kind::Revert};
    w.frames();
    EXPECT_TRUE(
        w.shows_text("Revert to the previously saved version of “Plan \"final\".pdf”? Changes since then "
                     "can't be undone afterwards."));
    w.click(button);
    EXPECT_FALSE(w.app.dialog);
    const engine::Document* doc = w.app.session.get(w.app.tabs[tab].doc_id);
    EXPECT_EQ(doc->info.pages[0].rotation, std::string_view(button) == "Revert" ? 0 : 90) << button;
  }
}

TEST(PrintInputs, SizesAndLabelsInPageOrderAndThumbnailsOnceRendered) {
  engine::Session session;
  const auto id = session.open("p.pdf", std::nullopt, engine::testing::make_pdf(2), std::nullopt);
  ASSERT_TRUE(id);
  // A copy, so the label and width set below do not reach the document.
  std::vector<engine::PageInfo> pages = session.get(*id)->info.pages;
  pages[1].label = "ii";
  // 100.5 has an exact value as a float, so the comparison after widening to double can be exact.
  pages[1].width = 100.5f;
  const dialogs::PrintInputs inputs = dialogs::print_inputs(pages);
  ASSERT_EQ(inputs.sizes.size(), 2u);
  EXPECT_EQ(inputs.sizes[1], (std::array<double, 2>{100.5, double{pages[1].height}}));
  EXPECT_EQ(inputs.labels, (std::vector<std::string>{pages[0].label, "ii"}));

  DocView view(*id, pages, ViewDefaults{});
  // The first request finds no picture, returns nothing and leaves the page in thumbnail_demand.
  EXPECT_FALSE(dialogs::print_thumbnail(view, 1));
  EXPECT_TRUE(view.thumbnail_demand.contains(1)) << "queued for rendering";
  // Entering a texture by hand takes the place of the rendering; the same request then succeeds.
  view.thumbnails[1] = PageTex{ui::TextureHandle{}, 1};
  EXPECT_TRUE(dialogs::print_thumbnail(view, 1));
}

}  // namespace
}  // namespace tavrel::desktop
