// Splitting and extracting pages: the names of the parts, and the files the
// confirmed dialogs write or the tab they open.
#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "app/tavrel_app.h"
#include "dialogs/dialog_kinds.h"
#include "outlined_pdf.h"
#include "page_dialogs/page_actions.h"
#include "page_dialogs/page_drafts.h"
#include "page_dialogs/part_names.h"
#include "recording_app.h"
#include "test_files.h"
#include "ui/harness.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A set makes the comparison independent of the order the directory is listed in, and one file too
// many fails it just as a missing one does.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().native());
  return names;
}

class PagesApp : public testing::RecordingApp {
 public:
  // The constructor body runs once both members below exist, so they can be handed to the pickers
  // here. Tests push answers after construction and read what was asked afterwards.
  PagesApp() { testing::answer_at_once(pickers, answers, asked); }
  std::deque<Paths> answers;
  std::vector<Ask> asked;
};

// Opens a document of blank test pages straight in the session and adds its tab by hand. It throws
// because the fatal gtest assertions need a function that returns void.
engine::DocId open_doc(TavrelApp& app, std::string name, int pages) {
  const auto id = app.session.open(std::move(name), std::nullopt, engine::testing::make_pdf(pages), std::nullopt);
  if (!id) throw std::runtime_error("the test document did not open");
  app.tabs.emplace_back(*id, static_cast<std::size_t>(pages));
  app.active = app.tabs.size() - 1;
  return *id;
}

// Reads a written file back through the engine. A file that can't be read counts as 0 pages, which
// fails the non-zero counts expected below.
std::size_t page_count(TavrelApp& app, const fs::path& file) {
  auto bytes = testing::read_all(file);
  auto n = app.session.page_count_of("x.pdf", std::make_shared<const cos::Buffer>(bytes.begin(), bytes.end()));
  return n ? *n : 0;
}

TEST(PartNames, PagesTitlesAndClashes) {
  using namespace page_dialogs;
  // The extension is dropped in capitals too.
  EXPECT_EQ(document_stem("Report.PDF"), "Report");
  // The slash, colon and question mark each become an underscore, while the spaces stay.
  EXPECT_EQ(clean_title("A/B: C?"), "A_B_ C_");
  EXPECT_EQ(clean_title(" Été 2, (x)"), " Été 2, (x)");
  // Spans are zero-based and include their last page: {2, 3} is pages 3-4, and {4, 4} is named as
  // a single page 5.
  EXPECT_EQ(part_names("Report", {{0, 1, {}}, {2, 3, {}}, {4, 4, {}}}),
            (std::vector<std::string>{"Report (pages 1-2).pdf", "Report (pages 3-4).pdf", "Report (page 5).pdf"}));
  // Titles that differ only in case clash, so the second and third get (2) and (3), each keeping
  // its own spelling.
  EXPECT_EQ(part_names("Report", {{0, 0, "Intro"}, {1, 1, "intro"}, {2, 2, "INTRO"}, {3, 3, ""}}),
            (std::vector<std::string>{"Report - Intro.pdf", "Report - intro (2).pdf", "Report - INTRO (3).pdf",
                                      "Report - .pdf"}));
}

// A harness frame so that the folder picker's answer is taken.
struct Fixture {
  ui::Harness h;
  PagesApp app;
  Fixture() { testing::start_quickly(h, app); }
};

TEST(SplitActive, PlansBecomeNamedFiles) {
  Fixture f;
  open_doc(f.app, "Report.PDF", 5);
  TempDir dir;
  // The answer must be queued before the split asks for its folder.
  f.app.answers.push_back({dir.path});
  // Starts are the zero-based first pages of the parts after the first: {2, 4} over five pages
  // gives 1-2, 3-4 and 5.
  page_dialogs::split_active(f.app.room(), files::SplitPlan{{2, 4}});
  // The chosen folder is taken up during a frame, so the files are looked for only after it.
  f.h.frame(f.app);
  ASSERT_EQ(f.app.asked.size(), 1u);
  EXPECT_EQ(f.app.asked[0].title, "Choose a folder for the split files");
  EXPECT_EQ(names_in(dir.path),
            (std::set<std::string>{"Report (pages 1-2).pdf", "Report (pages 3-4).pdf", "Report (page 5).pdf"}));
  EXPECT_EQ(page_count(f.app, dir / "Report (pages 3-4).pdf"), 2u);
  EXPECT_EQ(page_count(f.app, dir / "Report (page 5).pdf"), 1u);

  // At the top-level bookmarks (Intro on 1, Body on 3, End on 5).
  const auto marked = f.app.session.open("Marked.pdf", std::nullopt, testing::outlined_pdf(5), std::nullopt);
  ASSERT_TRUE(marked);
  f.app.tabs.emplace_back(*marked, std::size_t{5});
  f.app.active = f.app.tabs.size() - 1;
  TempDir by_marks;
  f.app.answers.push_back({by_marks.path});
  // No explicit starts here: the flag takes them from the bookmarks. Pages 1, 3 and 5 start the
  // parts, so Body holds pages 3 and 4.
  page_dialogs::split_active(f.app.room(), files::SplitPlan{{}, true});
  f.h.frame(f.app);
  EXPECT_EQ(names_in(by_marks.path),
            (std::set<std::string>{"Marked - Intro.pdf", "Marked - Body.pdf", "Marked - End.pdf"}));
  EXPECT_EQ(page_count(f.app, by_marks / "Marked - Body.pdf"), 2u);
}

