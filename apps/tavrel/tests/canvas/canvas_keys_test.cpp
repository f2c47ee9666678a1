// The document view's own keys, one table of cases on the harness: each case
// sets up a view, presses its keys in one frame (or several) and checks the
// view.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "canvas/area/canvas.h"
#include "canvas_fakes.h"
#include "fake_clipboard.h"
#include "panels/workspace/regions.h"
#include "ui/harness.h"

namespace tavrel::desktop {
namespace {

using ui::Key;

constexpr ui::Modifiers kNone;
// Both flags are set, so a case does not depend on which of the two a shortcut tests.
constexpr ui::Modifiers kCtrl{.ctrl = true, .command = true};
constexpr ui::Modifiers kCtrlShift{.ctrl = true, .shift = true, .command = true};
// Designated initialisers must follow the members' declaration order, hence alt before ctrl here.
constexpr ui::Modifiers kCtrlAlt{.alt = true, .ctrl = true, .command = true};

// The default lets a case write a bare key as {Key::End}.
struct Press {
  Key key;
  ui::Modifiers modifiers = kNone;
};

// The runner applies `setup` to a fresh view, feeds `frames` one by one and calls `check` once
// after the last. An ASSERT that fails inside `check` leaves only that lambda, so the following
// cases still run.
struct Case {
  std::string name;
  // May be empty, when the fresh view is already what the case needs; the runner tests for that
  // before the call.
  std::function<void(DocView&)> setup;
  // The keys of each frame.
  std::vector<std::vector<Press>> frames;
  std::function<void(const DocView&)> check;
  // A text field holds the keyboard focus.
  bool text_field = false;
};

// A view of 10 pages in an 800 × 600 canvas, at zoom 1 without a fit, on
// page 4 with nothing pending.
DocView fresh_view() {
  DocView view(engine::DocId{1}, testing::pages_of(10, 600, 800), ViewDefaults{});
  // With a fit set, the zoom would not be the view's own choice; the zoom cases start from None
  // and check that it stays or comes back.
  view.fit = Fit::None;
  view.zoom = 1;
  // The 600 of height is what the Page Down case counts with: 600 - 40 = 560.
  view.viewport = ui::Rect{{0, 0}, {800, 600}};
  view.viewport_size = {800, 600};
  view.page = 4;
  // Pages are counted from 0 and the input shows them from 1, so page 4 reads "5".
  view.page_input = "5";
  return view;
}

// Two hits on page 2, one on page 6.
void with_hits(DocView& v) {
  v.find = Find{};
  // The hits stand in page order and `current` is left unset. Ctrl+G and Ctrl+Shift+G move through
  // this list by index, 0 to 2; no page text is needed for them.
  v.find->matches = {{2, 0, 3}, {2, 10, 13}, {6, 4, 7}};
}

// In `frames` the outer braces list frames and the inner ones the keys of one frame: {{{A}, {B}}}
// presses both together, {{{A}}, {{B}}} one after the other. The table is built on the first call
// and shared from then on.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"Ctrl+F in a text field opens the find and no other key acts",
       [](DocView& v) {
         // The selection is there for Escape to clear: if the key got past the text field, the
         // check would see it gone. Plus, End and Right would likewise show in the zoom and the
         // page.
         v.selection = Selection{Selection::Glyphs{0, 1}, 4};
       },
       {{{Key::F, kCtrl}, {Key::Plus, kCtrl}, {Key::End}, {Key::Escape}, {Key::ArrowRight}}},
       [](const DocView& v) {
         // Fatal, because the next line dereferences the find.
         ASSERT_TRUE(v.find);
         EXPECT_TRUE(v.find->focus_query);
         EXPECT_EQ(v.zoom, 1);
         EXPECT_EQ(v.page, 4u);
         EXPECT_TRUE(v.selection);
         EXPECT_FALSE(v.scroll_to);
       },
       true},
      {"Ctrl+F keeps an open find's query",
       [](DocView& v) {
         v.find = Find{};
         // A find created anew by the shortcut would have lost this query.
         v.find->query = "word";
       },
       {{{Key::F, kCtrl}}},
       [](const DocView& v) {
         EXPECT_EQ(v.find->query, "word");
         EXPECT_TRUE(v.find->focus_query);
       }},
      {"Ctrl+Shift+Plus rotates without zooming",
       {},
       {{{Key::Plus, kCtrlShift}}},
       [](const DocView& v) {
         // Ctrl is held here too, so a zoom shortcut that ignored Shift would act as well; the
         // unchanged zoom rules that out.
         EXPECT_EQ(v.rotation, 90);
         EXPECT_EQ(v.zoom, 1);
         // A scroll target is a page and a position on it, 0 for its top and 1 for its bottom.
         EXPECT_EQ(v.scroll_to, (ScrollTarget{4, 0}));
       }},
      {"Ctrl+Shift+Minus rotates back past 0",
       {},
       {{{Key::Minus, kCtrlShift}}},
       [](const DocView& v) {
         // The angle wraps within a full turn: 0 - 90 becomes 270, not -90.
         EXPECT_EQ(v.rotation, 270);
         EXPECT_EQ(v.zoom, 1);
       }},
      {"Ctrl+Plus zooms in from 1 to 1.25",
       {},
       {{{Key::Plus, kCtrl}}},
       [](const DocView& v) {
         // 1.25 and 0.75 are exact as floats, so the zoom steps can be compared for equality.
         EXPECT_EQ(v.zoom, 1.25f);
         EXPECT_EQ(v.fit, Fit::None);
       }},
      {"Ctrl+Alt+Plus zooms in", {}, {{{Key::Plus, kCtrlAlt}}}, [](const DocView& v) { EXPECT_EQ(v.zoom, 1.25f); }},
      {"Ctrl+Equals zooms in", {}, {{{Key::Equals, kCtrl}}}, [](const DocView& v) { EXPECT_EQ(v.zoom, 1.25f); }},
      {"Ctrl+Minus zooms out from 1 to 0.75",
       {},
       {{{Key::Minus, kCtrl}}},
       [](const DocView& v) {
         EXPECT_EQ(v.zoom, 0.75f);
         EXPECT_EQ(v.fit, Fit::None);
       }},
      {"Ctrl+Minus from 1.005 gives 0.75",
       [](DocView& v) { v.zoom = 1.005f; },
       {{{Key::Minus, kCtrl}}},
       [](const DocView& v) { EXPECT_EQ(v.zoom, 0.75f); }},
      {"Ctrl+Plus at 32 does nothing",
       [](DocView& v) { v.zoom = 32; },
       {{{Key::Plus, kCtrl}}},
       [](const DocView& v) {
         EXPECT_EQ(v.zoom, 32);
         // An unchanged zoom alone could also come from setting 32 again; the absent scroll target
         // shows that the key had no effect at all.
         EXPECT_FALSE(v.scroll_to);
       }},
      {"Ctrl+Minus at 0.1 does nothing",
       [](DocView& v) { v.zoom = 0.1f; },
       {{{Key::Minus, kCtrl}}},
       [](const DocView& v) { EXPECT_EQ(v.zoom, 0.1f); }},
      {"Ctrl+0 fits the page and Ctrl+2 the width",
       {},
       {{{Key::Num0, kCtrl}}, {{Key::Num2, kCtrl}}},
       [](const DocView& v) {
         // The keys come in separate frames, so the width fit replaces the page fit set by the
         // first.
         EXPECT_EQ(v.fit, Fit::Width);
         EXPECT_EQ(v.scroll_to, (ScrollTarget{4, 0}));
       }},
      {"Ctrl+0", {}, {{{Key::Num0, kCtrl}}}, [](const DocView& v) { EXPECT_EQ(v.fit, Fit::Page); }},
      {"Ctrl+1 is 100 %",
       [](DocView& v) {
         // Zoom and fit both start away from the expected values, so the key has to set each of
         // them.
         v.zoom = 2.5f;
         v.fit = Fit::Width;
       },
       {{{Key::Num1, kCtrl}}},
       [](const DocView& v) {
         EXPECT_EQ(v.zoom, 1);
         EXPECT_EQ(v.fit, Fit::None);
       }},
      {"organiser: Ctrl+Plus asks for a bigger grid and Ctrl+1 still sets zoom 1",
       [](DocView& v) {
         // The organiser has a zoom of its own for the grid. Ctrl+Plus goes there, 2 to 2.5, while
         // Ctrl+1 in the same frame still acts on the page zoom, 3 to 1.
         v.organize = true;
         v.grid_zoom = 2;
         v.zoom = 3;
       },
       {{{Key::Plus, kCtrl}, {Key::Num1, kCtrl}}},
       [](const DocView& v) {
         EXPECT_EQ(v.grid_zoom_request, std::optional<float>(2.5f));
         EXPECT_EQ(v.zoom, 1);
       }},
      {"organiser: Ctrl+0 wins over Ctrl+Minus",
       [](DocView& v) {
         v.organize = true;
         v.grid_zoom = 2;
       },
       {{{Key::Minus, kCtrl}, {Key::Num0, kCtrl}}},
       [](const DocView& v) {
         // There is room for one request only, so the reset to 1 must replace the step down from
         // 2. The fit stays None: in the organiser Ctrl+0 does not fit the page.
         EXPECT_EQ(v.grid_zoom_request, std::optional<float>(1.0f));
         EXPECT_EQ(v.fit, Fit::None);
       }},
      {"Escape clears the selection and keeps the find",
       [](DocView& v) {
         v.selection = Selection{Selection::Glyphs{0, 1}, 4};
         v.find = Find{};
       },
       {{{Key::Escape}}},
       [](const DocView& v) {
         // Each Escape undoes one thing, in the order camera corners, selection, find. With both
         // set here, the find has to survive the first press.
         EXPECT_FALSE(v.selection);
         EXPECT_TRUE(v.find);
       }},
      {"a second Escape closes the find",
       [](DocView& v) {
         v.selection = Selection{Selection::Glyphs{0, 1}, 4};
         v.find = Find{};
       },
       {{{Key::Escape}}, {{Key::Escape}}},
       [](const DocView& v) { EXPECT_FALSE(v.find); }},
      {"Escape leaves the camera corners first",
       [](DocView& v) {
         // Zero is a real state here, not "off": Escape must treat the camera edit as active.
         v.camera_edit.state = 0;
         v.selection = Selection{Selection::Glyphs{0, 1}, 4};
       },
       {{{Key::Escape}}},
       [](const DocView& v) {
         // The key only leaves a command on the view, stored as a plain number, hence the cast.
         EXPECT_EQ(v.page_command, static_cast<std::uint8_t>(PageCommand::LeaveCamera));
         EXPECT_TRUE(v.selection);
       }},
      {"continuous: Page Down scrolls the visible height less 40",
       {},
       {{{Key::PageDown}}},
       [](const DocView& v) {
         // 600 - 40 = 560, so a strip of 40 stays in sight. The page itself does not change with
         // the key.
         EXPECT_EQ(v.scroll_delta, 560);
         EXPECT_EQ(v.page, 4u);
       }},
      {"continuous: in a low canvas Page Up scrolls at least 40",
       [](DocView& v) {
         // 60 - 40 would leave a step of 20, so the minimum of 40 applies, negative for upwards.
         v.viewport_size = {800, 60};
       },
       {{{Key::PageUp}}},
       [](const DocView& v) { EXPECT_EQ(v.scroll_delta, -40); }},
      {"continuous: arrows and page keys add up",
       {},
       {{{Key::ArrowDown}, {Key::ArrowDown}, {Key::ArrowUp}, {Key::PageDown}}},
       [](const DocView& v) { EXPECT_EQ(v.scroll_delta, 560); }},
      {"continuous: with Ctrl Page Down steps a page and the arrows only step",
       {},
       {{{Key::PageDown, kCtrl}, {Key::ArrowDown, kCtrl}}},
       [](const DocView& v) {
         // Two keys ask for the next page in this frame, yet the view moves by one, 4 to 5, and
         // neither key adds to the scroll.
         EXPECT_EQ(v.page, 5u);
         EXPECT_EQ(v.scroll_delta, 0);
       }},
      {"continuous: with Ctrl Page Up steps back and nothing scrolls",
       {},
       {{{Key::PageUp, kCtrl}, {Key::ArrowUp, kCtrl}}},
       [](const DocView& v) {
         EXPECT_EQ(v.page, 3u);
         EXPECT_EQ(v.scroll_delta, 0);
       }},
      {"single: Down scrolls until the bottom edge shows",
       [](DocView& v) {
         v.layout = PageLayout::Single;
         // The edge flags belong to the page in `first_shown`, and count only if that is the
         // current page.
         v.first_shown = 4;
         // The pair tells whether the top and the bottom edge are in sight. Here the bottom is
         // not, so Down still has something to scroll to.
         v.at_top_bottom = std::pair{true, false};
       },
       {{{Key::ArrowDown}}},
       [](const DocView& v) {
         EXPECT_EQ(v.scroll_delta, 40);
         EXPECT_EQ(v.page, 4u);
       }},
      {"single: Down at the bottom edge shows the next page's top",
       [](DocView& v) {
         v.layout = PageLayout::Single;
         v.first_shown = 4;
         v.at_top_bottom = std::pair{false, true};
       },
       {{{Key::ArrowDown}}},
       [](const DocView& v) {
         EXPECT_EQ(v.page, 5u);
         EXPECT_EQ(v.scroll_to, (ScrollTarget{5, 0}));
         EXPECT_EQ(v.scroll_delta, 0);
         // The flags described page 4. Kept after the turn, they could make the next Down skip
         // page 5 before it was shown.
         EXPECT_FALSE(v.at_top_bottom);
       }},
      {"single: Up at the top edge shows the previous page's bottom",
       [](DocView& v) {
         v.layout = PageLayout::Single;
         v.first_shown = 4;
         v.at_top_bottom = std::pair{true, false};
       },
       {{{Key::ArrowUp}}},
       [](const DocView& v) {
         EXPECT_EQ(v.page, 3u);
         // Going backwards lands at the bottom, so that reading continues where the previous page
         // ends.
         EXPECT_EQ(v.scroll_to, (ScrollTarget{3, 1.0f}));
       }},
      {"single: the edges of another page only scroll",
       [](DocView& v) {
         v.layout = PageLayout::Single;
         // Both edges are reported in sight, but for page 3 while the view is on 4, so they must
         // not turn the page.
         v.first_shown = 3;
         v.at_top_bottom = std::pair{true, true};
       },
       {{{Key::ArrowDown}}},
       [](const DocView& v) {
         EXPECT_EQ(v.page, 4u);
         EXPECT_EQ(v.scroll_delta, 40);
       }},
      {"single: Up at the top of the first page stays there from its top",
       [](DocView& v) {
         v.layout = PageLayout::Single;
         v.page = 0;
         v.first_shown = 0;
         // Both edges in sight is a page that fits the canvas whole; Up then tries to turn at
         // once.
         v.at_top_bottom = std::pair{true, true};
       },
       {{{Key::ArrowUp}}},
       [](const DocView& v) {
         EXPECT_EQ(v.page, 0u);
         // There is no page before 0, so the target is the top and not the bottom that a real turn
         // backwards would give.
         EXPECT_EQ(v.scroll_to, (ScrollTarget{0, 0}));
       }},
      {"single: Down at the bottom of the last page shows its top again",
       [](DocView& v) {
         v.layout = PageLayout::Single;
         v.page = 9;
         v.first_shown = 9;
         v.at_top_bottom = std::pair{true, true};
       },
       {{{Key::ArrowDown}}},
       [](const DocView& v) {
         // The step stops at the last of the 10 pages, index 9.
         EXPECT_EQ(v.page, 9u);
         EXPECT_EQ(v.scroll_to, (ScrollTarget{9, 0}));
       }},
      {"single: Page Down turns the page and does not scroll",
       [](DocView& v) { v.layout = PageLayout::Single; },
       {{{Key::PageDown}}},
       [](const DocView& v) {
         // Unlike Down, Page Down needs no edge flags here: none are set and the page still turns.
         EXPECT_EQ(v.page, 5u);
         EXPECT_EQ(v.scroll_delta, 0);
       }},
      {"two-up with cover: Right from 0 goes to 1",
       [](DocView& v) {
         v.layout = PageLayout::TwoUp;
         // With a cover, page 0 stands alone and the pairs are 1-2, 3-4, 5-6 and so on. A step
         // goes to the first page of the neighbouring pair.
         v.two_up_cover = true;
         v.page = 0;
       },
       {{{Key::ArrowRight}}},
       [](const DocView& v) { EXPECT_EQ(v.page, 1u); }},
      {"two-up with cover: Right from 1 goes to 3, Left back to 1",
       [](DocView& v) {
         v.layout = PageLayout::TwoUp;
         v.two_up_cover = true;
         v.page = 1;
       },
       {{{Key::ArrowRight}}, {{Key::ArrowLeft}}, {{Key::ArrowRight}}},
       [](const DocView& v) {
         EXPECT_EQ(v.page, 3u);
         // The history keeps the page each step left: 1 for 3, 3 for 1, then 1 for 3 again.
         EXPECT_EQ(v.back_history, (std::vector<std::size_t>{1, 3, 1}));
       }},
      {"two-up with cover: Right from 2 goes to 3",
       [](DocView& v) {
         v.layout = PageLayout::TwoUp;
         v.two_up_cover = true;
         // Page 2 is the right half of the pair 1-2, so the step is only one page, not a fixed
         // two.
         v.page = 2;
       },
       {{{Key::ArrowRight}}},
       [](const DocView& v) { EXPECT_EQ(v.page, 3u); }},
      {"two-up with cover: Left from 4 goes to 1",
       [](DocView& v) {
         // The fresh view is on page 4, in the pair 3-4; the pair before it starts at 1.
         v.layout = PageLayout::TwoUp;
         v.two_up_cover = true;
       },
       {{{Key::ArrowLeft}}},
       [](const DocView& v) { EXPECT_EQ(v.page, 1u); }},
      {"two-up with cover: Left from 2 goes to 0",
       [](DocView& v) {
         v.layout = PageLayout::TwoUp;
         v.two_up_cover = true;
         v.page = 2;
       },
       {{{Key::ArrowLeft}}},
       [](const DocView& v) { EXPECT_EQ(v.page, 0u); }},
      {"Home and End in one frame end on the last page",
       {},
       {{{Key::End}, {Key::Home}}},
       [](const DocView& v) {
         // The keys are pressed End first, yet Home is handled first: 4 to 0, then 0 to 9. The
         // history of 4 and 0 shows that order.
         EXPECT_EQ(v.page, 9u);
         EXPECT_EQ(v.back_history, (std::vector<std::size_t>{4, 0}));
       }},
      {"Right and Page Down in one frame step once",
       [](DocView& v) { v.layout = PageLayout::Single; },
       {{{Key::ArrowRight}, {Key::PageDown}}},
       [](const DocView& v) { EXPECT_EQ(v.page, 5u); }},
      {"Ctrl+G with no current hit goes to the first",
       with_hits,
       {{{Key::G, kCtrl}}},
       [](const DocView& v) {
         // Moving to a hit also moves the view to its page, here from 4 to 2.
         EXPECT_EQ(v.find->current, std::optional<std::size_t>(0));
         EXPECT_EQ(v.page, 2u);
       }},
      {"Ctrl+Shift+G with no current hit goes to the last",
       with_hits,
       {{{Key::G, kCtrlShift}}},
       [](const DocView& v) {
         EXPECT_EQ(v.find->current, std::optional<std::size_t>(2));
         EXPECT_EQ(v.page, 6u);
       }},
      {"Ctrl+G wraps from the last hit and Ctrl+Shift+G back",
       [](DocView& v) {
         with_hits(v);
         // From the last hit, index 2, the three frames go to 0, back round to 2, then to 1.
         v.find->current = 2;
       },
       {{{Key::G, kCtrl}}, {{Key::G, kCtrlShift}}, {{Key::G, kCtrlShift}}},
       [](const DocView& v) { EXPECT_EQ(v.find->current, std::optional<std::size_t>(1)); }},
      {"Ctrl+[ and Ctrl+] go back and forth",
       [](DocView& v) { v.go_to_page(8); },
       {{{Key::OpenBracket, kCtrl}}, {{Key::CloseBracket, kCtrl}}, {{Key::OpenBracket, kCtrl}}},
       [](const DocView& v) {
         EXPECT_EQ(v.page, 4u);
         // The jump to 8 recorded page 4. Back returns to 4, forward to 8 and back to 4 again,
         // which leaves 8 as the one page ahead.
         EXPECT_EQ(v.forward_history, (std::vector<std::size_t>{8}));
       }},
  };
  return all;
}

