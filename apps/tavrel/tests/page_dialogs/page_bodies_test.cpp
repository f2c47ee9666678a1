// The page dialogs' bodies on the headless harness: what they show and allow
// for the document at hand, and what their buttons hand to the frame.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/tavrel_app.h"
#include "dialogs/dialog_kinds.h"
#include "page_dialogs/page_actions.h"
#include "page_dialogs/page_bodies.h"
#include "page_dialogs/page_drafts.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

using testing::open_tab;

// Records what the confirmed dialogs hand over instead of carrying it out.
class PageApp : public testing::RecordingApp {
 public:
  // Three kinds are captured here. Number pages is not among them, so its test below can check the
  // labels in the document itself.
  PageApp() {
    dialog_kinds.confirm_with(Dialog::Kind::Split, [this](DialogOutcome& o, Dialog) {
      // The outcome's plan is optional, so it is tested before it is moved out.
      if (o.split_plan) plans.push_back(std::move(*o.split_plan));
    });
    dialog_kinds.confirm_with(Dialog::Kind::DuplicateField, [this](DialogOutcome& o, Dialog) {
      if (o.duplicate_edit) duplicates.push_back(std::move(*o.duplicate_edit));
    });
    dialog_kinds.confirm_with(Dialog::Kind::Extract, [this](DialogOutcome&, Dialog) { ++extracts; });
  }
  std::vector<files::SplitPlan> plans;
  std::vector<engine::Edit> duplicates;
  int extracts = 0;
};

struct Window : testing::AppFrames<PageApp> {
  // Sets the dialog directly, without the action that normally prepares its draft, then runs
  // frames so that its widgets exist when a test looks for them.
  void open(Dialog::Kind kind) {
    app.dialog = Dialog{kind};
    frames();
  }
  std::size_t doc_pages(int pages) { return open_tab(app, "Report.pdf", engine::testing::make_pdf(pages)); }
};

// Two pages whose two top-level bookmarks both point at the first.
cos::SharedBuffer two_marks_on_one_page() {
  // Objects are numbered from 1 in the order listed: the bookmarks are 4 and 5, the pages 6 and 7.
  // Both /Dest entries name object 6, the first page.
  return engine::testing::pdf_of(
      {"<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>", "<< /Type /Pages /Kids [6 0 R 7 0 R] /Count 2 >>",
       "<< /Type /Outlines /First 4 0 R /Last 5 0 R /Count 2 >>",
       "<< /Title (A) /Parent 3 0 R /Next 5 0 R /Dest [6 0 R /Fit] >>",
       "<< /Title (B) /Parent 3 0 R /Prev 4 0 R /Dest [6 0 R /Fit] >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"},
      "/Root 1 0 R");
}

