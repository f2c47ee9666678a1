// The combine page's card grid on the headless harness: the zoom and the
// card it keeps in place, the columns, the rows drawn, the page cards of
// expanded files and their bands, dragging files and pages; and the page
// preview with its keys and picture.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "combine/cards/grid.h"
#include "combine/cards/preview.h"
#include "combine/cards/thumbs.h"
#include "combine/list/list.h"
#include "combine/page/look.h"
#include "combine/page/page.h"
#include "combine_entries.h"
#include "recording_app.h"
#include "ui/drag_drop.h"
#include "ui/harness.h"
#include "ui/theme.h"

namespace tavrel::desktop {
namespace {

using namespace combine_grid;
using testing::entry;
using testing::RecordingApp;
namespace act = combine_ui::act;

// Drives the combine page's card grid and its page preview frame by frame on a headless harness,
// and calls their layout and drag helpers directly where no drawing is needed. A test puts state
// in the tab, runs a frame, then reads the cards back from the accessibility tree, the painted
// shapes or the tab itself. Input queued on the harness takes effect in the next frame. A grid
// frame hands back the action it produced without applying it, so the list stays as it was until a
// test applies the action itself.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The grid alone in the top 500 points of an 800 × 600 window.
struct Grid {
  // The app's combine tab and look hold the state that lasts between frames. The action is
  // assigned anew in each frame, so it has to be read before the next one runs.
  RecordingApp app;
  ui::Harness h{{800, 600}};
  std::optional<combine_ui::CombineAction> action;
  ui::FrameOutput out;

