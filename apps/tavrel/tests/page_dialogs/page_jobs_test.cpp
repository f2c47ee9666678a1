// The page dialogs' jobs that wait for the user or another file: a split by
// size, extracted pages whose document changes while the folder is chosen,
// and Replace Pages from choosing the file to the one edit.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <set>

#include "app/tavrel_app.h"
#include "page_dialogs/page_actions.h"
#include "page_dialogs/page_drafts.h"
#include "recording_app.h"
#include "test_files.h"
#include "ui/harness.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

class JobsApp : public testing::RecordingApp {
 public:
  JobsApp() { testing::answer_at_once(pickers, answers, asked); }
  std::deque<Paths> answers;
  std::vector<Ask> asked;
};

struct Fixture {
  ui::Harness h;
  JobsApp app;
  Fixture() { testing::start_quickly(h, app); }
  engine::DocId open(std::string name, cos::SharedBuffer bytes) {
    const auto id = app.session.open(std::move(name), std::nullopt, std::move(bytes), std::nullopt);
    if (!id) throw std::runtime_error("the test document did not open");
    app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
    app.active = app.tabs.size() - 1;
    return *id;
  }
  engine::Document& doc(engine::DocId id) { return *app.session.get(id); }
};

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().native());
  return names;
}

TEST(SplitBySize, PartsAreNamedByTheirPages) {
  Fixture f;
  f.open("Report.pdf", engine::testing::make_pdf(5));
  // A limit that holds the whole document makes one file.
  TempDir whole;
  f.app.answers.push_back({whole.path});
  page_dialogs::split_active(f.app.room(), files::SplitPlan{{}, false, 1u << 30});
  f.h.frame(f.app);
  EXPECT_EQ(names_in(whole.path), (std::set<std::string>{"Report (pages 1-5).pdf"}));
  // One byte holds no page: each page is a part of its own.
  TempDir tiny;
  f.app.answers.push_back({tiny.path});
  page_dialogs::split_active(f.app.room(), files::SplitPlan{{}, false, 1});
  f.h.frame(f.app);
  EXPECT_EQ(names_in(tiny.path).size(), 5u);
  EXPECT_TRUE(names_in(tiny.path).contains("Report (page 3).pdf"));
}

TEST(ExtractSelection, AnEditWhileTheFolderIsChosenKeepsThePages) {
  Fixture f;
  const engine::DocId id = f.open("Report.pdf", engine::testing::make_pdf(4));
  f.app.tabs[0].selected_pages = {1, 2};
  f.app.page_drafts->extract = {"Report", true, true};
  TempDir dir;
  f.app.answers.push_back({dir.path});
  page_dialogs::extract_selection(f.app.room());
  // The answer is taken at the next frame; the document changes before.
  ASSERT_TRUE(f.app.apply_edit(engine::Edit::RotatePages{{0}, 90}));
  f.h.frame(f.app);
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"Report (page 2).pdf", "Report (page 3).pdf"}));
  EXPECT_EQ(f.doc(id).info.pages.size(), 4u);
  EXPECT_EQ(f.app.status,
            "The pages were extracted but not deleted, because the document changed while you were choosing a folder.");

  // Unchanged, the pages go once written.
  TempDir again;
  f.app.answers.push_back({again.path});
  page_dialogs::extract_selection(f.app.room());
  f.h.frame(f.app);
  EXPECT_EQ(f.doc(id).info.pages.size(), 2u);
}

TEST(ReplacePages, FromTheChosenFileToOneEdit) {
  Fixture f;
  // From Home nothing is asked.
  page_dialogs::replace_pages_dialog(f.app.room());
  EXPECT_EQ(f.app.status, "Open a document first");
  EXPECT_TRUE(f.app.asked.empty());

  const engine::DocId id = f.open("Report.pdf", engine::testing::make_pdf(5));
  TempDir dir;
  const fs::path source = dir / "Three.pdf";
  {
    const cos::SharedBuffer bytes = engine::testing::make_pdf(3);
    std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  }
  const fs::path broken = dir / "Broken.pdf";
  std::ofstream(broken) << "not a PDF";
  f.app.answers.push_back({broken});
  page_dialogs::replace_pages_dialog(f.app.room());
  f.h.frame(f.app);
  ASSERT_TRUE(f.app.status);
  EXPECT_TRUE(f.app.status->starts_with("Couldn't use Broken.pdf: ")) << *f.app.status;
  EXPECT_FALSE(f.app.page_drafts->replace);

  f.app.tabs[0].selected_pages = {1, 3};
  f.app.answers.push_back({source});
  page_dialogs::replace_pages_dialog(f.app.room());
  f.h.frame(f.app);
  ASSERT_TRUE(f.app.page_drafts->replace);
  EXPECT_EQ(f.app.page_drafts->replace->source_pages, 3u);
  EXPECT_EQ(f.app.page_drafts->replace->first, 2u);
  EXPECT_EQ(f.app.page_drafts->replace->last, 4u);
  ASSERT_TRUE(f.app.dialog);
  EXPECT_EQ(f.app.dialog->kind, Dialog::Kind::ReplacePages);

  // A document changed since the file was chosen is left alone.
  const page_dialogs::ReplaceDraft kept = *f.app.page_drafts->replace;
  ASSERT_TRUE(f.app.apply_edit(engine::Edit::RotatePages{{4}, 90}));
  const std::uint64_t revision = f.doc(id).revision;
  page_dialogs::replace_with_draft(f.app.room());
  EXPECT_EQ(f.doc(id).revision, revision);
  EXPECT_FALSE(f.app.page_drafts->replace) << "the job ends";

  f.app.page_drafts->replace = kept;
  f.app.page_drafts->replace->target.revision = revision;
  page_dialogs::replace_with_draft(f.app.room());
  EXPECT_EQ(f.doc(id).revision, revision + 1) << "one undo step";
  EXPECT_EQ(f.doc(id).info.pages.size(), 5u);
  EXPECT_EQ(f.doc(id).info.pages[4].rotation, 90) << "the other pages stay as they were";
}

}  // namespace
}  // namespace tavrel::desktop
