// The document tab strip on the headless harness: names shortened and
// squeezed into the width the strip allows, the overflow and its arrows,
// centring the active tab, closing, the theme button and the title area.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/tavrel_app.h"
#include "chrome/tab_strip.h"
#include "combine/list/model.h"
#include "engine_fixture.h"
#include "recording_app.h"
#include "ui/bidi.h"

namespace tavrel::desktop {
namespace {

using testing::open_tab;
using testing::RecordingApp;
using testing::start_quickly;
using testing::widget;

// The tests measure with this font to predict the strip's own fitting, so it has to be the font
// the strip measures its labels in; otherwise the exact width checks below would fail.
const ui::FontId kTabFont{"proportional", 13};

// `n` counts pieces, not bytes, so a two-byte "é" repeated 28 times gives 28 characters in 56
// bytes.
std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// The limit of 28 is inclusive. A longer name keeps 27 characters and gains "…", so what is shown
// is again 28 characters: 29 in, 27 + 1 out.
TEST(TabName, KeepsTwentyEightCharactersAndCutsLongerOnes) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {repeat("a", 28), repeat("a", 28)},
      {repeat("a", 29), repeat("a", 27) + "\u2026"},
      {repeat("b", 40), repeat("b", 27) + "\u2026"},
      // Characters, not bytes.
      {repeat("\u00e9", 28), repeat("\u00e9", 28)},
      {repeat("\u4e2d", 30), repeat("\u4e2d", 27) + "\u2026"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(chrome::tab_name(c.name), c.shown) << c.name;
}

TEST(TabTitle, FitsExactlyAndSqueezesToTheCapLessSixtyFour) {
  ui::Harness h;
  h.frame([&](ui::Ui& ui) {
    ui::Context& ctx = ui.ctx();
    const std::string text = "Quarterly report";
    const float w = ctx.text_width(kTabFont, text);
    EXPECT_TRUE(chrome::tab_title_fits(ctx, text, w));
    // Half a point less than the measured width is already too narrow, so the check has no slack
    // of that size.
    EXPECT_FALSE(chrome::tab_title_fits(ctx, text, w - 0.5f));

    // Unsqueezed: the shortened name whatever its width.
    EXPECT_EQ(chrome::tab_label(ctx, repeat("w", 40), std::nullopt), repeat("w", 27) + "\u2026");
    // A cap of 180 leaves 116 points for the label: the longest prefix with
    // "…" that fits.
    const std::string long_name = repeat("w", 26);
    // Twenty-six characters stay under the 28 that a name may have, so any cut seen here comes
    // from the width and not from the shortening.
    const std::string label = chrome::tab_label(ctx, long_name, 180.0f);
    EXPECT_TRUE(label.ends_with("\u2026"));
    EXPECT_LE(ctx.text_width(kTabFont, label), 116);
    // "…" is three bytes in UTF-8 and "w" is one, so size() - 3 is the number of letters kept and
    // + 1 takes one more. A label of ten letters has 13 bytes, and the rival tried here has eleven
    // letters. That the rival is too wide shows that the label is the longest that fits.
    const std::string longer = long_name.substr(0, label.size() - 3 + 1) + "\u2026";
    EXPECT_GT(ctx.text_width(kTabFont, longer), 116);
    // A name that fits stays whole.
    EXPECT_EQ(chrome::tab_label(ctx, "a.pdf", 180.0f), "a.pdf");
    // A cap of 64 leaves nothing: "…" alone.
    EXPECT_EQ(chrome::tab_label(ctx, "Report.pdf", 64.0f), "\u2026");

    // Right-to-left names are measured as drawn.
    const std::string hebrew = "\u05d3\u05d5\u05d7 2024.pdf";
    // The expected width comes from the text in visual order, the order in which it is drawn, plus
    // the 64 points a tab needs beside its label.
    const ui::CowText seen = ui::bidi::visual(hebrew);
    EXPECT_FLOAT_EQ(chrome::tab_natural_width(ctx, hebrew), ctx.text_width(kTabFont, seen.view()) + 64);
  });
}

TEST(TabFit, OverflowArrowsAndTheCommonCap) {
  struct Case {
    std::string what;
    std::vector<float> widths;
    float budget;
    bool overflow;
    float budget_after;
    std::optional<float> cap;
  };
  // Gaps between tabs are 4 points. Twenty tabs at 180 with nineteen gaps need 3676, far more than
  // 1000, so the row overflows and the budget loses 56 points: 1000 becomes 944. With a budget of
  // 30 the same deduction would go below zero, and the result stops at 0. In the capped case the
  // two wide tabs get (592 − 100) / 2 = 246 each.
  const std::vector<Case> cases = {
      {"nothing", {}, 500, false, 500, std::nullopt},
      {"natural widths fit", {100, 120}, 500, false, 500, std::nullopt},
      // Capped 180 + 180 + 100 + 8 fits 600, natural 700 does not: the two
      // wide tabs share 592 − 100.
      {"capped fit", {300, 100, 300}, 600, false, 600, 246},
      // Never narrower than 180 when squeezed.
      {"many", std::vector<float>(20, 200), 1000, true, 944, 180},
      {"no room", {200}, 30, true, 0, 180},
  };
  for (const Case& c : cases) {
    const chrome::TabFit fit = chrome::fit_tabs(c.widths, c.budget);
    EXPECT_EQ(fit.overflow, c.overflow) << c.what;
    EXPECT_FLOAT_EQ(fit.budget, c.budget_after) << c.what;
    EXPECT_EQ(fit.cap.has_value(), c.cap.has_value()) << c.what;
    // Presence is compared above, so a cap missing on one side is reported there and an empty
    // optional is not read here.
    if (fit.cap && c.cap) {
      EXPECT_FLOAT_EQ(*fit.cap, *c.cap) << c.what;
      EXPECT_GE(*fit.cap, 180) << c.what;
    }
  }
}

// The window's strip on the harness.
struct Strip {
  ui::Harness h{{1200, 800}};
  RecordingApp app;
  // Output of the latest frame. Each call of frame() replaces it, so commands() sees nothing of
  // the frames before and must be read right after the frame of interest.
  ui::FrameOutput last;