TEST(ExtractSelection, OneNewTabOrOneFileEachPage) {
  Fixture f;
  TavrelApp& app = f.app;
  const engine::DocId id = open_doc(app, "Report.pdf", 5);
  // A leftover name shows that opening the dialog replaces it with the document's stem.
  app.page_drafts->extract.name = "old";
  page_dialogs::open_extract_dialog(app.room());
  EXPECT_EQ(app.page_drafts->extract.name, "Report");
  ASSERT_TRUE(app.dialog);
  EXPECT_EQ(app.dialog->kind, Dialog::Kind::Extract);

  // Selected pages are zero-based, so this is pages 2 and 5.
  app.tabs[0].selected_pages = {1, 4};
  page_dialogs::extract_selection(app.room());
  EXPECT_EQ(app.status, "Extracted 2 pages");
  ASSERT_EQ(app.tabs.size(), 2u);
  // The extract's tab has become the active one. The name left at the document's stem gives
  // "(extract)"; a typed name below is used as it is.
  EXPECT_EQ(app.session.get(*app.active_doc())->display_name(), "Report (extract).pdf");

  // A typed name; deleting afterwards leaves the source tab active.
  app.active = 0;
  // The fields are the name, one file a page, and delete afterwards. The selection of two pages
  // still stands, so five pages become three.
  app.page_drafts->extract = {"Chapter", false, true};
  page_dialogs::extract_selection(app.room());
  EXPECT_EQ(app.session.get(app.tabs.back().doc_id)->display_name(), "Chapter.pdf");
  EXPECT_EQ(app.active_doc(), id);
  EXPECT_EQ(app.session.get(id)->info.pages.size(), 3u);

  // Files, one a page.
  TempDir dir;
  f.app.answers.push_back({dir.path});
  // The document now has three pages, so these are its first and last. The file names follow the
  // present numbering: page 3, not 5.
  app.tabs[0].selected_pages = {0, 2};
  app.page_drafts->extract = {"Report", true, false};
  page_dialogs::extract_selection(app.room());
  f.h.frame(app);
  EXPECT_EQ(names_in(dir.path), (std::set<std::string>{"Report (page 1).pdf", "Report (page 3).pdf"}));
}

TEST(RotateWithDraft, FiltersTheChosenPages) {
  Fixture f;
  TavrelApp& app = f.app;
  const engine::DocId id = open_doc(app, "Report.pdf", 5);
  // Looks the document up on each call, so it reads the rotations as they are after the latest
  // edit.
  const auto rotations = [&] {
    std::vector<int> out;
    for (const auto& page : app.session.get(id)->info.pages) out.push_back(page.rotation);
    return out;
  };
  // From beyond the page count, and even pages that are landscape: nothing.
  for (const RotateDraft& draft : {RotateDraft{90, 6, 9, RotateDraft::Range::FromTo, 0, 0},
                                   RotateDraft{90, 1, 5, RotateDraft::Range::All, 1, 1}}) {
    // Cleared so that the message from the first draft can't satisfy the check for the second.
    app.status.reset();
    app.page_drafts->rotate = draft;
    page_dialogs::rotate_with_draft(app.room());
    EXPECT_EQ(app.status, "No pages match those choices");
    EXPECT_EQ(rotations(), (std::vector<int>{0, 0, 0, 0, 0}));
  }
  // From 2 to past the end, even portrait pages.
  app.page_drafts->rotate = RotateDraft{90, 2, 40, RotateDraft::Range::FromTo, 1, 2};
  page_dialogs::rotate_with_draft(app.room());
  // The range 2 to 40 is cut at page 5, and of pages 2 to 5 the even ones are 2 and 4.
  EXPECT_EQ(rotations(), (std::vector<int>{0, 90, 0, 90, 0}));
}

TEST(SummarizeComments, OpensANamedSummaryTab) {
  Fixture f;
  open_doc(f.app, "Minutes.final.pdf", 2);
  page_dialogs::summarize_comments(f.app.room());
  EXPECT_EQ(f.app.status, "Created a comment summary");
  // The full display name is used, with its inner dot and its extension.
  EXPECT_EQ(f.app.session.get(*f.app.active_doc())->display_name(), "Summary of comments on Minutes.final.pdf");
}

TEST(ApplyPageLabels, NumbersTheRangeInOneUndoStep) {
  Fixture f;
  const engine::DocId id = open_doc(f.app, "Report.pdf", 5);
  // Pages 3 to 5, lower-case roman numerals, prefix "A-", confirmed as the
  // dialog host confirms Number pages.
  DialogOutcome confirmed;
  confirmed.page_labels_apply = true;
  // The edit counts pages from zero, so 2 to 4 is pages 3 to 5. Numbering starts at 1, which makes
  // page 3 "A-i".
  confirmed.page_labels_edit = engine::Edit::NumberPages{"A-", 2, 4, 1, 2};
  ASSERT_TRUE(f.app.dialog_kinds.confirm(Dialog::Kind::NumberPages, confirmed, Dialog{Dialog::Kind::NumberPages}));
  std::vector<std::string> labels;
  for (const auto& page : f.app.session.get(id)->info.pages) labels.push_back(page.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"1", "2", "A-i", "A-ii", "A-iii"}));
}

}  // namespace
}  // namespace tavrel::desktop
