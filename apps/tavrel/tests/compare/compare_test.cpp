// Comparing with an older version on the harness: the Compare Files dialog's
// choice and button, the run's status and marks (the engine's own, and a
// fake one for many changes and failures), the Compare page and its actions,
// and the tints and the fading flash on the pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "canvas/area/canvas.h"
#include "canvas/view/doc_view.h"
#include "compare/compare_state.h"
#include "compare/text_pdf.h"
#include "panels/inspector_fixture.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

using compare_ui::CompareAction;
using compare_ui::CompareRoom;
using Shape = ui::PaintedShape;

// These two lines differ in one replaced word and one added word, so comparing them gives exactly
// two rows: "brown" becomes "red", and "jumps" is inserted.
constexpr std::string_view kOld = "The quick brown fox over the lazy dog";
constexpr std::string_view kNew = "The quick red fox jumps over the lazy dog";

// Returns a reference to the state kept in the app's room, the same object `run_compare` and `act`
// work on. A test can therefore choose the old file or swap an engine function here and the next
// run uses it.
CompareRoom& room(testing::RecordingApp& app) { return app.room().state<CompareRoom>(); }

// Any widget of the last frame labelled `label`, whatever its role.
std::size_t labelled(const ui::Harness& h, std::string_view label) {
  // Counts instead of finding, so a test can demand no row, one row or 1999 of them. The tree is
  // that of the last frame: after a change of state a frame has to be drawn before the count means
  // anything.
  return static_cast<std::size_t>(
      std::ranges::count_if(h.access_tree().nodes, [&](const ui::AccessNode& n) { return n.label == label; }));
}

// Only the newer side gets a page, rectangles and an anchor. The older side has just its text, so
// the pages and rectangles the tests expect in marks and selections come from the newer document.
// The fixed texts make the row label of a replacement "a" → "b" and that of a deletion − "a".
compare::Change change(compare::Kind kind, std::size_t page, std::vector<compare::Rect> rects,
                       std::optional<compare::Rect> at = std::nullopt) {
  compare::Change c;
  c.kind = kind;
  c.older.text = "a";
  c.newer.text = "b";
  c.newer.page = page;
  c.newer.rects = std::move(rects);
  c.newer.at = at;
  return c;
}

TEST(CompareFilesDialog, TheOlderChoiceStaysValidAndEnablesCompare) {
  testing::AppFrames<testing::RecordingApp> t;
  testing::open_tab(t.app, "new.pdf");
  t.app.dialog = Dialog{Dialog::Kind::CompareFiles};
  t.frames();
  const ui::AccessNode* old_file = t.node("Old file:");
  ASSERT_NE(old_file, nullptr);
  // With a single tab there is no other document to choose, so the field shows a hint, the button
  // is disabled and `old` stays unset.
  EXPECT_EQ(old_file->value, "Open the older version first");
  EXPECT_FALSE(t.enabled("Compare"));
  EXPECT_FALSE(room(t.app).old);

  // Tabs a, b, then the active c: the first other is chosen, then b by hand.
  t.app.tabs.clear();
  // The ids are kept, not the tab indexes, because an index shifts when an earlier tab is closed.
  const engine::DocId a = t.app.tabs[testing::open_tab(t.app, "a.pdf")].doc_id;
  const engine::DocId b = t.app.tabs[testing::open_tab(t.app, "b.pdf")].doc_id;
  testing::open_tab(t.app, "c.pdf");
  t.frames();
  EXPECT_EQ(room(t.app).old, a);
  EXPECT_EQ(t.node("Old file:")->value, "a.pdf");
  EXPECT_TRUE(t.shows("c.pdf"));
  t.act("Old file:", ui::AccessAction::Click);
  t.act("b.pdf", ui::AccessAction::Click);
  EXPECT_EQ(room(t.app).old, b);

  // The chosen one closed: from the next frame the first other.
  t.app.tabs.erase(t.app.tabs.begin() + 1);
  // Erasing b at index 1 moves c from index 2 to 1, so the active index follows it. Otherwise it
  // would point past the two tabs left.
  t.app.active = 1;
  t.frames();
  EXPECT_EQ(room(t.app).old, a);

  // Compare runs and leaves the dialog open; two blank files have no text
  // whose sameness could be claimed.
  ASSERT_TRUE(t.enabled("Compare"));
  t.act("Compare", ui::AccessAction::Click, std::nullopt, 2);
  EXPECT_EQ(t.app.status.value_or(""), "Neither file has text to compare");
  EXPECT_TRUE(t.app.dialog);
  EXPECT_EQ(t.app.right_panel, RightPanel::Compare);
}