TEST(SplitDialog, CountsThePartsAndOffersOnlyRealSplits) {
  {
    Window w;
    w.doc_pages(1);
    w.open(Dialog::Kind::Split);
    EXPECT_TRUE(w.shows("Creates 1 file from 1 pages."));
    // A single part would only repeat the document, so there is nothing to confirm.
    EXPECT_FALSE(w.enabled("Split"));
  }
  {
    // Only page 1 selected is no split point: a draft left on that choice
    // falls back to every N pages.
    Window w;
    w.doc_pages(5);
    // Zero-based: a split before the first page would leave an empty part in front of it.
    w.app.tabs[0].selected_pages = {0};
    // The first number is the pages per file, which takes effect once the mode falls back.
    w.app.page_drafts->split = {2, 2.0, page_dialogs::SplitMode::BeforeSelected};
    w.open(Dialog::Kind::Split);
    // Drawing the body writes the fallback into the draft itself, so what is confirmed agrees with
    // what is shown.
    EXPECT_EQ(w.app.page_drafts->split.mode, page_dialogs::SplitMode::PagesPerFile);
    EXPECT_FALSE(w.enabled("Before each selected page (select pages in Organize)"));
    EXPECT_FALSE(w.enabled("Top-level bookmarks (0)"));
    EXPECT_TRUE(w.shows("Creates 3 files from 5 pages."));
    w.act("Split", ui::AccessAction::Click);
    ASSERT_EQ(w.app.plans.size(), 1u);
    // Two pages a file over five gives 1-2, 3-4 and 5. The first part's start, 0, is left out of
    // the plan.
    EXPECT_EQ(w.app.plans[0].starts, (std::vector<std::size_t>{2, 4}));
    EXPECT_FALSE(w.app.dialog);
  }
  {
    Window w;
    open_tab(w.app, "Marked.pdf", two_marks_on_one_page());
    w.open(Dialog::Kind::Split);
    // The count is of distinct pages, not of bookmarks: two marks on one page count once.
    EXPECT_TRUE(w.enabled("Top-level bookmarks (1)"));
    // One bookmark page makes one part: nothing to split.
    w.act("Top-level bookmarks (1)", ui::AccessAction::Click, std::nullopt, 2);
    EXPECT_TRUE(w.shows("Creates 1 file from 2 pages."));
    EXPECT_FALSE(w.enabled("Split"));

    // A size limit is offered without counting its parts.
    w.app.page_drafts->split.mode = page_dialogs::SplitMode::FileSize;
    w.app.page_drafts->split.max_mb = 0.05;
    w.frames();
    EXPECT_TRUE(w.shows("Each file holds as many of the 2 pages as fit."));
    w.act("Split", ui::AccessAction::Click);
    ASSERT_EQ(w.app.plans.size(), 1u);
    // 0.05 × 1,048,576 is 52,428.8 bytes, and the fraction is dropped.
    EXPECT_EQ(w.app.plans[0].size_limit, 52428u);
  }
  // A negative size becomes zero, and one beyond 64 bits becomes the largest value; converting
  // either directly to an unsigned integer would be undefined.
  EXPECT_EQ(page_dialogs::size_limit(-1), 0u);
  EXPECT_EQ(page_dialogs::size_limit(1e300), std::numeric_limits<std::uint64_t>::max());
}

TEST(ReplaceDialog, RangesAreClampedToBothFiles) {
  Window w;
  w.doc_pages(5);
  w.app.page_drafts->replace = page_dialogs::ReplaceDraft{};
  // This reference points into the optional, so it is valid only until the draft is reset at the
  // end of the test.
  page_dialogs::ReplaceDraft& d = *w.app.page_drafts->replace;
  d.name = "New.pdf";
  d.source_pages = 3;
  d.first = 1;
  // Past the end on purpose: the range is cut to pages 1 to 5, which needs five pages from a
  // source of three.
  d.last = 9;
  d.source_first = 3;
  w.open(Dialog::Kind::ReplacePages);
  EXPECT_EQ(d.last, 5u);
  EXPECT_EQ(d.source_first, 1u) << "the only start when the source is too short";
  EXPECT_TRUE(w.shows("The replacement file doesn't have that many pages."));
  EXPECT_FALSE(w.enabled("OK"));

  d.first = 4;
  // Pages 4 and 5 need two source pages. Starting at 3 would run to page 4 of three, so the start
  // drops to 2 and the source range ends at 3.
  d.source_first = 3;
  w.frames();
  EXPECT_EQ(d.source_first, 2u) << "two pages from three start at page 2 at the latest";
  EXPECT_TRUE(w.shows("to 3"));
  EXPECT_TRUE(w.enabled("OK"));

  // Without a draft the dialog closes at once.
  w.app.page_drafts->replace.reset();
  w.frames();
  EXPECT_FALSE(w.app.dialog);
}

TEST(NumberPagesDialog, PreviewsClampsAndHandsOverTheEdit) {
  struct Case {
    std::size_t first, last;
    std::uint8_t style;
    std::string prefix;
    std::string_view preview;
  };
  // The preview gives the first two labels and the last one, even if that repeats the second.
  // Pages 2 to 10 are cut to four pages, so letters end at D. Style 5 shows the prefix alone.
  const Case cases[] = {
      {3, 5, 2, "A-", "Labels: A-i, A-ii \u2026 A-iii. Later pages keep their labels."},
      {1, 2, 2, "", "Labels: i, ii \u2026 ii. Later pages keep their labels."},
      {3, 3, 0, "A-", "Labels: A-1. Later pages keep their labels."},
      {2, 10, 3, "", "Labels: A, B \u2026 D. Later pages keep their labels."},  // cut at page 5
      {1, 2, 5, "X", "Labels: X, X \u2026 X. Later pages keep their labels."},
  };
  for (const Case& c : cases) {
    // A new window for each case, so no clamped draft or open dialog carries over to the next.
    Window w;
    w.doc_pages(5);
    // The draft counts pages from 1, unlike the zero-based edit it is turned into.
    w.app.page_drafts->labels = {c.prefix, c.first, c.last, 1, c.style};
    w.open(Dialog::Kind::NumberPages);
    EXPECT_TRUE(w.shows(c.preview)) << c.preview;
  }
  // The list shows the styles as people count them.
  Window w;
  w.doc_pages(5);
  w.app.page_drafts->labels = {"A-", 3, 5, 1, 2};
  w.open(Dialog::Kind::NumberPages);
  EXPECT_TRUE(w.shows("i, ii, iii"));
  w.act("OK", ui::AccessAction::Click);
  EXPECT_FALSE(w.app.dialog);
  std::vector<std::string> labels;
  for (const auto& page : w.app.session.get(w.app.tabs[0].doc_id)->info.pages) labels.push_back(page.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"1", "2", "A-i", "A-ii", "A-iii"}));
}

