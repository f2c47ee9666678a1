// Moving through a document: the page history, page and spread steps, typed
// page numbers and labels, destinations, the single layout's wheel paging,
// page selection clicks, the selected text and the find's hit stepping; and
// middle-button panning of the document area on the harness.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "canvas/area/canvas.h"
#include "canvas/view/zoom_steps.h"
#include "canvas_fakes.h"
#include "panels/workspace/regions.h"
#include "ui/harness.h"

namespace tavrel::desktop {
namespace {

using testing::pages_of;
using Dest = inspect::DestView;

// A text layer of one line per entry of `lines`, each glyph one letter of
// 10 × 12 points; line n's top is at `first_top` + 20 n.
std::shared_ptr<const render::PageText> text_layer(const std::vector<std::string>& lines, float first_top = 100) {
  // The three vectors run in step, one entry per letter. "abc de" fills five entries, and only the
  // one for d has its gap flag set.
  std::vector<render::TextGlyph> glyphs;
  std::vector<std::uint32_t> line_of;
  std::vector<bool> gaps;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const float top = first_top + 20 * static_cast<float>(l);
    for (std::size_t i = 0; i < lines[l].size(); ++i) {
      // A space uses up its column but makes no glyph, so glyph indices count letters only. In
      // "abc de" the d is glyph 3, though it stands in column 4 at x = 50 + 40 = 90.
      if (lines[l][i] == ' ') continue;
      render::TextGlyph g;
      g.text = std::string(1, lines[l][i]);
      const float x = 50 + 10 * static_cast<float>(i);
      g.rect = {x, top, x + 10, top + 12};
      glyphs.push_back(g);
      line_of.push_back(static_cast<std::uint32_t>(l));
      // The flag marks a letter that follows a space, from which the selected text gets its spaces
      // back. The test of i comes first, so that i - 1 cannot wrap below zero.
      gaps.push_back(i > 0 && lines[l][i - 1] == ' ');
    }
  }
  return std::make_shared<const render::PageText>(std::move(glyphs), std::move(line_of), std::move(gaps));
}

// --- Page history ---

TEST(CanvasNavHistory, MovesKeepTheirPagesForGoingBack) {
  DocView view(engine::DocId{1}, 400);
  // A move records the page it leaves, not the one it reaches: the view starts on page 0 and
  // leaves 0, 1 and 2 in turn. Page 1 may stand in the list and be the current page at once.
  for (std::size_t p : {1, 2, 1}) view.go_to_page(p);
  EXPECT_EQ(view.back_history, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(view.page, 1u);
  // Pages are counted from 0 inside, while the text of the page field counts from 1.
  EXPECT_EQ(view.page_input, "2");
  EXPECT_EQ(view.scroll_to, (ScrollTarget{1, 0}));

  // Going to the current page scrolls to its top and keeps both lists.
  view.forward_history = {7};
  // The loop above left this same target behind. Without the reset the check below would pass even
  // if the call did nothing.
  view.scroll_to.reset();
  // Stands for a swipe that is partly done. A jump has to drop it, or the leftover distance would
  // count towards turning the page just reached.
  view.wheel_pager.distance = 12;
  view.go_to_page(1);
  EXPECT_EQ(view.back_history, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(view.forward_history, (std::vector<std::size_t>{7}));
  EXPECT_EQ(view.scroll_to, (ScrollTarget{1, 0}));
  EXPECT_EQ(view.wheel_pager.distance, 0);

  // A new move forgets Next View; a page already last in the list is not
  // kept twice.
  view.back_history = {4, 1};
  // The view is still on page 1, which already ends the list {4, 1}, so leaving it adds no entry.
  // The 7 in the forward list goes all the same.
  view.go_to_page(9);
  EXPECT_EQ(view.back_history, (std::vector<std::size_t>{4, 1}));
  EXPECT_TRUE(view.forward_history.empty());

  // The 201st entry drops the oldest.
  DocView full(engine::DocId{1}, 400);
  // Leaves pages 0 to 200 in order, which makes 201 entries. Page 0 is pushed out, so the list
  // runs from 1 to 200.
  for (std::size_t p = 1; p <= 201; ++p) full.go_to_page(p);
  ASSERT_EQ(full.back_history.size(), kBackHistory);
  EXPECT_EQ(full.back_history.front(), 1u);
  EXPECT_EQ(full.back_history.back(), 200u);

  // Past the last page: the last page.
  full.go_to_page(std::numeric_limits<std::size_t>::max());
  // The 400 pages end at index 399, and the largest possible number is clamped to it without
  // wrapping.
  EXPECT_EQ(full.page, 399u);
}

TEST(CanvasNavHistory, PreviousAndNextViewWalkTheLists) {
  DocView view(engine::DocId{1}, 10);
  // Clears any target from construction, so that the last check of this block shows that the two
  // refused calls set none.
  view.scroll_to.reset();
  // The argument is the direction: false is Previous View, true is Next View. With an empty list
  // the call returns false and changes nothing.
  EXPECT_FALSE(view.view_history(false));
  EXPECT_FALSE(view.view_history(true));
  EXPECT_EQ(view.page, 0u);
  EXPECT_FALSE(view.scroll_to);

  view.go_to_page(6);
  // Going back takes page 0 off the back list and puts the page being left, 6, on the forward
  // list. Going forward does the reverse, so a step each way restores both lists.
  ASSERT_TRUE(view.view_history(false));
  EXPECT_EQ(view.page, 0u);
  EXPECT_EQ(view.page_input, "1");
  EXPECT_EQ(view.scroll_to, (ScrollTarget{0, 0}));
  EXPECT_EQ(view.forward_history, (std::vector<std::size_t>{6}));
  ASSERT_TRUE(view.view_history(true));
  EXPECT_EQ(view.page, 6u);
  EXPECT_EQ(view.back_history, (std::vector<std::size_t>{0}));
  EXPECT_TRUE(view.forward_history.empty());

  // A page gone from a shorter document comes back as the last page.
  view.back_history = {8};
  // The count shrinks while the history still holds index 8. The entry is clamped to 5 - 1 = 4
  // when it is used, and the call still counts as a move.
  view.page_count = 5;
  view.page = 2;
  ASSERT_TRUE(view.view_history(false));
  EXPECT_EQ(view.page, 4u);
}

// --- Steps ---

TEST(CanvasNavSteps, PagesAndSpreads) {
  // With a cover, page 0 is a spread of its own and the pairs are {1, 2}, {3, 4} and so on.
  // Without one they are {0, 1}, {2, 3} and so on.
  struct Case {
    PageLayout layout;
    bool cover;
    std::size_t from;
    bool forward;
    std::size_t to;
  };
  // A two-up step lands on the first page of the next or previous spread. With a cover, going back
  // from 4 leaves {3, 4} for {1, 2} and lands on 1; without one, going back from 5 leaves {4, 5}
  // and lands on 2. At the ends, going back from 1 without a cover gives 0, while going forward
  // from 9 stays on 9 and does not drop to 8.
  const Case cases[] = {
      {PageLayout::Continuous, false, 0, true, 1}, {PageLayout::Continuous, false, 0, false, 0},
      {PageLayout::Single, false, 9, true, 9},     {PageLayout::Single, false, 4, false, 3},
      {PageLayout::TwoUp, true, 0, true, 1},       {PageLayout::TwoUp, true, 1, true, 3},
      {PageLayout::TwoUp, true, 2, true, 3},       {PageLayout::TwoUp, true, 2, false, 0},
      {PageLayout::TwoUp, true, 3, false, 1},      {PageLayout::TwoUp, true, 4, false, 1},
      {PageLayout::TwoUp, true, 1, false, 0},      {PageLayout::TwoUp, false, 3, true, 4},
      {PageLayout::TwoUp, false, 0, true, 2},      {PageLayout::TwoUp, false, 1, false, 0},
      {PageLayout::TwoUp, false, 5, false, 2},     {PageLayout::TwoUp, false, 9, true, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.layout) << " cover " << c.cover << " from " << c.from
                                      << (c.forward ? " forward" : " back"));
    DocView view(engine::DocId{1}, 10);
    view.layout = c.layout;
    view.two_up_cover = c.cover;
    view.page = c.from;
    view.step_page(c.forward);
    EXPECT_EQ(view.page, c.to);
    // The target is set even when the page cannot change: a step forward from the last page, 9,
    // scrolls to the top of 9.
    EXPECT_EQ(view.scroll_to, (ScrollTarget{c.to, 0}));
  }
}

// --- Typed pages ---

TEST(CanvasNavTyped, LabelsFirstThenNumbers) {
  // Eight labels for ten pages: page 4 has an empty label, and pages 8 and 9 have none, so those
  // can be reached by number only.
  const std::vector<std::string> labels{"i", "ii", "iii", "iv", "", "1", "2", "A-3"};
  struct Case {
    std::string text;
    std::optional<std::size_t> page;
  };
  // Labels match whatever the letter case. "1" is the label of index 5 and so does not mean the
  // first page, while "+3" is no label and reads as the number 3, index 2. Empty text must not
  // match the empty label of page 4, "11" is past the ten pages, and the thirty digits must be
  // refused without overflowing into some page.
  const Case cases[] = {
      {"IV", 3},
      {" ii\t", 1},
      // Any white space around the text, as a pasted number brings.
      {"\u00a0IV\u3000", 3},
      {"a-3", 7},
      // A label that reads as a number wins over the number.
      {"1", 5},
      {"+3", 2},
      {"10", 9},
      {"0", std::nullopt},
      {"-3", std::nullopt},
      {"12a", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"123456789012345678901234567890", std::nullopt},
      {"11", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DocView view(engine::DocId{1}, 10);
    // No accepted row leads to page 4, so a page still at 4 means that the text was refused.
    view.page = 4;
    view.scroll_to.reset();
    EXPECT_EQ(view.go_to_typed(c.text, labels), c.page.has_value());
    EXPECT_EQ(view.page, c.page.value_or(4));
    // Refused text leaves no trace: no history entry and no scroll target.
    EXPECT_EQ(view.back_history.empty(), !c.page);
    EXPECT_EQ(view.scroll_to.has_value(), c.page.has_value());
  }
  // A label past the pages is no page; its text is then read as a number.
  DocView view(engine::DocId{1}, 3);
  // The label "x" belongs to index 3, past the three pages, and "x" is no number either, so it is
  // refused. "3" fails as a label in the same way but then reads as a number and gives index 2.
  EXPECT_FALSE(view.go_to_typed("x", std::vector<std::string>{"a", "b", "c", "x"}));
  EXPECT_TRUE(view.go_to_typed("3", std::vector<std::string>{"a", "b", "c", "3"}));
  EXPECT_EQ(view.page, 2u);
}

// --- Destinations ---

TEST(CanvasNavDest, EachKindSetsFitZoomAndThePointToShow) {
  // Page 1 turned a quarter: displayed 792 × 612 from a 612 × 792 box.
  std::vector<engine::PageInfo> pages = pages_of(3, 612, 792);
  // The width and height of a page are those it is displayed with, so they have to be exchanged by
  // hand along with setting the rotation.
  pages[1].rotation = 90;
  pages[1].width = 792;
  pages[1].height = 612;
  // `zoom`, `fit` and `target` are the state expected after the jump. No target means that only
  // the top of the page is scrolled to.
  struct Case {
    std::string name;
    std::size_t page;
    Dest dest;
    std::uint16_t view_rotation;
    float zoom;
    Fit fit;
    std::optional<DestTarget> target;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Target x and y are fractions of the displayed page measured from its top left, while
  // destinations measure upwards from the bottom. Left 153 of 612 gives 0.25, and top 594 of 792
  // gives 1 - 0.75 = 0.25. On the page turned 90 the same point shows at x 0.75 and y 0.25. The
  // offset is the place in the viewport where the point should stand.
  const Case cases[] = {
      {"XYZ with only a zoom", 0, {Dest::XYZ{std::nullopt, std::nullopt, 2.0f}}, 0, 2, Fit::None, std::nullopt},
      {"XYZ zoom is clamped",
       0,
       {Dest::XYZ{std::nullopt, 396.0f, 500.0f}},
       0,
       64,
       Fit::None,
       DestTarget{std::nullopt, 0.5f, 0, {70, 0}}},
      {"XYZ left and top",
       0,
       {Dest::XYZ{153.0f, 594.0f, std::nullopt}},
       0,
       1.5f,
       Fit::Width,
       DestTarget{0.25f, 0.25f, 0, {70, 0}}},
      {"XYZ on a page turned 90: the coordinates exchange",
       1,
       {Dest::XYZ{153.0f, 594.0f, std::nullopt}},
       0,
       1.5f,
       Fit::Width,
       DestTarget{0.75f, 0.25f, 1, {70, 0}}},
      {"XYZ with the view turned 90",
       0,
       {Dest::XYZ{153.0f, std::nullopt, std::nullopt}},
       90,
       1.5f,
       Fit::Width,
       DestTarget{std::nullopt, 0.25f, 0, {70, 0}}},
      {"XYZ not a number is absent", 0, {Dest::XYZ{nan, nan, nan}}, 0, 1.5f, Fit::Width, std::nullopt},
      {"page only", 2, {Dest::Unspecified{}}, 0, 1.5f, Fit::Width, std::nullopt},
      {"Fit", 0, {Dest::FitPage{}}, 0, 1.5f, Fit::Page, std::nullopt},
      {"FitH", 0, {Dest::FitWidth{198.0f}}, 0, 1.5f, Fit::Width, DestTarget{std::nullopt, 0.75f, 0, {70, 0}}},
      {"FitV", 0, {Dest::FitHeight{306.0f}}, 0, 1.5f, Fit::Height, DestTarget{0.5f, std::nullopt, 0, {70, 0}}},
      {"FitR fills the viewport",
       0,
       {Dest::FitRect{0, 492, 150, 792}},
       0,
       1.5f,
       Fit::None,
       DestTarget{0.5f * 150 / 612, 0.5f * 300 / 792, 0, {400, 450}}},
      {"FitR under one point keeps the zoom and centres",
       0,
       {Dest::FitRect{306, 396, 306.5f, 396.5f}},
       0,
       1.5f,
       Fit::Width,
       DestTarget{306.25f / 612, 0.5f - 0.25f / 792, 0, {400, 450}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocView view(engine::DocId{1}, pages, ViewDefaults{});
    // These are the values to be kept: rows that expect 1.5 show that the zoom was left alone. The
    // Fit row expects Fit::Page with 1.5, because the jump stores the mode without working out its
    // zoom.
    view.zoom = 1.5f;
    view.fit = Fit::Width;
    view.rotation = c.view_rotation;
    // Set beforehand so that the check below can tell a dropped anchor from one that never
    // existed.
    view.zoom_anchor = ZoomAnchor{};
    // The FitR rows depend on this size: half of 800 × 900 is their offset {400, 450}, and it also
    // decides the zoom that fills the viewport.
    view.viewport_size = {800, 900};
    view.go_to_dest(c.page, c.dest, pages);
    EXPECT_EQ(view.page, c.page);
    EXPECT_EQ(view.scroll_to, (ScrollTarget{c.page, 0}));
    EXPECT_EQ(view.fit, c.fit);
    // The branch goes by the row's name, so renaming that row means changing this test too. Its
    // zoom is the smaller of two ratios: 900 / 300 = 3 for the height against 800 / 150 = 5.33 for
    // the width, each before the division by kPointsPerPdfPoint.
    if (c.name.starts_with("FitR fills")) {
      // 150 × 300 page points in 800 × 900: the height decides.
      EXPECT_FLOAT_EQ(view.zoom, 900 / (300 * kPointsPerPdfPoint));
    } else {
      EXPECT_FLOAT_EQ(view.zoom, c.zoom);
    }
    // A jump that sets a zoom of its own ends the fit mode and drops the anchor with it. The other
    // jumps leave the anchor in place.
    EXPECT_EQ(view.zoom_anchor.has_value(), c.fit != Fit::None);
    // This has to stop the test on failure, since the lines below read through the optional. The
    // same holds for the two checks on x and y.
    ASSERT_EQ(view.dest_target.has_value(), c.target.has_value());
    if (!c.target) continue;
    EXPECT_EQ(view.dest_target->page, c.target->page);
    EXPECT_EQ(view.dest_target->offset, c.target->offset);
    ASSERT_EQ(view.dest_target->x.has_value(), c.target->x.has_value());
    ASSERT_EQ(view.dest_target->y.has_value(), c.target->y.has_value());
    if (c.target->x) {
      EXPECT_NEAR(*view.dest_target->x, *c.target->x, 1e-5);
    }
    if (c.target->y) {
      EXPECT_NEAR(*view.dest_target->y, *c.target->y, 1e-5);
    }
  }
}

// --- Wheel paging in the single layout ---

TEST(CanvasNavWheel, OneTurnPerGestureAndDirection) {
  struct Event {
    ui::WheelUnit unit;
    float delta;
    WheelPhase phase;
    double time;
  };
  using P = WheelPhase;
  constexpr auto pts = ui::WheelUnit::Point;
  constexpr auto lines = ui::WheelUnit::Line;
  // `at_edge` is passed on with each event and says whether paging is armed. `page` is where the
  // view ends after starting on page 5.
  struct Case {
    std::string name;
    std::vector<Event> events;
    bool at_edge;
    std::size_t page;
    PageLayout layout = PageLayout::Single;
  };
  // A swipe of `n` moves of `d` points, 10 ms apart, from `t`.
  auto swipe = [&](double t, float d, int n) {
    // The Start and End events carry no distance. With n = 20 from t = 10 the End falls at 10.21,
    // so a swipe from 10.25 begins 40 ms later and counts as momentum, while one from 11 is a new
    // gesture.
    std::vector<Event> out{{pts, 0, P::Start, t}};
    for (int i = 1; i <= n; ++i) out.push_back({pts, d, P::Move, t + 0.01 * i});
    out.push_back({pts, 0, P::End, t + 0.01 * (n + 1)});
    return out;
  };
  auto joined = [](std::vector<Event> a, const std::vector<Event>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The direction changes with no End or Start in between, so both halves belong to one gesture:
  // 60 points forward, then 60 back.
  std::vector<Event> reverse{{pts, 0, P::Start, 10}};
  for (int i = 1; i <= 10; ++i) reverse.push_back({pts, -6, P::Move, 10 + 0.01 * i});
  for (int i = 11; i <= 20; ++i) reverse.push_back({pts, 6, P::Move, 10 + 0.01 * i});
  // Negative deltas go forward. The swipe of 40 moves covers 240 points and still turns a single
  // page, while 6 moves cover 36 points and turn none. Wheel notches have no such limit: two down
  // and one up within 100 ms go 5, 6, 7, 6.
  const Case cases[] = {
      {"a long swipe turns one page", swipe(10, -6, 40), true, 6},
      {"a swipe up turns back one page", swipe(10, 6, 40), true, 4},
      {"a swipe too short turns nothing", swipe(10, -6, 6), true, 5},
      {"reversing within the swipe turns back", reverse, true, 5},
      {"two swipes turn two pages", joined(swipe(10, -6, 20), swipe(11, -6, 20)), true, 7},
      {"momentum right after a swipe continues it", joined(swipe(10, -6, 20), swipe(10.25, -6, 20)), true, 6},
      {"paging not armed never turns", swipe(10, -6, 40), false, 5},
      {"each wheel notch turns a page",
       {{lines, -1, P::Move, 10}, {lines, -1, P::Move, 10.05}, {lines, 1, P::Move, 10.1}},
       true,
       6},
      {"a notch with paging not armed", {{lines, -1, P::Move, 10}, {lines, -1, P::Move, 10.5}}, false, 5},
      {"another layout", swipe(10, -6, 40), true, 5, PageLayout::Continuous},
      {"a time that is not a number", {{lines, -1, P::Move, std::numeric_limits<double>::quiet_NaN()}}, true, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Twelve pages leave room on both sides of page 5, so the ends of the document stop none of
    // these cases.
    DocView view(engine::DocId{1}, 12);
    view.layout = c.layout;
    view.page = 5;
    for (const Event& e : c.events) {
      const std::size_t before = view.page;
      const bool turned = view.single_page_wheel(e.unit, e.delta, e.phase, e.time, c.at_edge);
      // Checked after every event, so the return value has to be true on the very event that turns
      // the page and false on the others.
      EXPECT_EQ(turned, view.page != before);
    }
    EXPECT_EQ(view.page, c.page);
  }
}

// --- Page selection ---

TEST(CanvasNavSelect, ClicksWithShiftAndTheCommandKey) {
  const ui::Modifiers none;
  const ui::Modifiers shift{.shift = true};
  const ui::Modifiers command{.ctrl = true, .command = true};
  // `anchor` is the fixed end of a Shift range. `empty_is_current` makes an empty selection count
  // as the current page, which here is 3.
  struct Case {
    std::string name;
    std::set<std::size_t> before;
    std::optional<std::size_t> anchor;
    std::size_t page;
    ui::Modifiers modifiers;
    bool empty_is_current;
    std::set<std::size_t> after;
    std::optional<std::size_t> anchor_after;
  };
  // Shift replaces the selection with the range and never moves the anchor: from 8 to 6 gives {6,
  // 7, 8}, and without an anchor the range from 3 to 6 leaves it unset. The command key makes the
  // clicked page the anchor even when it removes that page. Page 10 of ten pages is past the end
  // and changes nothing.
  const Case cases[] = {
      {"Shift without an anchor ranges from the current page", {9}, std::nullopt, 6, shift, false, {3, 4, 5, 6}, {}},
      {"Shift ranges from the anchor, which stays", {1}, 8, 6, shift, false, {6, 7, 8}, 8},
      {"the command key on a selected page removes it", {2, 6}, 2, 6, command, false, {2}, 6},
      {"the command key adds a page", {2}, 2, 6, command, false, {2, 6}, 6},
      {"thumbnails: an empty selection stands for the current page", {}, std::nullopt, 6, command, true, {3, 6}, 6},
      {"the organiser: an empty selection is empty", {}, std::nullopt, 6, command, false, {6}, 6},
      {"a plain click selects the page alone", {1, 2}, 1, 6, none, false, {6}, 6},
      {"past the last page nothing", {1}, 1, 10, none, false, {1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocView view(engine::DocId{1}, 10);
    view.page = 3;
    view.selected_pages = c.before;
    view.page_anchor = c.anchor;
    view.click_page(c.page, c.modifiers, c.empty_is_current);
    EXPECT_EQ(view.selected_pages, c.after);
    EXPECT_EQ(view.page_anchor, c.anchor_after);
    // A click changes the selection only; the view stays on its page.
    EXPECT_EQ(view.page, 3u);
  }

  DocView organiser(engine::DocId{1}, 4);
  // This flag makes Select All take pages. With it off, as at the end of the test on arriving
  // hits, Select All works on the page's text.
  organiser.organize = true;
  organiser.page = 2;
  EXPECT_TRUE(organiser.select_all());
  EXPECT_EQ(organiser.selected_pages, (std::set<std::size_t>{0, 1, 2, 3}));
  EXPECT_EQ(organiser.page_anchor, std::optional<std::size_t>(2));
  DocView empty(engine::DocId{1}, 0);
  empty.organize = true;
  // An anchor for a page that no longer exists. Select All finds nothing to select, returns false
  // and also clears it.
  empty.page_anchor = 0;
  EXPECT_FALSE(empty.select_all());
  EXPECT_FALSE(empty.page_anchor);
}

// --- Selected text and hits ---

TEST(CanvasNavText, TheSelectedTextAndWhereAHitIsShown) {
  DocView view(engine::DocId{1}, pages_of(4, 612, 800), ViewDefaults{});
  EXPECT_FALSE(view.selected_text());
  // The ends are given backwards, 6 before 2. The text has to come out the same as for {2, 6}
  // below.
  view.selection = Selection{Selection::Glyphs{6, 2}, 1};
  EXPECT_FALSE(view.selected_text()) << "no text layer yet";
  // The glyphs are a b c d e as 0 to 4 and f g h as 5 to 7. Both ends of a selection are included,
  // so 2 to 6 is c, d, e, f, g; the gap before d gives the space and the change of line gives the
  // line break.
  view.text_layers[1] = text_layer({"abc de", "fgh"});
  EXPECT_EQ(view.selected_text(), "c de\nfg");
  view.selection = Selection{Selection::Glyphs{2, 6}, 1};
  EXPECT_EQ(view.selected_text(), "c de\nfg");
  // An end past the last glyph stops at the last one. The largest value also shows that adding one
  // to include the end must not wrap to zero.
  view.selection = Selection{Selection::Glyphs{3, std::numeric_limits<std::uint64_t>::max()}, 1};
  EXPECT_EQ(view.selected_text(), "de\nfgh");
  // The letters start at x 50 and y 100, so this box touches none of them. The result is then
  // absent, not an empty string.
  view.selection = Selection{Selection::Box{{0, 0}, {20, 20}}, 1};
  EXPECT_FALSE(view.selected_text()) << "a box without glyphs";

  // A hit 100 points down its page stands 60 points below the canvas's top;
  // one at the very top is not scrolled above its page.
  view.text_layers[2] = text_layer({"abc"}, 20);
  view.find = Find{};
  // A match is a page, its first glyph and the glyph after its last, unlike a selection, whose end
  // is included. {1, 5, 7} is "fg" on the second line, whose top is at 120; showing it from 60
  // keeps 60 points of the page above it.
  view.find->matches = {{1, 5, 7}, {2, 0, 2}};
  view.find->current = 0;
  view.flash_match(1);
  EXPECT_EQ(view.page, 1u);
  EXPECT_EQ(view.scroll_to, (ScrollTarget{1, 60.0f / 800}));
  // Moving between hits leaves no trail in the history, unlike go_to_page.
  EXPECT_TRUE(view.back_history.empty());
  // This hit's top is at 20, and 20 - 60 would be above the page, so the target stops at 0.
  view.find->current = 1;
  view.flash_match(2);
  EXPECT_EQ(view.scroll_to, (ScrollTarget{2, 0}));
  // Without a current hit there is no position to aim for, and the given page is shown from its
  // top.
  view.find->current.reset();
  view.flash_match(3);
  EXPECT_EQ(view.scroll_to, (ScrollTarget{3, 0}));
}

TEST(CanvasNavText, SteppingThroughHitsWraps) {
  struct Case {
    std::size_t hits;
    std::optional<std::size_t> current;
    bool forward;
    std::optional<std::size_t> after;
  };
  // With no current hit, going forward starts at the first hit and going back at the last. From
  // index 2 of three, forward wraps to 0, and from 0, back wraps to 2. With no hits the index
  // stays unset, so no remainder by zero may be taken.
  const Case cases[] = {
      {3, std::nullopt, true, 0},
      {3, std::nullopt, false, 2},
      {1, std::nullopt, true, 0},
      {3, 2, true, 0},
      {3, 0, false, 2},
      {3, 1, true, 2},
      {0, std::nullopt, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.hits << " hits, " << (c.forward ? "next" : "previous"));
    DocView view(engine::DocId{1}, 10);
    view.find = Find{};
    // Puts the hits on pages 2, 5 and 8, one on each, so that the page reached tells which hit was
    // shown.
    for (std::size_t i = 0; i < c.hits; ++i) view.find->matches.push_back({2 + 3 * i, 0, 1});
    view.find->current = c.current;
    EXPECT_EQ(view.step_match(c.forward), c.hits > 0);
    EXPECT_EQ(view.find->current, c.after);
    if (c.after) {
      EXPECT_EQ(view.page, 2 + 3 * *c.after);
    }
  }
  // With no find open at all, the step has to return false without reading the absent find.
  DocView closed(engine::DocId{1}, 10);
  EXPECT_FALSE(closed.step_match(true));
}

TEST(CanvasNavText, TheFirstHitIsAtOrAfterTheViewsPageWhateverOrderPagesCome) {
  // Hits on pages 3 and 9 with the view on 2: the hit on 3, for either order
  // of the text layers and any shape of their map.
  for (const std::vector<std::size_t>& order : {std::vector<std::size_t>{3, 9}, std::vector<std::size_t>{9, 3}}) {
    // The order in which an unordered map is walked depends on its bucket count. Running over
    // several counts catches a result that follows the map's order and not the page order.
    for (std::size_t buckets : {1, 2, 13, 64}) {
      SCOPED_TRACE(::testing::Message() << order.front() << " first, " << buckets << " buckets");
      DocView view(engine::DocId{1}, pages_of(12), ViewDefaults{});
      view.text_layers.rehash(buckets);
      for (std::size_t p : order) view.text_layers[p] = text_layer({"a needle b"});
      view.page = 2;
      view.find = Find{};
      view.find->query = "needle";
      // Searches the layers already there, makes a hit current and moves the view to its page. The
      // query's letters are glyphs 1 to 6 of "a needle b", hence {3, 1, 7}.
      view.rerun_find();
      ASSERT_EQ(view.find->matches, (std::vector<FindMatch>{{3, 1, 7}, {9, 1, 7}}));
      EXPECT_EQ(view.find->current, 0u);
      EXPECT_EQ(view.page, 3u);
      // Past the last hit's page: the first.
      view.page = 10;
      // No hit lies at or after page 10, so the choice wraps to index 0, the hit on page 3.
      view.rerun_find();
      EXPECT_EQ(view.find->current, 0u);
    }
  }
}

TEST(CanvasNavText, HitsArrivingInAnyOrderStaySortedAndTheCurrentOneStays) {
  DocView view(engine::DocId{1}, pages_of(8), ViewDefaults{});
  view.page = 4;
  view.find = Find{};
  // With `searched` equal to the query, the find counts as already run. Pages whose text comes
  // later are then added one at a time by refresh_find_page.
  view.find->query = view.find->searched = "ab";
  // The layer has to be stored before the refresh, which searches the text held for that page.
  const auto arrive = [&](std::size_t p, std::vector<std::string> lines) {
    view.text_layers[p] = text_layer(lines);
    view.refresh_find_page(p);
  };
  arrive(2, {"ab ab"});
  EXPECT_EQ(view.find->current, 0u) << "no hit at or after 4 yet: the first";
  // Makes the second hit of page 2, glyphs 2 and 3, the current one. The arrivals that follow fall
  // after it, before it and between page 2 and the last hit.
  view.find->current = 1;
  arrive(6, {"ab"});
  arrive(0, {"xab"});
  arrive(5, {"ab", "ab"});
  EXPECT_EQ(view.find->matches,
            (std::vector<FindMatch>{{0, 1, 3}, {2, 0, 2}, {2, 2, 4}, {5, 0, 2}, {5, 2, 4}, {6, 0, 2}}));
  ASSERT_TRUE(view.find->current);
  // The hit on page 0 is sorted in front and shifts the current hit from index 1 to 2. An index
  // left at 1 would silently point at the first hit of page 2.
  EXPECT_EQ(view.find->matches[*view.find->current], (FindMatch{2, 2, 4})) << "the same hit, at its new index";
  // A page's text again: the current hit stays on its hit.
  arrive(2, {"ab ab"});
  EXPECT_EQ(view.find->matches[*view.find->current], (FindMatch{2, 2, 4}));

  // Only white space finds nothing, though it was searched.
  view.find->query = "  ";
  // The blank query is recorded as searched but matches nothing, not even the double space on the
  // page that arrives afterwards.
  view.rerun_find();
  EXPECT_EQ(view.find->searched, "  ");
  EXPECT_TRUE(view.find->matches.empty());
  arrive(7, {"a  b"});
  EXPECT_TRUE(view.find->matches.empty());
  EXPECT_FALSE(view.find->current);

  // Select All without the current page's text keeps the selection.
  view.organize = false;
  // Text has arrived for pages 0, 2, 5, 6 and 7 but not for 3, so there is nothing to select on
  // the current page, and the selection on page 2 has to survive.
  view.page = 3;
  view.selection = Selection{Selection::Glyphs{0, 1}, 2};
  EXPECT_FALSE(view.select_all());
  EXPECT_EQ(view.selection, (Selection{Selection::Glyphs{0, 1}, 2}));
}

// --- Zoom steps ---

TEST(CanvasNavZoomSteps, StepsFromAnyZoom) {
  struct Case {
    float zoom;
    std::optional<float> up;
    std::optional<float> down;
  };
  // A zoom very near a step counts as being on it: 1.005 goes down to 0.75 and not to 1.0, while
  // 0.98 is far enough away to go up to 1.0. The steps end at 0.1 and 32, but a zoom may lie
  // outside them: 40 can only go down, to 32, and 0.08 only up, to 0.1. NaN has no step either
  // way.
  const Case cases[] = {
      {1.0f, 1.25f, 0.75f},        {1.005f, 1.25f, 0.75f},
      {0.98f, 1.0f, 0.75f},        {40, std::nullopt, 32},
      {32, std::nullopt, 16},      {0.08f, 0.1f, std::nullopt},
      {0.1f, 0.25f, std::nullopt}, {std::numeric_limits<float>::quiet_NaN(), std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    EXPECT_EQ(zoom_step_up(c.zoom), c.up);
    EXPECT_EQ(zoom_step_down(c.zoom), c.down);
  }
}

// --- Middle-button panning (the document area on the harness) ---

// The document area over the window below its top 200 points.
struct Panning {
  Panning() : h({1000, 800}) {
    const auto id = app.session.open("pages.pdf", std::nullopt, testing::content_pdf(6, 600, 800), std::nullopt);
    // GoogleTest's fatal assertions cannot be used in a constructor, so a failed open is thrown
    // and fails the test that way.
    if (!id) throw std::runtime_error("the test document did not open");
    app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
    // With no fit mode the zoom below stands as set, and the page positions do not depend on the
    // size of the area.
    view().fit = Fit::None;
    view().zoom = 0.75f;
  }
  DocView& view() { return app.tabs[0]; }
  // One frame of the document area, with whatever `extra` draws after it.
  void frame(const std::function<void(ui::Ui&)>& extra = {}) {
    h.frame([&](ui::Ui& ui) {
      ui.child(ui::Id::from("canvas"), kCanvas,
               [&](ui::Ui& area) { canvas::document_area(app.canvas_area(), 0, area); });
      // Requests the area queued are carried out within the same frame, before anything extra is
      // drawn.
      app.requests.drain();
      if (extra) extra(ui);
    });
  }
  // Where the first page stood in the last frame.
  float page_top() {
    for (const auto& [p, r] : view().page_rects) {
      if (p == 0) return r.min.y;
    }
    // NaN equals nothing, so a first page missing from the frame fails the position checks and
    // cannot pass by chance.
    return std::numeric_limits<float>::quiet_NaN();
  }

  static constexpr ui::Rect kCanvas{{0, 200}, {1000, 800}};
  // Members are destroyed in reverse order, so the harness outlives the app and its tabs, which
  // are drawn through its context.
  ui::Harness h;
  testing::PoolApp app;
};

TEST(CanvasPanning, TheMiddleButtonDragsThePagesUntilItIsLetGo) {
  Panning p;
  p.h.move_pointer({500, 700});
  p.frame();
  p.frame();
  const float top = p.page_top();
  ASSERT_TRUE(std::isfinite(top));
  // The press starts the drag at y = 700. All expected positions below are measured from there:
  // 600 gives -100, 100 gives -600 and 50 gives -650.
  p.h.press(ui::PointerButton::Middle);
  p.frame();
  EXPECT_TRUE(p.view().auto_scroll.dragging);
  p.h.move_pointer({500, 600});
  p.frame();
  EXPECT_FLOAT_EQ(p.page_top(), top - 100);
  // Above the canvas the drag goes on; the frame that lets go still moves.
  p.h.move_pointer({500, 100});
  p.frame();
  EXPECT_TRUE(p.view().auto_scroll.dragging);
  EXPECT_FLOAT_EQ(p.page_top(), top - 600);
  p.h.move_pointer({500, 50});
  // The pointer moves and the button goes up before the same frame. That frame ends the drag but
  // still applies the last 50 points, which the frame after it shows.
  p.h.release(ui::PointerButton::Middle);
  p.frame();
  EXPECT_FALSE(p.view().auto_scroll.dragging);
  p.frame();
  EXPECT_FLOAT_EQ(p.page_top(), top - 650);
  p.h.move_pointer({500, 400});
  p.frame();
  p.frame();
  EXPECT_FLOAT_EQ(p.page_top(), top - 650) << "no drag after the release";
}

TEST(CanvasPanning, APressOverAPopupOrWithATextFieldFocusedStartsNothing) {
  {
    SCOPED_TRACE("a pop-up over the canvas");
    Panning p;
    const ui::Rect popup{{400, 300}, {700, 500}};
    // Drawn after the canvas in every frame, so that it stays in place over the pages throughout
    // the press and the release.
    auto with_popup = [&](ui::Ui& ui) {
      ui.ctx().floating_area(ui::Id::from("popup"), popup, ui.ctx().content_rect(),
                             [](ui::Ui& inner) { inner.label("over the pages"); });
    };
    p.h.move_pointer({500, 400});
    p.frame(with_popup);
    p.frame(with_popup);
    p.h.press(ui::PointerButton::Middle);
    p.frame(with_popup);
    EXPECT_FALSE(p.view().auto_scroll.dragging);
    // The press is noted as busy although it drags nothing, and the button has to come up before
    // another press can take hold.
    EXPECT_TRUE(p.view().auto_scroll.busy);
    p.h.release(ui::PointerButton::Middle);
    p.frame(with_popup);
    // Beside the pop-up the canvas is grabbed.
    p.h.move_pointer({200, 400});
    p.frame(with_popup);
    p.h.press(ui::PointerButton::Middle);
    p.frame(with_popup);
    EXPECT_TRUE(p.view().auto_scroll.dragging);
  }
  {
    SCOPED_TRACE("a text field focused");
    Panning p;
    std::string text;
    auto with_field = [&](ui::Ui& ui) {
      // The field lies above the canvas, whose top is at 200, and the pointer rests on the pages.
      // Only the keyboard focus can therefore keep the drag from starting.
      ui.child(ui::Id::from("field"), ui::Rect{{10, 10}, {200, 40}},
               [&](ui::Ui& inner) { inner.text_field(text, "", true); });
    };
    p.h.move_pointer({500, 400});
    // Several frames give the field time to take the focus; the assertion below confirms that it
    // did before the button is pressed.
    for (int i = 0; i < 3; ++i) p.frame(with_field);
    ASSERT_TRUE(p.h.ctx().wants_keyboard_input());
    p.h.press(ui::PointerButton::Middle);
    p.frame(with_field);
    EXPECT_FALSE(p.view().auto_scroll.dragging);
  }
}

}  // namespace
}  // namespace tavrel::desktop