TEST(CanvasKeys, EachKeyDoesWhatItSays) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    ui::Harness h;
    DocView view = fresh_view();
    if (c.setup) c.setup(view);
    // A setup that moves the view, such as go_to_page, can leave a target behind; cleared here, so
    // that a target found by the check comes from the keys.
    view.scroll_to.reset();
    std::string field;
    testing::FakeClipboard clipboard;
    auto content = [&](ui::Ui& ui) {
      // The shortcuts run before the text field is drawn, so they see the focus it gained in an
      // earlier frame.
      canvas::shortcuts(view, ui.ctx(), &clipboard);
      if (c.text_field) ui.text_field(field, "", true);
    };
    // Two frames without keys let the text field take the focus first. The assertion below makes
    // sure that a case really runs with the focus it claims.
    h.frame(content);
    h.frame(content);
    ASSERT_EQ(h.ctx().wants_keyboard_input(), c.text_field);
    for (const std::vector<Press>& keys : c.frames) {
      // All keys of a frame are queued before it is drawn, so the shortcuts meet them together and
      // their own order decides, not the order of pressing.
      for (const Press& p : keys) h.key(p.key, p.modifiers);
      h.frame(content);
    }
    c.check(view);
  }
}

TEST(CanvasKeys, CopyPutsTheSelectedTextOnTheClipboard) {
  ui::Harness h;
  DocView view = fresh_view();
  std::vector<render::TextGlyph> glyphs(3);
  for (std::size_t i = 0; i < 3; ++i) {
    // The glyphs read "x", "y" and "z", in boxes 10 wide side by side.
    glyphs[i].text = std::string(1, static_cast<char>('x' + i));
    glyphs[i].rect = {10.0f * i, 0, 10.0f * i + 10, 12};
  }
  // The layer is stored under page 4, the page the selection below names.
  view.text_layers[4] =
      std::make_shared<const render::PageText>(glyphs, std::vector<std::uint32_t>{0, 0, 0}, std::vector<bool>(3));
  testing::FakeClipboard clipboard;
  auto content = [&](ui::Ui& ui) { canvas::shortcuts(view, ui.ctx(), &clipboard); };
  h.push(ui::event::Copy{});
  h.frame(content);
  EXPECT_TRUE(clipboard.texts.empty()) << "nothing selected";
  // The selection runs backwards, from glyph 2 to glyph 1, as after a drag to the left. Both ends
  // are included and the text still comes in reading order, "yz".
  view.selection = Selection{Selection::Glyphs{2, 1}, 4};
  h.push(ui::event::Copy{});
  h.frame(content);
  EXPECT_EQ(clipboard.texts, (std::vector<std::string>{"yz"}));
  // Without a clipboard the copy goes nowhere and the other keys still work.
  h.push(ui::event::Copy{});
  h.key(ui::Key::End, {});
  auto without = [&](ui::Ui& ui) { canvas::shortcuts(view, ui.ctx(), nullptr); };
  // The selection is still there, so the copy has text to give; without a clipboard it must not
  // turn up in the frame's output instead.
  EXPECT_FALSE(h.frame(without).copied_text);
  EXPECT_EQ(clipboard.texts.size(), 1u);
  // End in the same frame as the copy still reaches the last page.
  EXPECT_EQ(view.page, 9u);
}

}  // namespace
}  // namespace tavrel::desktop
