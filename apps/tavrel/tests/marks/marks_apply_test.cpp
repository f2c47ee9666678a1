// The page-marks dialog's confirmed draft: its range chooses the pages, its
// kind the edit, and the marks land on exactly those pages as one undo step.
#include <gtest/gtest.h>

#include "dialogs/result_apply.h"
#include "edit/marks.h"
#include "marks/marks_draft.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

using marks_ui::PageRange;
using Parity = engine::PageParity;

// Follows a page range from the dialog's draft to the marks in the document. A range counts pages
// from 1 with both ends included, while the chosen pages are indices from 0. The first test checks
// that conversion alone; the others put a draft into an app with a five-page document and apply
// the dialog's outcome. The undo list then shows whether there was an edit, and a trial removal
// shows which pages carry marks.
TEST(PageRange, ChoosesClampedSpansNarrowedByParity) {
  struct Case {
    PageRange range;
    std::size_t count;
    std::vector<std::size_t> pages;
  };
  // With all set, from and to are ignored. Otherwise the span is cut to the document: 3 to 10 of 5
  // pages gives pages 3 to 5, indices 2, 3, 4. Parity goes by page number, so odd pages have even
  // indices.
  const std::vector<Case> cases = {
      {{1, 1, Parity::Both, true}, 0, {}},          {{1, 1, Parity::Even, true}, 7, {1, 3, 5}},
      {{1, 1, Parity::Odd, true}, 7, {0, 2, 4, 6}}, {{3, 10, Parity::Both, false}, 5, {2, 3, 4}},
      {{0, 2, Parity::Both, false}, 5, {0, 1}},     {{4, 2, Parity::Both, false}, 5, {}},
      {{2, 5, Parity::Odd, false}, 5, {2, 4}},      {{1, 3, Parity::Both, false}, 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PageRange::pages(c.range, c.count), c.pages)
        << c.range.from << ".." << c.range.to << " all=" << c.range.all << " of " << c.count;
  }
}

// The pages of the document that hold a mark of the kind.
std::vector<std::size_t> marked_pages(const engine::Document& doc, edit::MarkKind kind) {
  std::vector<std::size_t> out;
  for (std::size_t page = 0; page < doc.page_count(); ++page) {
    // The trial removal changes the document it is given, so each page gets a fresh copy and the
    // real one keeps its marks.
    cos::Document copy = doc.editor->graph.clone();
    auto removed = edit::remove_marks(copy, {page}, kind);
    if (removed && *removed > 0) out.push_back(page);
  }
  return out;
}

TEST(MarksApply, TheRangeChoosesThePagesAndTheKindTheEdit) {
  struct Case {
    std::uint8_t kind;
    PageRange range;
    bool present;
    std::vector<std::size_t> marked;
    std::string label;
  };
  const std::vector<Case> cases = {
      {0, {2, 4, Parity::Odd, false}, false, {2}, "Add header & footer"},
      {0, {1, 1, Parity::Both, true}, true, {0, 1, 2, 3, 4}, "Update header & footer"},
      {1, {1, 1, Parity::Even, true}, false, {1, 3}, "Add watermark"},
      {2, {5, 9, Parity::Both, false}, false, {4}, "Add background"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::RecordingApp app;
    testing::open_tab(app, "Five.pdf", engine::testing::make_pdf(5));
    // Both texts are filled in every case, so only the kind decides which edit is made.
    app.marks_draft->texts[1] = "Draft";
    app.marks_draft->wm_text = "Copy";
    app.marks_draft->range = c.range;
    app.marks_draft->present = c.present;
    DialogOutcome o;
    o.marks = true;
    o.close = true;
    dialogs::apply_before_close(app.room(), o, Dialog{Dialog::Kind::Marks, c.kind});
    const engine::Document* doc = app.session.get(app.tabs[0].doc_id);
    ASSERT_TRUE(doc && doc->editor);
    ASSERT_EQ(doc->editor->undo.size(), 1u) << app.status.value_or("");
    EXPECT_EQ(doc->editor->undo.back().label, c.label);
    EXPECT_EQ(marked_pages(*doc, static_cast<edit::MarkKind>(c.kind)), c.marked);
  }
}

TEST(MarksApply, AnEmptyRangeSaysSoAndChangesNothing) {
  testing::RecordingApp app;
  testing::open_tab(app, "Five.pdf", engine::testing::make_pdf(5));
  app.marks_draft->texts[1] = "Draft";
  // The text is set, so the range, which ends before it starts, is the only reason for nothing to
  // happen.
  app.marks_draft->range = {4, 2, Parity::Both, false};
  DialogOutcome o;
  o.marks = true;
  dialogs::apply_before_close(app.room(), o, Dialog{Dialog::Kind::Marks, 0});
  const engine::Document* doc = app.session.get(app.tabs[0].doc_id);
  ASSERT_TRUE(doc && doc->editor);
  EXPECT_TRUE(doc->editor->undo.empty());
  EXPECT_EQ(app.status, "No pages are in the chosen range.");
}

}  // namespace
}  // namespace tavrel::desktop