  Strip() { start_quickly(h, app); }
  void frame() { last = h.frame(app); }
  const ui::AccessNode* node(std::string_view label, ui::Role role = ui::Role::Button) const {
    return widget(h, label, role);
  }
  // Clicks through the accessibility tree, by node id and without the pointer, then runs the frame
  // that handles the request. A missing widget ends this helper but not the calling test, as
  // ASSERT returns from the function it stands in.
  void click(std::string_view label, ui::Role role = ui::Role::Button) {
    const ui::AccessNode* n = node(label, role);
    ASSERT_NE(n, nullptr) << label;
    h.access_request(ui::Id{n->id}, ui::AccessAction::Click);
    frame();
  }
  // A primary click at `at`, pressed and released in two frames.
  void click_at(ui::Vec2 at) {
    // The pointer gets a frame at its new place before the button goes down, so a click takes
    // three frames in all.
    h.move_pointer(at);
    frame();
    h.press();
    frame();
    h.release();
    frame();
  }
  // The strip's tabs (the mode bar's and the panels' lie lower).
  std::vector<const ui::AccessNode*> tabs() const {
    std::vector<const ui::AccessNode*> out;
    for (const ui::AccessNode& n : h.access_tree().nodes) {
      // The strip is 38 points high, so a tab ending lower belongs to another bar, and a node
      // without bounds can't be placed and is left out. The pointers refer to nodes of the current
      // tree; fetch them again after a frame.
      if (n.role == ui::Role::Tab && n.bounds && n.bounds->max.y <= 38) out.push_back(&n);
    }
    return out;
  }
  template <class T>
  std::vector<T> commands() const {
    std::vector<T> out;
    for (const auto& c : last.commands) {
      if (const auto* v = std::get_if<T>(&c)) out.push_back(*v);
    }
    return out;
  }
};

TEST(TabStrip, WithNothingOpenHomeIsSelectedAndThereAreNoArrows) {
  Strip s;
  s.frame();
  const ui::AccessNode* home = s.node("Home");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(home->selected, std::optional<bool>(true));
  EXPECT_EQ(s.node("Scroll tabs left"), nullptr);
  EXPECT_EQ(s.node("Scroll tabs right"), nullptr);
  // Home was found above as a button, so it doesn't count among the tabs, and the list is empty
  // while no document is open.
  EXPECT_TRUE(s.tabs().empty());
  EXPECT_NE(s.node("Open"), nullptr);
}

TEST(TabStrip, TabsAreNamedSelectedAndActivatedAndTheCombineTabFollows) {
  Strip s;
  open_tab(s.app, "a.pdf");
  open_tab(s.app, "b.pdf");
  // The unsaved state lives in the session's document, not in the tab, and shows up as " (edited)"
  // after the name.
  s.app.session.get(s.app.tabs[1].doc_id)->modified = true;
  s.app.combine->open = true;
  s.frame();
  // Documents come first in the order they were opened, and the combine tab follows them. The
  // document opened last is the active one.
  const auto tabs = s.tabs();
  ASSERT_EQ(tabs.size(), 3u);
  EXPECT_EQ(tabs[0]->label, std::optional<std::string>("a.pdf"));
  EXPECT_EQ(tabs[0]->selected, std::optional<bool>(false));
  EXPECT_EQ(tabs[1]->label, std::optional<std::string>("b.pdf (edited)"));
  EXPECT_EQ(tabs[1]->selected, std::optional<bool>(true));
  EXPECT_EQ(tabs[2]->label, std::optional<std::string>("Combine files"));
  EXPECT_EQ(s.node("Home")->selected, std::optional<bool>(false));

  s.click("a.pdf", ui::Role::Tab);
  EXPECT_EQ(s.app.active, std::optional<std::size_t>(0));
  s.click("Combine files", ui::Role::Tab);
  // The combine view takes the place of a document: choosing it clears `active` and sets `shown`.
  // Home, below, leaves neither set.
  EXPECT_FALSE(s.app.active);
  EXPECT_TRUE(s.app.combine->shown);
  s.click("Home");
  EXPECT_FALSE(s.app.active);
  EXPECT_FALSE(s.app.combine->shown);
}

TEST(TabStrip, ClosingAskedForUnsavedWorkAndClosesOthersAtOnce) {
  Strip s;
  open_tab(s.app, "a.pdf");
  open_tab(s.app, "b.pdf");
  s.app.session.get(s.app.tabs[1].doc_id)->modified = true;
  s.frame();
  // The close button sits 16 points in from the tab's right edge.
  const auto close_of = [&](std::size_t i) {
    // The bounds are looked up on each call, so the point follows the layout of the latest frame.
    const ui::Rect r = *s.tabs()[i]->bounds;
    return ui::Vec2{r.max.x - 16, r.center().y};
  };
  s.click_at(close_of(1));
  ASSERT_TRUE(s.app.pending_close);
  EXPECT_EQ(s.app.tabs.size(), 2u);
  // Dropping the first request lets the last check prove that closing the unmodified tab asked
  // nothing.
  s.app.pending_close.reset();
  s.click_at(close_of(0));
  EXPECT_EQ(s.app.tabs.size(), 1u);
  EXPECT_FALSE(s.app.pending_close);
}

// Each tab's close mark is a button of the accessibility tree, the combine
// tab's too, within its tab; pressing it closes as a click on it does.
TEST(TabStrip, EveryCloseMarkIsAButtonThatCloses) {
  Strip s;
  open_tab(s.app, "a.pdf");
  s.app.combine->open = true;
  s.frame();
  const auto tabs = s.tabs();
  ASSERT_EQ(tabs.size(), 2u);
  // These pointers belong to the tree of the frame above. They are used up in the loop, before the
  // first click runs another frame.
  const std::pair<std::string, const ui::AccessNode*> marks[] = {{"Close a.pdf", tabs[0]},
                                                                 {"Close Combine files", tabs[1]}};
  for (const auto& [label, tab] : marks) {
    const ui::AccessNode* close = s.node(label);
    ASSERT_NE(close, nullptr) << label;
    EXPECT_TRUE(close->supports(ui::AccessAction::Click)) << label;
    ASSERT_TRUE(close->bounds && tab->bounds) << label;
    EXPECT_TRUE(tab->bounds->contains(close->bounds->center())) << label;
    EXPECT_NEAR(close->bounds->center().x, tab->bounds->max.x - 16, 0.5f) << label;
  }
  s.click("Close Combine files");
  EXPECT_FALSE(s.app.combine->open);
  EXPECT_EQ(s.app.tabs.size(), 1u);
  s.click("Close a.pdf");
  EXPECT_TRUE(s.app.tabs.empty());
}

TEST(TabStrip, ManyTabsScrollByStepsAndTheActiveOneIsCentred) {
  Strip s;
  for (int i = 0; i < 30; ++i) open_tab(s.app, "Quarterly report number " + std::to_string(i) + ".pdf");
  // Opening a tab makes it active, which would leave the row at its far end. Choosing the first
  // tab brings the offset back to 0, and the second frame gives the centring time to take effect.
  s.app.active = 0;
  s.frame();
  s.frame();
  ASSERT_NE(s.node("Scroll tabs left"), nullptr);
  EXPECT_TRUE(s.node("Scroll tabs left")->disabled);
  EXPECT_FALSE(s.node("Scroll tabs right")->disabled);
  ASSERT_TRUE(chrome::tab_scroll(s.h.ctx()));
  EXPECT_FLOAT_EQ(chrome::tab_scroll(s.h.ctx())->offset, 0);

  s.click("Scroll tabs right");
  s.frame();
  s.frame();
  // One step is a tab squeezed to 180 plus the gap of 4.
  EXPECT_FLOAT_EQ(chrome::tab_scroll(s.h.ctx())->offset, 184);
  EXPECT_FALSE(s.node("Scroll tabs left")->disabled);

  // A newly active tab is centred in the row on the next frame.
  s.app.active = 15;
  s.frame();
  s.frame();
  const auto tabs = s.tabs();
  const ui::AccessNode* left = s.node("Scroll tabs left");
  const ui::AccessNode* right = s.node("Scroll tabs right");
  // The visible row lies between the arrows, so its middle is taken from their inner edges and not
  // from the window.
  const float row_centre = (left->bounds->max.x + right->bounds->min.x) / 2;
  // The index relies on tabs scrolled out of sight still being listed in the tree; otherwise the
  // sixteenth entry would be another tab.
  EXPECT_NEAR(tabs[15]->bounds->center().x, row_centre, 4);

  // At the end the right arrow is inert.
  s.app.active = 29;
  s.frame();
  s.frame();
  EXPECT_TRUE(s.node("Scroll tabs right")->disabled);
}

TEST(TabStrip, ThemeButtonCyclesThroughTheThreeChoices) {
  ui::Harness h{{1200, 800}};
  TavrelApp app;
  start_quickly(h, app);
  // Sets the starting choice explicitly, as the cycle below is checked from a known point.
  app.set_theme_preference(ui::ThemePreference::System);
  h.frame(app);
  // The button's label names the current choice. The fourth entry repeats the first, so three
  // clicks have to come round to the start.
  const std::vector<std::string> tips = {"Display theme: Use system setting", "Display theme: Light gray",
                                         "Display theme: Dark gray", "Display theme: Use system setting"};
  for (std::size_t i = 0; i < tips.size(); ++i) {
    const ui::AccessNode* n = widget(h, tips[i], ui::Role::Button);
    ASSERT_NE(n, nullptr) << tips[i];
    // The last label is looked up but not clicked, which leaves the theme at System for the final
    // check.
    if (i + 1 == tips.size()) break;
    h.access_request(ui::Id{n->id}, ui::AccessAction::Click);
    h.frame(app);
    h.frame(app);
  }
  EXPECT_EQ(app.theme, ui::ThemePreference::System);
}

TEST(TabStrip, TheEmptyStripMaximisesOnADoubleClickAndMovesTheWindowOnADrag) {
  Strip s;
  open_tab(s.app, "a.pdf");
  s.frame();
  const ui::Rect tab = *s.tabs()[0]->bounds;
  // Half the strip's height, and far to the right of the single tab.
  const ui::Vec2 empty{700, 19};
  const auto double_click = [&](ui::Vec2 at, bool maximized) {
    // A second of rest keeps the clicks of an earlier call from being counted with these.
    s.h.advance_time(1);
    s.h.move_pointer(at);
    s.frame();
    bool toggled = false;
    for (int i = 0; i < 2; ++i) {
      // The window state is part of the input of one frame, so it is given again for the press and
      // for the release.
      s.h.next_input().maximized = maximized;
      s.h.press();
      s.frame();
      s.h.next_input().maximized = maximized;
      s.h.release();
      s.frame();
      // Looks at the release frame before the next frame replaces its output. A command counts as
      // a toggle if it asks for the opposite of the present state: Maximized true while
      // `maximized` is false.
      for (const auto& m : s.commands<ui::viewport::Maximized>()) toggled = m.maximized != maximized;
    }
    return toggled;
  };
  EXPECT_TRUE(double_click(empty, false));
  EXPECT_TRUE(double_click(empty, true));
  EXPECT_FALSE(double_click(tab.center(), false));

  s.h.move_pointer(empty);
  s.frame();
  s.h.press();
  s.frame();
  // The press alone starts the move, before the pointer has travelled, so the command is looked
  // for in the press frame.
  EXPECT_EQ(s.commands<ui::viewport::StartDrag>().size(), 1u);
  // The button goes up before the pointer moves on, so that the tab gets a press of its own.
  s.h.release();
  s.frame();
  s.h.move_pointer(tab.center());
  s.frame();
  s.h.press();
  s.frame();
  EXPECT_TRUE(s.commands<ui::viewport::StartDrag>().empty());
  s.h.release();
  s.frame();
}

}  // namespace
}  // namespace tavrel::desktop