TEST(CompareRun, TheEnginesComparisonByOutcome) {
  // `rows` holds the labels of the expected changes. `alone` is the message shown in place of
  // rows; when it is empty, that check is skipped.
  struct Case {
    std::vector<std::string> old_lines, new_lines;
    std::string status;
    std::vector<std::string> rows;
    std::string alone;
  };
  const std::vector<Case> cases = {
      {{std::string(kOld)},
       {std::string(kNew)},
       "2 differences found",
       {"\"brown\" \u2192 \"red\"", "+ \"jumps\""},
       ""},
      {{"Same words here"}, {"Same words here"}, "The text is the same", {}, "No differences in the text."},
      {{"One"}, {"One more"}, "1 difference found", {"+ \"more\""}, ""},
      {{""}, {""}, "Neither file has text to compare", {}, "Neither file has text to compare"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    testing::InspectorHarness t;
    t.open(testing::text_pdf(c.old_lines), RightPanel::Comments);
    // The id is read before the second file is opened, because `view()` then moves on to the new
    // tab. The run compares the tab in view, as the newer version, with the document in `old`.
    const engine::DocId older = t.view().doc_id;
    t.open(testing::text_pdf(c.new_lines), RightPanel::Comments);
    room(t.app).old = older;
    compare_ui::run_compare(t.app.room());
    EXPECT_EQ(t.app.status.value_or(""), c.status);
    EXPECT_EQ(t.app.right_panel, RightPanel::Compare);
    t.frame();
    for (const std::string& row : c.rows) EXPECT_EQ(labelled(t.h, row), 1u) << row;
    if (!c.alone.empty()) {
      EXPECT_NE(t.node(c.alone, ui::Role::Label), nullptr);
      EXPECT_EQ(t.node("Mark as comments"), nullptr) << "the text stands alone";
    }
    // The real engine's visual pass may add regions of its own, so marks in the visual colour are
    // left out of the count. What remains is one mark per row, since each of these changes covers
    // a single place on the line.
    const std::size_t text_marks = std::ranges::count_if(
        t.view().compare_marks, [](const CompareMark& m) { return m.color != compare_ui::kVisualColor; });
    EXPECT_EQ(text_marks, c.rows.size());
  }
}

TEST(CompareMarks, RegionsThatOverlapATextMarkOfTheirPageAreLeftOut) {
  // The replacement has one rectangle and the insertion two, so the text gives three marks, at
  // indexes 0 to 2 in the order of the changes. A region that is kept comes after them as the
  // fourth.
  compare::Comparison c;
  c.changes = {change(compare::Kind::Replaced, 0, {{10, 10, 20, 20}}),
               change(compare::Kind::Inserted, 1, {{0, 0, 5, 5}, {0, 10, 5, 15}})};
  struct Case {
    std::string label;
    engine::VisualDifference region;
    bool added;
  };
  // The bounds are inclusive: a region from 20,20 to 30,30 shares only a corner with the mark
  // ending at 20,20 and is still left out, while one starting at 21,21 is kept. The last case lies
  // inside the mark's coordinates but on page 2, which has no text mark.
  for (const Case& r :
       {Case{"inside", {0, {12, 12, 14, 14}}, false}, Case{"edges touching", {0, {20, 20, 30, 30}}, false},
        Case{"apart", {0, {21, 21, 30, 30}}, true}, Case{"another page", {2, {12, 12, 14, 14}}, true}}) {
    const std::vector<CompareMark> marks = compare_ui::marks_of(c, {r.region});
    ASSERT_GE(marks.size(), 3u);
    EXPECT_EQ(marks[0].color, compare_ui::kReplacedColor);
    EXPECT_EQ(marks[2].page, 1u);
    EXPECT_EQ(marks[2].color, compare_ui::kInsertedColor);
    EXPECT_EQ(marks.size(), r.added ? 4u : 3u) << r.label;
  }
  // Without text marks every region is tinted.
  const std::vector<CompareMark> only = compare_ui::marks_of({}, {{0, {0, 0, 1, 1}}, {0, {0, 0, 1, 1}}});
  // The two regions are identical and both stay: regions are checked against text marks, not
  // against each other.
  ASSERT_EQ(only.size(), 2u);
  EXPECT_EQ(only[1].color, compare_ui::kVisualColor);
}

// The Compare page over a fake engine's comparison of the two open tabs.
struct Compared {
  testing::InspectorHarness t;
  engine::DocId older{};
  engine::DocId newer{};
  // What the fake `mark` answers: the number of comments added, or a failure when empty. It is
  // read at each call, so a test may change it between clicks.
  std::optional<std::size_t> marked = 1;

  // Opens the older document first and the newer second, leaving the newer at tab index 1 and in
  // view. The fakes have to be in place before `run_compare`, and the frame after it draws the
  // result for tests that look up widgets at once.
  explicit Compared(compare::Comparison comparison) {
    t.open(engine::testing::make_pdf(3), RightPanel::Comments);
    older = t.view().doc_id;
    t.open(engine::testing::make_pdf(3), RightPanel::Comments);
    newer = t.view().doc_id;
    CompareRoom& r = room(t.app);
    r.old = older;
    r.engine.text = [comparison](const engine::Session&, engine::DocId, engine::DocId) { return comparison; };
    r.engine.visual = [](const engine::Session&, engine::DocId,
                         engine::DocId) -> engine::EditResult<std::vector<engine::VisualDifference>> {
      // The visual pass fails unless a test replaces it. The run still succeeds with the text
      // changes alone.
      return std::unexpected(engine::EditError::no_such_document());
    };
    // Captures `this` to see later changes of `marked`, so a `Compared` must stay where it was
    // built as long as its harness is in use.
    r.engine.mark = [this](engine::Session&, engine::DocId, engine::DocId) -> engine::EditResult<std::size_t> {
      if (!marked) return std::unexpected(engine::EditError::no_such_document());
      return *marked;
    };
    r.engine.report = [](const engine::Session&, engine::DocId,
                         engine::DocId) -> engine::EditResult<cos::SharedBuffer> {
      return engine::testing::make_pdf(1);
    };
    compare_ui::run_compare(t.app.room());
    t.frame();
  }
};

TEST(ComparePage, ManyChangesTheLegendAndTheFirst2000Rows) {
  compare::Comparison many;
  many.changes.assign(2500, change(compare::Kind::Replaced, 2, {{1, 2, 3, 4}}));
  // One deletion without rectangles among 2500 changes leaves 2499 replacements with one rectangle
  // each, hence 2499 marks further down.
  many.changes[1] = change(compare::Kind::Deleted, 1, {});
  Compared c(many);
  EXPECT_EQ(c.t.app.status.value_or(""), "2500 differences found");
  EXPECT_EQ(panels::page_count_of(c.t.app.panel_context(), RightPanel::Compare, c.t.doc()), 2500u);
  // The legend counts the whole comparison, not only the rows that are listed.
  for (const std::string_view entry : {"2499 Replaced", "0 Inserted", "1 Deleted", "0 Visual"}) {
    EXPECT_EQ(labelled(c.t.h, entry), 1u) << entry;
  }
  // The deletion at index 1 falls within the 2000 rows listed, which leaves 1999 for replacements.
  // Had it stood after the limit, this count would be 2000 and the next one 0.
  EXPECT_EQ(labelled(c.t.h, "\"a\" \u2192 \"b\""), 1999u);
  EXPECT_EQ(labelled(c.t.h, "\u2212 \"a\""), 1u);
  // Pages are counted from 0 in a change and from 1 in the row, so page 2 reads as "page 3".
  EXPECT_EQ(labelled(c.t.h, "Replaced · page 3"), 1999u);
  EXPECT_EQ(c.t.view().compare_marks.size(), 2499u) << "a failed visual pass adds no region";

  c.t.click("\"a\" \u2192 \"b\"", ui::Role::ListItem);
  // The label is shared by 1999 rows; index 0 shows that the first of them took the click.
  EXPECT_EQ(room(c.t.app).state->selected, 0u);
  EXPECT_EQ(c.t.view().page, 2u);
  ASSERT_TRUE(c.t.view().flash);
  EXPECT_EQ(c.t.view().flash->rect, (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_EQ(c.t.view().flash->start, 0.0);

  // Another tab hides the result; back on the newer one it shows again.
  c.t.app.active = 0;
  c.t.frame();
  EXPECT_NE(c.t.node("Compare this file with an older version: Compare files… in All tools.", ui::Role::Label),
            nullptr);
  // No value, rather than 0, means that the document in view has no comparison to count. A
  // comparison without differences gives 0.
  EXPECT_EQ(panels::page_count_of(c.t.app.panel_context(), RightPanel::Compare, c.t.doc()), std::nullopt);
  c.t.app.active = 1;
  c.t.frame();
  EXPECT_EQ(labelled(c.t.h, "1 Deleted"), 1u);
}

// Text the same but regions that look different: the page says so, shows
// the Visual row and counts the tinted regions.
TEST(ComparePage, VisualRegionsWithoutTextChangesAreShownAndCounted) {
  compare::Comparison same;
  // The word counts tell a file with unchanged text from one without text. An empty list of
  // changes alone would fit both "The text is the same" and "Neither file has text to compare".
  same.old_words = 3;
  same.new_words = 3;
  Compared c(same);
  EXPECT_EQ(panels::page_count_of(c.t.app.panel_context(), RightPanel::Compare, c.t.doc()), 0u);
  EXPECT_EQ(labelled(c.t.h, "0 Visual"), 0u) << "no regions, no row";
  // Replaces the failing fake, then runs again over the same two tabs; the second result takes the
  // place of the first.
  room(c.t.app).engine.visual = [](const engine::Session&, engine::DocId,
                                   engine::DocId) -> engine::EditResult<std::vector<engine::VisualDifference>> {
    return std::vector<engine::VisualDifference>{{0, {0, 0, 10, 10}}, {2, {5, 5, 9, 9}}};
  };
  compare_ui::run_compare(c.t.app.room());
  c.t.frame();
  // The status speaks of the text only, even with two regions found. The regions show in the
  // legend, in the marks and in the panel's count, which is 0 changes plus 2 regions.
  EXPECT_EQ(c.t.app.status.value_or(""), "The text is the same");
  EXPECT_NE(c.t.node("No differences in the text.", ui::Role::Label), nullptr);
  EXPECT_EQ(labelled(c.t.h, "2 Visual"), 1u);
  EXPECT_EQ(c.t.view().compare_marks.size(), 2u);
  EXPECT_EQ(panels::page_count_of(c.t.app.panel_context(), RightPanel::Compare, c.t.doc()), 2u);
}

TEST(ComparePage, SelectingFallsBackToTheAnchorThenAnEmptyRectangle) {
  compare::Comparison c3;
  // The first change has an anchor but no rectangles, the second has neither, so each selection
  // reaches one step further down the fallback.
  c3.changes = {change(compare::Kind::Inserted, 1, {}, compare::Rect{5, 6, 7, 8}),
                change(compare::Kind::Deleted, 2, {})};
  Compared c(c3);
  compare_ui::act(c.t.app.room(), {CompareAction::Kind::Select, 0});
  EXPECT_EQ(c.t.view().page, 1u);
  EXPECT_EQ(c.t.view().flash->rect, (std::array<float, 4>{5, 6, 7, 8}));
  compare_ui::act(c.t.app.room(), {CompareAction::Kind::Select, 1});
  EXPECT_EQ(c.t.view().page, 2u);
  // The page is still turned to the change; only the rectangle is all zeros.
  EXPECT_EQ(c.t.view().flash->rect, (std::array<float, 4>{}));
  // Beyond the list: the selection only.
  c.t.view().flash.reset();
  // The flash left by the previous selection was cleared just before, so one found afterwards
  // could only come from this call. Index 9 lies beyond the two changes.
  compare_ui::act(c.t.app.room(), {CompareAction::Kind::Select, 9});
  EXPECT_EQ(room(c.t.app).state->selected, 9u);
  EXPECT_FALSE(c.t.view().flash);
}

TEST(ComparePage, MarkReportClearAndAFailingCompare) {
  compare::Comparison one;
  one.changes = {change(compare::Kind::Replaced, 0, {{1, 1, 2, 2}})};
  Compared c(one);
  // Only 1 takes the singular; 0 is worded as a plural.
  for (const auto& [added, status] :
       {std::pair{1, "Added 1 comment"}, std::pair{0, "Added 0 comments"}, std::pair{3, "Added 3 comments"}}) {
    c.marked = added;
    c.t.click("Mark as comments");
    EXPECT_EQ(c.t.app.status.value_or(""), status);
  }
  c.marked.reset();
  c.t.click("Mark as comments");
  EXPECT_EQ(c.t.app.status.value_or(""), engine::EditError::no_such_document().display());
  EXPECT_TRUE(room(c.t.app).state) << "the comparison stays";

  c.t.click("Report…");
  // The report opens as a third tab and becomes the one in view, so the test returns to index 1
  // before it goes on with the comparison.
  ASSERT_EQ(c.t.app.tabs.size(), 3u);
  EXPECT_EQ(c.t.app.session.get(c.t.view().doc_id)->name, "Compare Report.pdf");
  c.t.app.active = 1;

  // A failing comparison leaves the state, the marks and the page.
  const std::vector<CompareMark> marks = c.t.view().compare_marks;
  room(c.t.app).engine.text = [](const engine::Session&, engine::DocId,
                                 engine::DocId) -> engine::EditResult<compare::Comparison> {
    return std::unexpected(engine::EditError::no_such_document());
  };
  // Cleared so that the message checked next can only come from this run.
  c.t.app.status.reset();
  compare_ui::run_compare(c.t.app.room());
  EXPECT_EQ(c.t.app.status.value_or(""), engine::EditError::no_such_document().display());
  EXPECT_EQ(room(c.t.app).state->comparison.changes.size(), 1u);
  EXPECT_EQ(c.t.view().compare_marks.size(), marks.size());

  c.t.app.right_panel = RightPanel::Compare;
  c.t.frame();
  c.t.click("Clear");
  EXPECT_FALSE(room(c.t.app).state);
  EXPECT_TRUE(c.t.view().compare_marks.empty());
  // Clearing drops the comparison and the tints and also closes the panel, which would have
  // nothing left to show.
  EXPECT_FALSE(c.t.app.right_panel);
}

TEST(CompareMarkers, TintsAndTheFadingFlash) {
  // The tint has alpha 71 and its channels are multiplied by it: 240 × 71 / 255 = 66.8, rounded to
  // 67; 140 gives 39 and 26 gives 7.
  EXPECT_EQ(compare_ui::tint_of({240, 140, 26, 255}), (compare_ui::Color{67, 39, 7, 71}));
  EXPECT_EQ(compare_ui::tint_of({0, 0, 0, 0}), (compare_ui::Color{}));
  // The fade is linear over 1.6 seconds and rounds down: at 0.8 half is left, 127.5, so 127. Just
  // before the end the alpha is 0 but still a value; from 1.6 on there is none, which tells the
  // caller that the flash is over.
  for (const auto& [elapsed, alpha] : std::vector<std::pair<double, std::optional<std::uint8_t>>>{
           {0, 255}, {0.8, 127}, {1.5999, 0}, {1.6, std::nullopt}, {3, std::nullopt}}) {
    EXPECT_EQ(compare_ui::flash_alpha(elapsed), alpha) << elapsed;
  }

  // On the canvas: the tint on its page, the outline fading until it goes.
  // Time moves only when the test says.
  ui::Harness h{{800, 700}, 1, 0};
  testing::RecordingApp app;
  testing::start_quickly(h, app);
  testing::open_tab(app, "long.pdf", engine::testing::make_pdf(30));
  // A reference into the tab list, good only as long as no tab is opened or closed.
  DocView& view = app.tabs[0];
  view.compare_marks = {{{10, 10, 100, 50}, 0, compare_ui::kVisualColor}};
  view.flash = Flash{{10, 10, 100, 50}, 0, 0};
  const auto draw = [&] {
    h.frame([&](ui::Ui& ui) { canvas::document_area(app.canvas_area(), 0, ui); });
    app.requests.drain();
  };
  const auto outline_alpha = [&]() -> std::optional<std::uint8_t> {
    for (const Shape& s : h.shapes()) {
      // The outline is recognised by its colour with the alpha left out. This works while it fades
      // because its channels, unlike those of a tint, are not scaled by the alpha.
      if (s.kind == Shape::Kind::RectStroke && s.color.r == 27 && s.color.g == 99 && s.color.b == 224) return s.color.a;
    }
    return std::nullopt;
  };
  // Five seconds pass before the first draw, longer than the whole fade, and the outline still
  // appears at 255: the fade counts from the first time the flash is drawn, not from when it was
  // set.
  h.advance_time(5);
  draw();
  EXPECT_TRUE(std::ranges::any_of(h.shapes(), [](const Shape& s) {
    return s.kind == Shape::Kind::FilledRect && s.color.a == 71 && s.color.r > s.color.g && s.color.g > s.color.b;
  }));
  EXPECT_EQ(outline_alpha(), 255);
  h.advance_time(0.8);
  draw();
  EXPECT_EQ(outline_alpha(), 127);
  // Now 0.8 + 0.9 = 1.7 seconds after the first draw, past the 1.6 of the fade. The draw leaves
  // out the outline and also removes the flash from the view.
  h.advance_time(0.9);
  draw();
  EXPECT_EQ(outline_alpha(), std::nullopt);
  EXPECT_FALSE(view.flash);

  // A flash on a page out of view waits for it.
  view.flash = Flash{{10, 10, 100, 50}, 29, 0};
  draw();
  h.advance_time(3);
  draw();
  ASSERT_TRUE(view.flash);
  EXPECT_EQ(view.flash->start, 0.0);
  view.go_to_page(29);
  // Several frames give the view room to reach the page. The clock stands still meanwhile, so the
  // alpha is still 255 whichever of these frames started the fade.
  for (int i = 0; i < 4; ++i) draw();
  ASSERT_TRUE(view.flash);
  EXPECT_GT(view.flash->start, 0.0);
  EXPECT_EQ(outline_alpha(), 255);
}

}  // namespace
}  // namespace tavrel::desktop