  // The page is shown first, then the list is filled. Entry i gets id i, and next_id is set to the
  // count so that it doesn't collide with an id already given.
  explicit Grid(std::size_t files = 0) {
    combine_ui::show_page(app.room());
    for (std::size_t i = 0; i < files; ++i) tab().files.push_back(entry(i, "f" + std::to_string(i) + ".pdf", 1));
    tab().next_id = files;
  }
  CombineTab& tab() { return *app.combine; }
  float& zoom() { return app.combine_look->zoom; }
  void frame() {
    out = h.frame([&](ui::Ui& ui) {
      combine_ui::Frame f = combine_ui::begin_frame(app.room(), false);
      // The area ends at 500 while the window goes on to 600. The strip below lets a test release
      // a drag inside the window but outside the grid.
      ui.child(ui::Id::from("area"), ui::Rect{{0, 0}, {800, 500}},
               [&](ui::Ui& area) { grid(app.room(), area, ui::Tokens::get(ui.ctx()), f); });
      action = f.action;
    });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  std::optional<ui::Rect> card(const std::string& label) const { return h.rect_of(label); }
  // The labels of the cards drawn, in order.
  std::vector<std::string> drawn() const {
    // Cards are found by their ListItem role, so a hover button or another labelled node with a
    // different role isn't counted as a card. Cards scrolled out and not drawn have no node, which
    // makes the size of this list the number of cards drawn.
    std::vector<std::string> labels;
    for (const ui::AccessNode& n : h.access_tree().nodes) {
      if (n.role == ui::Role::ListItem && n.label) labels.push_back(*n.label);
    }
    return labels;
  }
  // A card drag under a held button, as a card starts one.
  void drag(CardKind kind, std::uint64_t file, std::size_t position = 0) {
    // The drag carries the edit count of the moment it starts, and a later edit makes that stamp
    // stale. The same number is given twice; it fits because the entries dragged in these tests
    // have one number as id, origin and place in the list.
    ui::drag_drop::set(h.ctx(), GridDrag{kind, file, position, file, tab().edits});
    h.press();
  }
};

TEST(CombineGrid, TheZoomIsHeldToItsRangeAndSmallGesturesAreIgnored) {
  EXPECT_EQ(zoom_of(kNaN), 1.0f);
  EXPECT_EQ(zoom_of(std::numeric_limits<float>::infinity()), 1.0f);
  struct Case {
    std::string what;
    float stored;
    std::optional<float> request;
    float gesture;
    bool dragging;
    float zoom;
  };
  // A gesture of 1 stands for none. Where a request of 1.5 meets a gesture of 1.25 the result is
  // 1.25: neither 1.5 nor their product 1.875. The ignored gesture of 1.0005 would be off by
  // 0.0005, well beyond the 0.00001 allowed below.
  const Case cases[] = {
      {"request above", 1, 5.0f, 1, false, 2.0f},
      {"request below", 1, 0.1f, 1, false, 0.6f},
      {"request no number", 1.5f, kNaN, 1, false, 1.5f},
      {"gesture within 0.001", 1, {}, 1.0005f, false, 1.0f},
      {"gesture wins over a request", 1, 1.5f, 1.25f, false, 1.25f},
      {"stored no number grows from 1", kNaN, {}, 1.5f, false, 1.5f},
      {"while dragging", 1, 1.5f, 1, true, 1.0f},
  };
  for (const Case& c : cases) {
    Grid g(30);
    g.zoom() = c.stored;
    g.frame();
    // A stored zoom that is no number lays out as 1.
    EXPECT_EQ(g.tab().grid_columns, columns_for(800, zoom_of(c.stored))) << c.what;
    // The pointer is put over the grid and a frame is run before the gesture is sent, so the
    // gesture arrives with the pointer already there.
    g.h.move_pointer({300, 300});
    g.frame();
    g.tab().zoom_request = c.request;
    if (c.gesture != 1) g.h.push(ui::event::Zoom{c.gesture});
    if (c.dragging) g.drag(CardKind::File, 0);
    g.frame();
    EXPECT_NEAR(g.zoom(), c.zoom, 1e-5f) << c.what;
    // The request is used up even when it had no effect, as with a request that is no number or
    // one made during a drag. Otherwise it would take hold in some later frame.
    EXPECT_FALSE(g.tab().zoom_request) << c.what;
  }
}

TEST(CombineGrid, ABurstOfZoomStepsKeepsItsCardInPlace) {
  Grid g(80);
  g.frame();
  g.tab().grid_offset = 600;
  g.frames(2);
  // A point of a drawn card in another row than `not_row` (none: any), in
  // view.
  const auto spot = [&](std::optional<float> not_row) -> std::optional<std::pair<std::string, ui::Vec2>> {
    // Cards in one row share their top, so a difference under 50 means the same row. Clamping the
    // centre to 30..470 gives a card that is partly scrolled out a point still in view, and the
    // contains test drops a card that has no such point.
    for (const std::string& name : g.drawn()) {
      const auto r = g.card(name);
      if (!r || (not_row && std::abs(r->min.y - *not_row) < 50)) continue;
      const ui::Vec2 at{r->center().x, std::clamp(r->center().y, 30.0f, 470.0f)};
      if (r->contains(at) && at.x > 100) return std::pair{name, at};
    }
    return std::nullopt;
  };
  const auto first = spot(std::nullopt);
  ASSERT_TRUE(first);
  const std::string held = first->first;
  const float y0 = g.card(held)->min.y;
  const auto step = [&](float to) {
    g.tab().zoom_request = to;
    g.frames(2);
  };
  g.h.move_pointer(first->second);
  g.frame();
  step(1.3f);
  ASSERT_TRUE(g.card(held));
  EXPECT_NEAR(g.card(held)->min.y, y0, 1) << "under the pointer";
  // The anchor names its file by place in the list, not by id, so it is looked up straight in the
  // files.
  ASSERT_TRUE(g.tab().zoom_anchor);
  EXPECT_EQ(g.tab().files[g.tab().zoom_anchor->file].name, held);

  // 0.3 s later the same card, though the pointer is on another row.
  const auto other = spot(g.card(held)->min.y);
  // The pointer now rests on a different row, so an anchor chosen afresh would be another card and
  // the held one would move. After a pause of 0.3 s the steps still count as one burst; after 0.6
  // s the next step picks its card anew.
  ASSERT_TRUE(other);
  g.h.move_pointer(other->second);
  g.h.advance_time(0.3);
  step(1.6f);
  ASSERT_TRUE(g.card(held));
  EXPECT_NEAR(g.card(held)->min.y, y0, 1) << "the same card";

  // 0.6 s later the card under the pointer, which stays under it.
  g.h.advance_time(0.6);
  g.frame();
  // The step to 1.6 moved the cards, so the one now under the pointer has to be looked up again;
  // the name found by the earlier search no longer tells. It must differ from the held card, or
  // the last step couldn't show that the anchor has changed.
  std::string under;
  for (const std::string& name : g.drawn()) {
    if (const auto r = g.card(name); r && r->contains(other->second)) under = name;
  }
  ASSERT_FALSE(under.empty());
  ASSERT_NE(under, held);
  const float u0 = g.card(under)->min.y;
  step(1.0f);
  ASSERT_TRUE(g.card(under));
  EXPECT_NEAR(g.card(under)->min.y, u0, 1);
  EXPECT_EQ(g.tab().files[g.tab().zoom_anchor->file].name, under);
}

TEST(CombineGrid, ColumnsAreCentredAndOneAtLeast) {
  struct Case {
    float width;
    std::size_t columns;
    float left;
  };
  const float cell = cell_size(1).x;  // 184
  // The space left over is split evenly: 608 wide holds 3 cells of 184, which is 552, and half of
  // the remaining 56 is 28. At a width of 50 the one column is wider than the grid, and the left
  // margin stays 0 instead of going to -67.
  const Case cases[] = {
      {cell + 15, 1, 7.5f},
      {50, 1, 0},
      {cell + 16, 1, 8},
      {3 * cell + 16 + 40, 3, 28},
  };
  for (const Case& c : cases) {
    const GridGeometry g(1, 100, 12, c.width);
    EXPECT_EQ(g.columns, c.columns) << c.width;
    EXPECT_FLOAT_EQ(g.cell_rect(0).min.x, 100 + c.left) << c.width;
    // The cell whose index equals the column count is the first of the second row, so its top is
    // one cell height below the grid's: 12 + 262 = 274.
    EXPECT_FLOAT_EQ(g.cell_rect(c.columns).min.y, 12 + cell_size(1).y) << c.width;
  }
}

TEST(CombineGrid, OnlyTheRowsInViewAreDrawn) {
  // Rows in view and one on each side: a view of 500 over rows of 262.
  EXPECT_EQ(rows_shown(0, 500, 262, 100), (std::pair<std::size_t, std::size_t>{0, 3}));
  // The pair is a half-open range. The view from 1000 to 1500 touches rows 3 (786 to 1048) to 5
  // (1310 to 1572); one more on each side gives 2 to 6, so the end is 7. At the top there is no
  // row before the first, hence 0 to 3 above.
  EXPECT_EQ(rows_shown(1000, 1500, 262, 100), (std::pair<std::size_t, std::size_t>{2, 7}));
  // A view past the last row, or a row height that is no number, gives an empty range at the end,
  // so nothing is drawn.
  EXPECT_EQ(rows_shown(1e9f, 1e9f + 500, 262, 100), (std::pair<std::size_t, std::size_t>{100, 100}));
  EXPECT_EQ(rows_shown(0, 500, kNaN, 100), (std::pair<std::size_t, std::size_t>{100, 100}));

  Grid g(2000);
  g.frame();
  const std::size_t columns = g.tab().grid_columns;
  ASSERT_EQ(columns, 4u);
  EXPECT_EQ(g.drawn().size(), 3 * columns);
  EXPECT_EQ(g.tab().card_files.size(), 2000u);
  // Far beyond the content: 2000 files in 4 columns make 500 rows, about 131000 points. The offset
  // has to be held to the end, or no card would be drawn and the last name couldn't be f1999.pdf.
  g.tab().grid_offset = 1e7f;
  g.frames(2);
  const std::vector<std::string> last = g.drawn();
  ASSERT_FALSE(last.empty());
  EXPECT_LE(last.size(), 4 * columns);
  EXPECT_EQ(last.back(), "f1999.pdf");
}

TEST(CombineGrid, ExpandedFilesShowTheirPagesAndOutputPositionsCountFiles) {
  struct Case {
    std::size_t pages;
    std::string range;
    std::size_t cards;
    CardKind kind;
  };
  // Being in the expanded set isn't enough. More than 2000 pages, or a range that fails, falls
  // back to a single file card, while a range taking one page still gives a page card.
  const Case cases[] = {
      {2000, "", 2000, CardKind::Page},
      {2001, "", 1, CardKind::File},
      {5, "2", 1, CardKind::Page},
      {5, "9", 1, CardKind::File},
  };
  for (const Case& c : cases) {
    CombineTab tab;
    tab.files = {entry(7, "a.pdf", c.pages)};
    tab.files[0].range = c.range;
    tab.expanded = {7};
    // The outcomes run parallel to the files: one for each, in list order.
    const std::vector<combine_ui::RangeOutcome> ranges = {tab.files[0].checked_range()};
    const GridItems items = grid_items(tab, ranges);
    ASSERT_EQ(items.cards.size(), c.cards) << c.pages << " " << c.range;
    EXPECT_EQ(items.cards.back().kind, c.kind) << c.pages << " " << c.range;
  }

  // A file card counts its pages, one when it gives none that can be
  // counted (locked, a problem, a bad range).
  CombineTab tab;
  tab.files = {entry(0, "a", 3),      entry(1, "locked", 5), entry(2, "bad", 4),
               entry(3, "broken", 2), entry(4, "open", 2),   entry(5, "last", 2)};
  tab.files[1].lock = combine_ui::LockState::Locked;
  tab.files[2].range = "99";
  tab.files[3].problem = "Damaged";
  tab.expanded = {4};
  std::vector<combine_ui::RangeOutcome> ranges;
  for (CombineFile& f : tab.files) ranges.push_back(f.checked_range());
  const GridItems items = grid_items(tab, ranges);
  // Pages standing before each card: a gives 3, then locked, bad and broken count 1 each (3, 4,
  // 5), the two page cards of open start at 6 and 7, and last starts at 8. Its 2 pages bring the
  // total to 10.
  EXPECT_EQ(items.before, (std::vector<std::size_t>{0, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(items.total, 10u);
  // The index of each file's first card. The file open has two cards, 4 and 5, so last begins at
  // 6.
  EXPECT_EQ(items.first, (std::vector<std::size_t>{0, 1, 2, 3, 4, 6}));
  // A gap in front of a card turns into the pages before it, 7 for card 5. The gap behind the last
  // of the seven cards has no such card and gives the total.
  EXPECT_EQ(page_target(items, 5), 7u);
  EXPECT_EQ(page_target(items, 7), 10u);
}

TEST(CombineGrid, AWrappedFileHasABandInEachRow) {
  Grid g;
  g.tab().files = {entry(0, "a.pdf", 1), entry(1, "b.pdf", 6)};
  g.tab().expanded = {1};
  g.frame();
  ASSERT_EQ(g.tab().grid_columns, 4u);
  const ui::Color32 tint = ui::Tokens::get(g.h.ctx()).accent_tint;
  // A band is the accent tint with its four channels, alpha too, scaled to 0.45 and rounded.
  // Colour and corner radius together tell the bands from the other filled rectangles, so a change
  // to either in the drawing has to be made here as well.
  const auto part = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * 0.45f)); };
  const ui::Color32 band{part(tint.r), part(tint.g), part(tint.b), part(tint.a)};
  std::vector<ui::Rect> bands;
  for (const ui::PaintedShape& s : g.h.shapes()) {
    if (s.kind == ui::PaintedShape::Kind::FilledRect && s.color == band && s.radius == ui::CornerRadius::same(10)) {
      bands.push_back(s.rect);
    }
  }
  // b's pages 1-3 beside a, pages 4-6 in the next row.
  ASSERT_EQ(bands.size(), 2u);
  const ui::Vec2 cell = cell_size(1);
  EXPECT_NEAR(bands[0].width(), 3 * cell.x - 4, 0.01f);
  EXPECT_NEAR(bands[1].width(), 3 * cell.x - 4, 0.01f);
  EXPECT_NEAR(bands[1].min.y - bands[0].min.y, cell.y, 0.01f);
  EXPECT_NEAR(bands[0].height(), cell.y - 8, 0.01f);
}

TEST(CombineGrid, RevealBringsAKnownFileIntoViewAndIgnoresAnUnknownOne) {
  Grid g(60);
  g.frame();
  const float top = g.card("f0.pdf")->min.y;
  // An id not in the list must still be cleared without moving the view. Left in place, it would
  // stay pending and could scroll the grid later, once a file with that id is added.
  g.tab().reveal = 999;
  g.frames(2);
  EXPECT_FALSE(g.tab().reveal);
  EXPECT_FLOAT_EQ(g.card("f0.pdf")->min.y, top);
  // At 4 columns file 50 stands in row 12, far below the first view, so the grid has to scroll and
  // the first row is no longer drawn.
  g.tab().reveal = 50;
  g.frames(2);
  ASSERT_TRUE(g.card("f50.pdf"));
  EXPECT_LE(g.card("f50.pdf")->max.y, 500);
  EXPECT_GE(g.card("f50.pdf")->min.y, 0);
  EXPECT_FALSE(g.card("f0.pdf"));
  // Back up: its cell's top at the grid's top.
  g.tab().reveal = 0;
  g.frames(2);
  ASSERT_TRUE(g.card("f0.pdf"));
  EXPECT_FLOAT_EQ(g.card("f0.pdf")->min.y, 4);
}

TEST(CombineGridDrag, TargetsLinesAndLabels) {
  // a expanded to six pages, then b and c: eight cards, four to a row.
  CombineTab tab;
  tab.files = {entry(0, "a", 6), entry(1, "b", 1), entry(2, "c", 1)};
  tab.expanded = {0};
  std::vector<combine_ui::RangeOutcome> ranges;
  for (CombineFile& f : tab.files) ranges.push_back(f.checked_range());
  const GridItems items = grid_items(tab, ranges);
  ASSERT_EQ(items.cards.size(), 8u);
  struct Case {
    std::size_t gap;
    std::size_t target;
  };
  // In front of a's third page (position 2 of 6): a; its fourth: b.
  for (const Case c : {Case{0, 0}, Case{2, 0}, Case{3, 1}, Case{6, 1}, Case{7, 2}, Case{8, 3}}) {
    EXPECT_EQ(file_target(items, c.gap, 3), c.target) << c.gap;
  }
  const GridGeometry g(1, 0, 12, 800);
  ASSERT_EQ(g.columns, 4u);
  // To the end: at the last card's right edge.
  const auto end = file_line(items, g, 3, {10, 10});
  ASSERT_TRUE(end);
  EXPECT_EQ(end->first, 7u);
  EXPECT_FLOAT_EQ(end->second, g.cell_rect(7).max.x - 2);
  // Nothing stands before the first file, so a line drawn for target 0 can only be at card 0.
  EXPECT_FALSE(file_line(items, g, 0, {0, 0}) && file_line(items, g, 0, {0, 0})->first != 0);
  // In front of b: a's last card (5) and b's (6) stand side by side; on a
  // tie the line stays at a's.
  const ui::Rect five = g.cell_rect(5);
  const ui::Vec2 between{five.max.x, five.center().y};
  EXPECT_EQ(file_line(items, g, 1, between)->first, 5u);
  EXPECT_FLOAT_EQ(file_line(items, g, 1, between)->second, five.max.x - 2);
  EXPECT_EQ(file_line(items, g, 1, between + ui::Vec2{0.5f, 0})->first, 6u);

  EXPECT_EQ(drag_label(CardKind::Page, 1), "1 page");
  EXPECT_EQ(drag_label(CardKind::Page, 3), "3 pages");
  EXPECT_EQ(drag_label(CardKind::File, 1), "1 file");
  EXPECT_EQ(drag_label(CardKind::File, 2), "2 files");

  // The scrolling zone is 40 points deep inside each edge: 139 lies within 100 + 40 and scrolls up
  // by 12, 140 is just outside it, and 461 is past 500 - 40 and scrolls down.
  EXPECT_EQ(edge_scroll(100, 500, 139), -12);
  EXPECT_EQ(edge_scroll(100, 500, 140), 0);
  EXPECT_EQ(edge_scroll(100, 500, 461), 12);
}

TEST(CombineGridDrag, TheLabelCountsWhatGoes) {
  struct Case {
    CardKind kind;
    bool counted;
    std::string label;
  };
  for (const Case& c : {Case{CardKind::Page, false, "1 page"}, Case{CardKind::Page, true, "3 pages"},
                        Case{CardKind::File, false, "1 file"}, Case{CardKind::File, true, "2 files"}}) {
    Grid g;
    g.tab().files = {entry(0, "a.pdf", 4), entry(1, "b.pdf", 1), entry(2, "c.pdf", 1)};
    g.tab().expanded = {0};
    if (c.counted) {
      // Picked pages and selected files are both filled, with different counts, so a label that
      // read the wrong set would show. The dragged page {0, 0} is among the three picked here; in
      // the other branch it isn't, and goes alone although two pages are picked.
      g.tab().picked = {{0, 0}, {0, 1}, {0, 3}};
      g.tab().selected = {1, 2};
    } else {
      g.tab().picked = {{0, 1}, {0, 2}};
      g.tab().selected = {2};
    }
    g.frame();
    g.h.move_pointer({300, 200});
    g.drag(c.kind, c.kind == CardKind::Page ? 0 : 1, 0);
    g.frame();
    EXPECT_NE(g.h.node(c.label), nullptr) << c.label;
  }
}

TEST(CombineGridDrag, NearTheTopEdgeTheViewScrollsUp) {
  Grid g(60);
  g.frame();
  g.tab().grid_offset = 1000;
  g.frames(2);
  const std::string name = g.drawn()[4];
  const float y = g.card(name)->min.y;
  g.h.move_pointer({400, 39});
  g.drag(CardKind::File, 59);
  g.frame();
  // The pointer rests, so no input would bring the next frame. The grid has to ask for a repaint
  // itself or the scrolling would stop after one step.
  EXPECT_TRUE(g.out.repaint_after);
  g.frame();
  ASSERT_TRUE(g.card(name));
  // Two frames at 12 points each. Scrolling up moves the cards down, hence the plus.
  EXPECT_NEAR(g.card(name)->min.y, y + 24, 0.01f);
  // Away from the edge it stops.
  g.h.move_pointer({400, 250});
  g.frame();
  const float still = g.card(name)->min.y;
  g.frame();
  EXPECT_NEAR(g.card(name)->min.y, still, 0.01f);
}

TEST(CombineGridDrag, ADropOverTheGridIsTheMove) {
  Grid g;
  g.tab().files = {entry(0, "a.pdf", 1), entry(1, "b.pdf", 2), entry(2, "c.pdf", 1)};
  g.tab().files[0].lock = combine_ui::LockState::Locked;
  g.tab().files[1].range = "7";
  g.tab().expanded = {2};
  g.tab().next_id = 3;
  g.frame();
  // These places hold for all the drops below, because a frame only reports its action and the
  // list, and with it the layout, doesn't change.
  const ui::Rect a = *g.card("a.pdf");
  const ui::Rect c = *g.card("Page 1 \u00b7 c.pdf");
  // Dragged with the button held to `to`, then released there.
  const auto drop = [&](CardKind kind, std::size_t position, ui::Vec2 to, const std::function<void()>& meanwhile = {}) {
    g.drag(kind, 2, position);
    // This frame lets the grid see the drag while the button is held. The drop counts in the frame
    // after the release, and there must be no action before it.
    g.frame();
    if (meanwhile) meanwhile();
    g.h.move_pointer(to);
    g.frame();
    EXPECT_FALSE(g.action) << "not released yet";
    g.h.release();
    g.frame();
  };
  // Released below the grid: nothing.
  drop(CardKind::File, 0, {a.min.x + 10, 550});
  EXPECT_FALSE(g.action);
  // A file on a's left half: in front of a.
  drop(CardKind::File, 0, {a.min.x + 10, a.center().y});
  ASSERT_TRUE(g.action);
  // The pointer reaches into the action, which the next frame replaces, so it is read before the
  // next drop.
  const auto* files = std::get_if<act::DropFiles>(&*g.action);
  ASSERT_NE(files, nullptr);
  EXPECT_EQ(files->id, 2u);
  EXPECT_EQ(files->target, 0u);
  EXPECT_EQ(files->stamp, g.tab().edits);
  // A page behind c's card: the locked file and the failed range count 1.
  drop(CardKind::Page, 0, {c.max.x - 10, c.center().y});
  ASSERT_TRUE(g.action);
  const auto* pages = std::get_if<act::DropPages>(&*g.action);
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages->target, 3u);
  EXPECT_EQ(pages->id, 2u);
  // A drag begun before an edit moves nothing.
  drop(CardKind::File, 0, {a.min.x + 10, a.center().y}, [&] { g.tab().edits += 1; });
  ASSERT_TRUE(g.action);
  combine_ui::apply(g.app.room(), std::move(*g.action));
  EXPECT_EQ(testing::names(g.app), (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf"}));
}

// The preview over a 1000 × 800 window.
struct Shown {
  RecordingApp app;
  ui::Harness h{{1000, 800}};
  explicit Shown(std::size_t pages = 3) {
    combine_ui::show_page(app.room());
    tab().files = {entry(4, "b.pdf", pages)};
    // The preview is opened by file id, 4 here, which differs from the file's place 0. Its page is
    // filled in by the first frame.
    tab().preview = combine_ui::Preview{.file = 4};
  }
  CombineTab& tab() { return *app.combine; }
  Thumbs& thumbs() { return app.room().state<Thumbs>(); }
  // The callback runs after the preview in the same frame, so it sees just the input that the
  // preview has left.
  void frame(const std::function<void(ui::Ui&)>& after = {}) {
    h.frame([&](ui::Ui& ui) {
      preview(app.room(), ui.ctx(), ui::Tokens::get(ui.ctx()));
      if (after) after(ui);
    });
  }
  void key(ui::Key k, ui::Modifiers m = {}) {
    h.key(k, m);
    frame();
  }
  std::size_t index() const { return app.combine->preview->index; }
  bool enabled(std::string_view label) const {
    const ui::AccessNode* n = h.node(label);
    return n != nullptr && !n->disabled;
  }
};

TEST(CombinePreview, KeysAndButtonsStepWithinTheFile) {
  Shown s;
  s.frame();
  EXPECT_EQ(s.tab().preview->page, std::optional<std::size_t>{0});
  EXPECT_NE(s.h.node("Page 1 of 3"), nullptr);
  EXPECT_FALSE(s.enabled("Previous page"));
  EXPECT_TRUE(s.enabled("Next page"));
  s.key(ui::Key::ArrowLeft);
  EXPECT_EQ(s.index(), 0u);
  s.key(ui::Key::ArrowRight);
  s.key(ui::Key::PageDown);
  EXPECT_EQ(s.index(), 2u);
  s.frame();
  EXPECT_FALSE(s.enabled("Next page"));
  s.key(ui::Key::ArrowRight);
  EXPECT_EQ(s.index(), 2u);
  s.key(ui::Key::PageUp);
  EXPECT_EQ(s.index(), 1u);
  // With modifiers the arrows are not the preview's.
  s.key(ui::Key::ArrowLeft, {.shift = true});
  EXPECT_EQ(s.index(), 1u);

  // A focused text field keeps them.
  s.h.frame([&](ui::Ui& ui) {
    std::string text;
    const ui::Response field = ui.text_field(text, "", true);
    ui.ctx().request_focus(field.id);
    preview(s.app.room(), ui.ctx(), ui::Tokens::get(ui.ctx()));
  });
  s.h.key(ui::Key::ArrowRight);
  s.h.frame([&](ui::Ui& ui) {
    std::string text;
    (void)ui.text_field(text, "", true);
    preview(s.app.room(), ui.ctx(), ui::Tokens::get(ui.ctx()));
  });
  EXPECT_EQ(s.index(), 1u);

  // The zoom keys are taken, so nothing under the preview zooms.
  for (const ui::Key k : {ui::Key::Plus, ui::Key::Minus, ui::Key::Num0}) {
    s.h.key(k, {.ctrl = true, .command = true});
    // Starts at -1 so that a callback that never ran fails the check as well; 0 means the preview
    // took the key press.
    int left = -1;
    s.frame([&](ui::Ui& ui) { left = ui.ctx().input_mut().count_and_consume_key({.command = true}, k); });
    EXPECT_EQ(left, 0) << ui::key_name(k);
  }
  s.key(ui::Key::Escape);
  EXPECT_FALSE(s.tab().preview);
}

TEST(CombinePreview, ItFollowsItsFileAndClosesWhenItCantShowIt) {
  Shown s(5);
  s.tab().preview->index = 4;
  s.frame();
  EXPECT_EQ(s.tab().preview->page, std::optional<std::size_t>{4});
  // The range takes pages 1 and 2, counted from 0. The index 4 is now past the end and is held to
  // 1, which is page 2, while the label counts within the pages taken.
  s.tab().files[0].range = "2-3";
  s.frame();
  EXPECT_EQ(s.index(), 1u);
  EXPECT_EQ(s.tab().preview->page, std::optional<std::size_t>{2});
  EXPECT_NE(s.h.node("Page 2 of 2"), nullptr);

  struct Case {
    std::string what;
    std::function<void(CombineFile&, CombineTab&)> change;
  };
  const Case cases[] = {
      {"removed", [](CombineFile&, CombineTab& t) { t.files.clear(); }},
      {"locked", [](CombineFile& f, CombineTab&) { f.lock = combine_ui::LockState::Locked; }},
      {"restricted", [](CombineFile& f, CombineTab&) { f.lock = combine_ui::LockState::Restricted; }},
      {"a problem", [](CombineFile& f, CombineTab&) { f.problem = "Damaged"; }},
      {"a bad range", [](CombineFile& f, CombineTab&) { f.range = "9"; }},
  };
  for (const Case& c : cases) {
    Shown t;
    t.frame();
    c.change(t.tab().files[0], t.tab());
    t.frame();
    EXPECT_FALSE(t.tab().preview) << c.what;
    EXPECT_EQ(t.h.node("Close"), nullptr) << c.what;
  }
}

TEST(CombinePreview, ThePictureIsAskedAtItsDrawnSizeAndTheCardsStandsIn) {
  EXPECT_EQ(preview_area({1000, 800}), (ui::Vec2{860, 578}));
  EXPECT_EQ(preview_area({300, 300}), (ui::Vec2{320, 200}));

  Shown s;
  s.frame();
  ASSERT_EQ(s.thumbs().wants.size(), 1u);
  const Want& want = s.thumbs().wants[0];
  EXPECT_EQ(want.key, kPreviewKey);
  EXPECT_TRUE(want.visible);
  EXPECT_EQ(want.size.width % 16, 0u);
  EXPECT_EQ(want.size.height % 16, 0u);
  // The page fills the area's height less 8: 570 points of 792.
  EXPECT_NEAR(static_cast<float>(want.size.height), 576, 0.01f);
  // The card's picture of the page stands in while the preview is made.
  s.thumbs().wants.clear();
  const CombineFile& f = s.tab().files[0];
  ThumbEntry card;
  card.texture = s.h.ctx().load_texture("card", ui::ColorImage{8, 8, {}});
  // The picture is stored under the file's origin and page, and its source repeats the file's
  // bytes, generation and page, so that it matches the file as it stands.
  card.source = {f.bytes.get(), f.generation, 0};
  s.thumbs().entries[{f.origin, 0}] = card;
  s.frame();
  EXPECT_TRUE(std::ranges::any_of(s.h.shapes(), [&](const ui::PaintedShape& p) {
    return p.kind == ui::PaintedShape::Kind::Image && p.texture == card.texture.id();
  }));

  // A page without a usable size: the crossed eye, nothing asked.
  s.thumbs().wants.clear();
  s.tab().files[0].sizes = nullptr;
  s.frame();
  EXPECT_TRUE(s.thumbs().wants.empty());
  // The eye is known by its grey tint and its width of 36, so a change to either in the drawing
  // has to be made here too.
  EXPECT_TRUE(std::ranges::any_of(s.h.shapes(), [](const ui::PaintedShape& p) {
    return p.kind == ui::PaintedShape::Kind::Image && p.color == ui::Color32::rgb(94, 94, 102) &&
           std::abs(p.rect.width() - 36) < 0.5f;
  })) << "the crossed eye";
}

}  // namespace
}  // namespace tavrel::desktop