TEST(DuplicateFieldDialog, ToPastTheEndStopsAtTheLastPage) {
  Window w;
  w.doc_pages(5);
  w.open(Dialog::Kind::DuplicateField);
  EXPECT_FALSE(w.app.dialog) << "no field: closes at once";

  // The request carries the field's name, and the frames that follow take it up and open the
  // dialog.
  w.app.requests.push(asks::DuplicateField{"Name", 1, 5});
  w.frames();
  EXPECT_TRUE(w.shows("Duplicate \"Name\" onto:"));
  EXPECT_FALSE(w.enabled("First page")) << "All pages greys out the range";
  w.app.page_drafts->duplicate.all_pages = false;
  w.app.page_drafts->duplicate.from = 3;
  w.app.page_drafts->duplicate.to = 2;
  w.frames();
  EXPECT_EQ(w.app.page_drafts->duplicate.to, 3u) << "From raised above To drags it along";
  // To may stay past the end while the dialog is open; the cut shows in the edit that OK hands
  // over.
  w.app.page_drafts->duplicate.to = 9;
  w.frames();
  w.act("OK", ui::AccessAction::Click);
  ASSERT_EQ(w.app.duplicates.size(), 1u);
  // The result is null if the edit is of another kind, so it is checked before its fields are
  // read.
  const auto* edit = w.app.duplicates[0].as<engine::Edit::DuplicateField>();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->name, "Name");
  // From 3 to 9 in a five-page document is pages 3 to 5, zero-based 2 to 4.
  EXPECT_EQ(edit->pages, (engine::Pages{2, 3, 4}));
}

TEST(ExtractAndRotateDialogs, CountTheSelectionAndKeepRangesForwards) {
  Window w;
  w.open(Dialog::Kind::Extract);
  EXPECT_TRUE(w.shows("0 pages selected.")) << "no document";
  w.app.dialog.reset();
  w.doc_pages(5);
  // Opened through the action this time, which also fills in the draft.
  page_dialogs::open_extract_dialog(w.app.room());
  w.frames();
  EXPECT_TRUE(w.shows("1 page selected.")) << "the current page stands in";
  // An explicit selection replaces the current page in the count at the next frame.
  w.app.tabs[0].selected_pages = {1, 4};
  w.frames();
  EXPECT_TRUE(w.shows("2 pages selected."));
  w.act("Delete pages after extracting", ui::AccessAction::Click);
  EXPECT_TRUE(w.app.page_drafts->extract.delete_after);
  w.act("Extract", ui::AccessAction::Click);
  // The recorder only counts, so the document keeps its pages, and the dialog closes all the same.
  EXPECT_EQ(w.app.extracts, 1);
  EXPECT_FALSE(w.app.dialog);

  // Default choices, so that the range begins as All.
  w.app.page_drafts->rotate = {};
  w.open(Dialog::Kind::RotatePages);
  EXPECT_FALSE(w.enabled("First page")) << "All keeps the range off";
  w.act("From", ui::AccessAction::Click);
  EXPECT_TRUE(w.enabled("First page"));
  w.act("First page", ui::AccessAction::SetValue, 4.0, 2);
  EXPECT_EQ(w.app.page_drafts->rotate.from, 4u);
  // To ends up equal to From, so the range can't run backwards.
  EXPECT_EQ(w.app.page_drafts->rotate.to, 4u);
  EXPECT_TRUE(w.shows("of 5"));
}

}  // namespace
}  // namespace tavrel::desktop
