// The docking surface in the headless harness: gestures on tabs, menus,
// groups, stacks, separators and floating windows, and the actions they give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "../../quarn_ui/tests/random_layouts.h"
#include "ui/dock.h"
#include "ui/harness.h"

namespace tavrel::ui::docking {
namespace {

namespace q = quarn_ui;
using q::testing::A;
using q::testing::E;
using q::testing::F;
using q::testing::hsplit;
using q::testing::L;
using q::testing::stack;
using q::testing::tabs;
using q::testing::vsplit;

// A content that records what the surface asked of it.
struct RecordingContent final : DockContent<int> {
  // Panels in the order their bodies were drawn; Surface::frame() clears the list first, so it
  // describes the latest frame.
  std::vector<int> bodies;
  // Not cleared between frames: a panel that is no longer drawn keeps its old rectangle. Whether a
  // body was drawn must be read from bodies.
  std::map<int, Rect> body_rects;
  void body(Ui& ui, const int& panel) override {
    bodies.push_back(panel);
    body_rects[panel] = ui.available_rect();
  }
  // Titles and action texts pass through unchanged, so the tests can find nodes by title_of() and
  // by the style's own texts.
  std::string label(Ui&, const int&, const std::string& title, const DockStyle&, Color32) override { return title; }
  std::string action_label(Ui&, std::string_view text, const DockStyle&, Color32) override { return std::string(text); }
  void panel_menu(Ui&, const int&) override {}
  float group_header_width(std::span<const int>, const int&, bool) override { return 0; }
  void group_header(Ui&, std::span<const int>, const int&, bool) override {}
};

// The tests filter menu entries by the prefix "Panel " with its space, which separates panels from
// actions such as "Float panel".
std::string title_of(int panel) { return "Panel " + std::to_string(panel); }

// One dock area over a layout of int panels, drawn at `area` in a harness
// of 1000 by 800 points.
struct Surface {
  // Keeps its state between frames, so input queued by one helper is consumed by the next frame().
  Harness h{{1000, 800}};
  L layout;
  Rect area{{0, 0}, {1000, 800}};
  std::map<int, Permissions> perms;  // absent: every permission
  std::map<int, SizeLimits> lims;    // absent: no limit
  std::optional<DockStyle> style;
  RecordingContent content;
  Id id = Id::from("dock-test");
  // Handed to the surface in each frame until a test resets it.
  std::optional<int> focus_request;
  // Apply the frame's actions as the caller would.
  bool apply = false;

  // Looks the panel up at call time, so a test may fill perms after building the Surface. The
  // lambda holds this: a copied or moved Surface would still read the maps of the first one.
  PermissionsFn<int> permissions = [this](const int& p) {
    auto it = perms.find(p);
    return it == perms.end() ? Permissions::all() : it->second;
  };
  LimitsFn<int> limits = [this](const int& p) {
    auto it = lims.find(p);
    return it == lims.end() ? SizeLimits{} : it->second;
  };
  TitleFn<int> title = title_of;

  // Draws the surface once inside area and returns what it gave. Input has to be queued before the
  // call, and nodes can be looked up after it.
  DockOutput<int> frame() {
    DockOutput<int> out;
    content.bodies.clear();
    h.frame([&](Ui& ui) {
      ui.child(Id::from("dock-region"), area, [&](Ui& region) {
        // Without a style set by the test, the style is derived anew from the current look in each
        // frame.
        const DockStyle s = style ? *style : DockStyle::from_ui(region);
        out = DockArea<int>{{}, id, focus_request}.show_customized(region, layout, s, title, permissions, limits,
                                                                   content);
      });
    });
    if (apply) {
      // Applied after drawing, so the access tree still shows the layout from before these actions
      // until the next frame. Refusals are dropped on purpose.
      for (const A& a : out.actions) (void)layout.apply_with_permissions(a, permissions);
    }
    return out;
  }
  // The recorded node of this role and label.
  const AccessNode* node(std::string_view label, Role role) const {
    // The first match in tree order is returned, so with several equal labels the earliest node is
    // taken. The pointer leads into the harness's tree; the tests read it before they draw another
    // frame.
    for (const AccessNode& n : h.access_tree().nodes) {
      if (n.role == role && n.label && *n.label == label) return &n;
    }
    return nullptr;
  }
  Vec2 centre(std::string_view label, Role role) const {
    const AccessNode* n = node(label, role);
    // EXPECT rather than ASSERT, because ASSERT needs a void function. A missing node is recorded
    // as a failure and the origin is returned, so the test runs on.
    EXPECT_NE(n, nullptr) << label;
    return n && n->bounds ? n->bounds->center() : Vec2{};
  }
  // Keeps tree order, which the menu tests compare with the expected order of entries.
  std::vector<std::string> labels(Role role) const {
    std::vector<std::string> out;
    for (const AccessNode& n : h.access_tree().nodes) {
      if (n.role == role && n.label) out.push_back(*n.label);
    }
    return out;
  }
  // Presses at `from` and moves by `step` for `frames` frames, collecting the
  // actions; the button stays down.
  std::vector<A> drag(Vec2 from, Vec2 step, int frames) {
    // Draws one frame for the press and one for each step, so a step of {40, 30} over 8 frames
    // takes 9 frames and ends 320 right of and 240 below the start. The pointer moves before the
    // press, so that the press lands on the widget at from.
    std::vector<A> all;
    h.move_pointer(from);
    h.press();
    // The loop's reference to the member keeps the whole returned DockOutput alive until the loop
    // ends.
    for (const A& a : frame().actions) all.push_back(a);
    Vec2 at = from;
    for (int i = 0; i < frames; ++i) {
      at = at + step;
      h.move_pointer(at);
      for (const A& a : frame().actions) all.push_back(a);
    }
    return all;
  }
  // The drop is decided in the frame that sees the button go up, so the release and that frame
  // belong together.
  std::vector<A> release() {
    h.release();
    return frame().actions;
  }
  void click_node(std::string_view label, Role role) {
    const AccessNode* n = node(label, role);
    ASSERT_NE(n, nullptr) << label;
    // Only queues the request; its effect shows in the next frame(). The ASSERT above leaves just
    // this helper, and the calling test continues.
    h.access_request(Id{n->id}, AccessAction::Click);
  }
  void open_tab_menu(int panel) {
    // The tab must have been drawn already, so tests call frame() once before they open a menu.
    // The pointer stays over the tab afterwards.
    h.move_pointer(centre(title_of(panel), Role::Tab));
    h.press(PointerButton::Secondary);
    frame();
    h.release(PointerButton::Secondary);
    frame();
    frame();  // the menu measured, then shown
  }
};

// Picks the actions of one kind and keeps their order, so a test can ignore other kinds given in
// the same frames. V must be one of the alternatives of A::value.
template <class V>
std::vector<V> only(const std::vector<A>& actions) {
  std::vector<V> out;
  for (const A& a : actions) {
    if (const auto* v = std::get_if<V>(&a.value)) out.push_back(*v);
  }
  return out;
}

// Style ---------------------------------------------------------------------------

TEST(DockAreaStyle, FromTheLookIsValidAndEachCheckedSizeHasItsBounds) {
  Harness h;
  DockStyle base;
  // from_ui() needs a Ui, which exists only inside a frame.
  h.frame([&](Ui& ui) { base = DockStyle::from_ui(ui); });
  EXPECT_TRUE(base.valid());
  EXPECT_EQ(base.float_label, "Float panel");
  EXPECT_EQ(base.resize_window_label, "Resize panel window");
  // Comparisons with NaN are false, so a check written as "below the minimum or above the maximum"
  // would let it pass. It has to be rejected as well.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    void (*change)(DockStyle&, float);
  } sizes[] = {
      {"header_height", [](DockStyle& s, float v) { s.header_height = v; }},
      {"split_gap", [](DockStyle& s, float v) { s.split_gap = v; }},
      {"min_panel_size", [](DockStyle& s, float v) { s.min_panel_size = v; }},
      {"stroke width", [](DockStyle& s, float v) { s.stroke.width = v; }},
      {"font size", [](DockStyle& s, float v) { s.font.size = v; }},
  };
  for (const Case& c : sizes) {
    // 4097 lies just above the upper bound; 4096 itself is accepted further down, so the bound is
    // inclusive.
    for (float bad : {4097.0f, -1.0f, nan}) {
      DockStyle s = base;
      c.change(s, bad);
      EXPECT_FALSE(s.valid()) << c.what << " " << bad;
    }
    DockStyle s = base;
    c.change(s, 4096);
    EXPECT_TRUE(s.valid()) << c.what;
  }
  // The unary plus turns the lambdas into plain function pointers. Without it they have different
  // types and the braced list would not compile. Zero is refused for header height and font size,
  // but allowed for the gap below.
  for (auto zero : {+[](DockStyle& s) { s.header_height = 0; }, +[](DockStyle& s) { s.font.size = 0; }}) {
    DockStyle s = base;
    zero(s);
    EXPECT_FALSE(s.valid());
  }
  DockStyle gap = base;
  gap.split_gap = 0;
  EXPECT_TRUE(gap.valid());
}

TEST(DockAreaStyle, WeakTextIsTheTextColourScaledWhenNoneIsSet) {
  Harness h;
  Style look = h.ctx().style();
  look.visuals.override_text_color = Color32{200, 200, 200, 255};
  // The override has to be empty for the factor to count, as the second half of the test shows.
  look.visuals.weak_text_override.reset();
  look.visuals.weak_text_factor = 0.6f;
  h.ctx().set_style(look);
  DockStyle s;
  h.frame([&](Ui& ui) { s = DockStyle::from_ui(ui); });
  EXPECT_EQ(s.text_color, (Color32{200, 200, 200, 255}));
  // All four channels are scaled, alpha too: 200 × 0.6 = 120 and 255 × 0.6 = 153.
  EXPECT_EQ(s.weak_text_color, (Color32{120, 120, 120, 153}));
  look.visuals.weak_text_override = Color32{1, 2, 3, 4};
  h.ctx().set_style(look);
  h.frame([&](Ui& ui) { s = DockStyle::from_ui(ui); });
  // A set override is taken as it is, without the factor.
  EXPECT_EQ(s.weak_text_color, (Color32{1, 2, 3, 4}));
}

// Tabs and the tab menu -----------------------------------------------------------------

TEST(DockAreaTabs, ClickActivatesOnceAndFocusesSecondaryClickOpensTheMenu) {
  Surface s;
  s.layout.root = hsplit(tabs({1, 2}), tabs({3}));
  s.frame();
  s.h.move_pointer(s.centre("Panel 2", Role::Tab));
  s.h.press();
  std::vector<A> all = s.frame().actions;
  s.h.release();
  const auto out = s.frame();
  all.insert(all.end(), out.actions.begin(), out.actions.end());
  // Actions of the press frame and the release frame are joined, so the test holds whichever of
  // them activates, but fails if both do.
  EXPECT_EQ(all, (std::vector<A>{A::Activate{2}}));

  s.h.press();
  // The earlier Activate was not applied, so panel 2 is still the hidden tab here. Focus is
  // reported in the press frame already.
  EXPECT_EQ(s.frame().focused, 2);
  s.h.release();
  s.frame();

  s.open_tab_menu(3);
  EXPECT_NE(s.node("Float panel", Role::MenuItem), nullptr);
  // A menu that is merely open gives no action.
  EXPECT_TRUE(s.frame().actions.empty());
}

TEST(DockAreaTabs, APanelThatMayNotMoveIsClickedButNeverDragged) {
  Surface s;
  s.layout.root = hsplit(tabs({1, 2}), tabs({3}));
  // The first flag permits moving. The menu test below shows the next two at work, floating and
  // closing, and the submenu test the fourth, accepting tabs.
  s.perms[2] = {false, true, true, true};
  s.frame();
  std::vector<A> all = s.drag(s.centre("Panel 2", Role::Tab), {40, 30}, 8);
  const auto released = s.release();
  all.insert(all.end(), released.begin(), released.end());
  // The drag record is missing altogether, so the release has nothing to drop.
  EXPECT_FALSE(s.h.ctx().data_get<Drag<int>>(drag_key(s.id)));
  EXPECT_TRUE(only<A::Move>(all).empty());
  EXPECT_TRUE(only<A::Float>(all).empty());

  s.h.move_pointer(s.centre("Panel 2", Role::Tab));
  s.h.press();
  s.frame();
  s.h.release();
  // For this panel the activation is expected in the release frame; the output of the press frame
  // is not looked at.
  EXPECT_EQ(s.frame().actions, (std::vector<A>{A::Activate{2}}));
}

TEST(DockAreaTabs, MenuEntriesFollowThePanelsFlags) {
  // Floating needs the first two flags together: {true, false, ...} offers the move entry without
  // the float entry, and {false, true, ...} offers neither. Closing depends on the third flag
  // alone.
  struct Case {
    Permissions flags;
    bool float_entry, move_entry, close_entry;
  } cases[] = {
      {{true, true, true, true}, true, true, true},       {{false, false, false, true}, false, false, false},
      {{false, true, false, false}, false, false, false}, {{false, false, true, false}, false, false, true},
      {{true, false, false, false}, false, true, false},  {{true, false, true, false}, false, true, true},
  };
  for (const Case& c : cases) {
    // A new Surface for each case, so no open menu or pointer state carries over.
    Surface s;
    s.layout.root = hsplit(tabs({1, 2}), tabs({3}));
    s.perms[1] = c.flags;
    s.frame();
    s.open_tab_menu(1);
    EXPECT_EQ(s.node("Float panel", Role::MenuItem) != nullptr, c.float_entry);
    EXPECT_EQ(s.node("Move to group", Role::MenuItem) != nullptr, c.move_entry);
    EXPECT_EQ(s.node("Close panel", Role::MenuItem) != nullptr, c.close_entry);
  }
}

TEST(DockAreaTabs, FloatPanelPlacesTheGroupMovedAndKeptInsideTheWindow) {
  // The floated rectangle is the group's own moved by 24 points both ways: 100 + 24 = 124 and 50 +
  // 24 = 74. In the second case 924 and 724 would stick out of the 1000 by 800 area, so they are
  // held at 1000 - 300 = 700 and 800 - 200 = 600.
  struct Case {
    q::WindowRect window;
    q::WindowRect floated;
  } cases[] = {
      {{100, 50, 300, 200}, {124, 74, 300, 200}},
      {{900, 700, 300, 200}, {700, 600, 300, 200}},
  };
  for (const Case& c : cases) {
    Surface s;
    s.layout.root = tabs({1});
    s.layout.floating.push_back(F{{2}, 0, c.window});
    s.frame();
    s.open_tab_menu(2);
    s.click_node("Float panel", Role::MenuItem);
    EXPECT_EQ(s.frame().actions, (std::vector<A>{A::Float{2, c.floated}}));
    // The entry is still drawn in the frame that handles the click, so its absence is checked one
    // frame later.
    s.frame();
    EXPECT_EQ(s.node("Float panel", Role::MenuItem), nullptr) << "the menu closed";
  }
}

TEST(DockAreaTabs, MoveSubmenuListsOtherPanelsThatAcceptTabsTreeFirst) {
  Surface s;
  s.layout.root = hsplit(tabs({1, 2}), vsplit(tabs({3}), tabs({5})));
  s.layout.floating.push_back(F{{4}, 0, {500, 400, 300, 200}});
  // The cleared fourth flag keeps panel 5 out of the list. Panel 2 stays in it although it shares
  // the group with panel 1, and the floating panel 4 comes last.
  s.perms[5] = {true, true, true, false};
  s.frame();
  s.open_tab_menu(1);
  s.click_node("Move to group", Role::MenuItem);
  // One frame takes the click and the next shows the submenu, as with the tab menu itself.
  s.frame();
  s.frame();
  std::vector<std::string> entries;
  for (const std::string& l : s.labels(Role::MenuItem)) {
    if (l.starts_with("Panel ")) entries.push_back(l);
  }
  EXPECT_EQ(entries, (std::vector<std::string>{"Panel 2", "Panel 3", "Panel 4"}));
  s.click_node("Panel 4", Role::MenuItem);
  // The menu asks for a tab placement, whereas a drop on a group's centre gives a split placement
  // with the Center zone.
  EXPECT_EQ(s.frame().actions, (std::vector<A>{A::Move{1, 4, q::Placement<int>::tab()}}));
  s.frame();
  EXPECT_EQ(s.node("Float panel", Role::MenuItem), nullptr) << "the submenu and the menu closed";
}

// Groups ---------------------------------------------------------------------------------

TEST(DockAreaGroups, ALonePanelWithoutFlagsDrawsOnlyItsBody) {
  Surface s;
  s.layout.root = tabs({1});
  s.perms[1] = Permissions::none();
  s.frame();
  EXPECT_EQ(s.content.bodies, std::vector<int>{1});
  // The body covers the whole area: no header height is taken off and, as the loop below checks,
  // no outline is drawn.
  EXPECT_EQ(s.content.body_rects[1], s.area);
  EXPECT_EQ(s.node("Panel 1", Role::Tab), nullptr);
  for (const PaintedShape& shape : s.h.shapes()) EXPECT_NE(shape.kind, PaintedShape::Kind::RectStroke);
}

TEST(DockAreaGroups, HiddenTabsFillTheOverflowMenuInFitOrder) {
  Surface s;
  std::vector<int> panels{1, 2, 3, 4, 5, 6, 7, 8};
  // The group is fixed at 200 points, too narrow for eight tabs. The active index 5 is panel 6,
  // and the same index goes into fit() below.
  s.layout.root = hsplit(tabs(panels, 5), tabs({9}), q::SplitSize::fixed_first(200));
  s.frame();
  std::vector<float> widths;
  DockStyle style;
  // This frame reads the style and draws no dock. The surface is drawn again further down before
  // its button is looked up.
  s.h.frame([&](Ui& ui) { style = DockStyle::from_ui(ui); });
  for (int p : panels) widths.push_back(s.h.ctx().text_width(style.font, title_of(p)) + 24);
  // The expected order comes from the layout library's own fit(), fed with the text widths plus 24
  // points, so the test does not depend on the font's exact measures.
  const auto fit = q::tabs::fit(widths, 5, 200, 40, 22);
  // With nothing hidden there would be no menu to test, and front() below would be invalid.
  ASSERT_FALSE(fit.hidden.empty());
  s.frame();
  s.click_node("Panels", Role::Button);
  s.frame();
  s.frame();
  std::vector<std::string> entries;
  for (const std::string& l : s.labels(Role::MenuItem)) {
    if (l.starts_with("Panel ")) entries.push_back(l);
  }
  std::vector<std::string> expected;
  // hidden holds positions in panels, not panel values: position 0 stands for panel 1.
  for (std::size_t i : fit.hidden) expected.push_back(title_of(panels[i]));
  EXPECT_EQ(entries, expected);
  s.click_node(expected.front(), Role::MenuItem);
  const auto out = s.frame();
  EXPECT_EQ(out.actions, (std::vector<A>{A::Activate{panels[fit.hidden.front()]}}));
  EXPECT_EQ(out.focused, panels[fit.hidden.front()]);
}

TEST(DockAreaGroups, AGripDragMovesTheWindowEachFrameButNotInAFrameWithEscape) {
  Surface s;
  s.layout.root = tabs({1});
  const q::WindowRect start{100, 100, 400, 300};
  s.layout.floating.push_back(F{{4, 5}, 1, start});
  s.frame();
  const Vec2 grip = s.centre("Move to group", Role::Button);
  s.h.move_pointer(grip);
  s.h.press();
  s.frame();
  for (int i = 1; i <= 3; ++i) {
    // Measured from the grip's first position, so the pointer advances by {10, 5} per frame. As
    // the layout stays at its start, each frame gives 100 + 10 and 100 + 5 again, not a growing
    // sum.
    s.h.move_pointer(grip + Vec2{10.0f * i, 5.0f * i});
    const auto moves = only<A::MoveFloating>(s.frame().actions);
    ASSERT_EQ(moves.size(), 1u);
    // The window is named by its first panel, 4, although 5 is in it too.
    EXPECT_EQ(moves[0].panel, 4);
    EXPECT_EQ(moves[0].rect, (q::WindowRect{110, 105, 400, 300})) << "the layout is not applied: one step each";
  }
  s.h.move_pointer(grip + Vec2{60, 30});
  // The pointer moved in the same frame. The single expected action shows that Escape wins and
  // that no step of the move comes with it.
  s.h.key(Key::Escape);
  EXPECT_EQ(s.frame().actions, (std::vector<A>{A::MoveFloating{4, start}})) << "back where the drag began";
}

TEST(DockAreaGroups, AClickOnTheOverflowButtonOpensAndClosesItsMenu) {
  Surface s;
  s.layout.root = hsplit(tabs({1, 2, 3, 4, 5, 6, 7, 8}), tabs({9}), q::SplitSize::fixed_first(200));
  s.frame();
  // Taken once, since the button does not move while the menu opens and closes.
  const Vec2 button = s.centre("Panels", Role::Button);
  auto click = [&] {
    s.h.move_pointer(button);
    s.h.press();
    s.frame();
    s.h.release();
    s.frame();
    s.frame();
  };
  // Counts panel entries, so other menu items do not hide a closed overflow menu.
  auto entries = [&] {
    std::size_t n = 0;
    for (const std::string& l : s.labels(Role::MenuItem)) n += l.starts_with("Panel ") ? 1 : 0;
    return n;
  };
  click();
  EXPECT_GT(entries(), 0u);
  click();
  EXPECT_EQ(entries(), 0u);
  click();
  EXPECT_GT(entries(), 0u);
  s.h.key(Key::Escape);
  s.frame();
  s.frame();
  EXPECT_EQ(entries(), 0u);
}

// The surface's memory records ----------------------------------------------------------

TEST(DockAreaState, OwnedWidgetsAreCappedAndRecordsOfAnotherTypeReadAsAbsent) {
  OwnedInteractions owned;
  // Offers one widget more than the cap. The ids already stored stay and the last one is dropped;
  // adding 1 again leaves the count as it is.
  for (std::uint64_t i = 1; i <= kMaxOwnedInteractions + 1; ++i) owned.add(Id{i});
  owned.add(Id{1});
  EXPECT_EQ(owned.ids.size(), kMaxOwnedInteractions);
  EXPECT_FALSE(owned.seen.contains(kMaxOwnedInteractions + 1));

  // An int under the drag's key is no drag: a release does nothing.
  Surface s;
  s.layout.root = hsplit(tabs({1, 2}), tabs({3}));
  s.frame();
  s.h.ctx().data_insert(drag_key(s.id), 7);
  // A point in the body of panel 3, away from tabs and separators, so the press starts no drag
  // that would replace the int.
  s.h.move_pointer({700, 400});
  s.h.press();
  s.frame();
  EXPECT_TRUE(s.release().empty());
  // The foreign value is left in place, neither removed nor overwritten.
  EXPECT_EQ(s.h.ctx().data_get<int>(drag_key(s.id)), 7);
}

TEST(DockAreaState, CancellingStopsOnlyADragOfTheAreasOwnWidgets) {
  for (bool own : {true, false}) {
    Surface s;
    s.layout.root = hsplit(tabs({1, 2}), tabs({3}));
    s.frame();
    const Id other = Id::from("elsewhere");
    if (own) {
      // A drag without movement: the pressed tab is already the dragged widget, which is enough
      // for cancel_drag().
      s.drag(s.centre("Panel 2", Role::Tab), {0, 0}, 1);
    } else {
      s.h.move_pointer({900, 700});
      s.h.press();
      // Drawn without the dock, so the dragged widget is not among those the surface recorded as
      // its own.
      s.h.frame([&](Ui& ui) { ui.interact(Rect{{880, 680}, {920, 720}}, other, Sense::draggable()); });
    }
    ASSERT_TRUE(s.h.ctx().dragged());
    cancel_drag<int>(s.h.ctx(), s.id);
    // cancel_drag() stops its own widget's drag and leaves the other running. The surface's two
    // records are gone in both cases.
    EXPECT_EQ(s.h.ctx().dragged().has_value(), !own);
    EXPECT_FALSE(s.h.ctx().data_get<Drag<int>>(drag_key(s.id)));
    EXPECT_FALSE(s.h.ctx().data_get<OwnedInteractions>(owned_key(s.id)));
  }
}

// Stacks -------------------------------------------------------------------------------

TEST(DockAreaStacks, HeightIsSharedBetweenHeadersAndOpenBodies) {
  // Three headers of 26 take 78 of 300 points, and the remaining 222 give 74 to each body. Twenty
  // headers would need 520 of 200 points, so they shrink to 200 / 20 = 10 and nothing remains for
  // the bodies.
  struct Case {
    int entries;
    float height, header, body;
  } cases[] = {{3, 300, 26, 74}, {20, 200, 10, 0}};
  for (const Case& c : cases) {
    Surface s;
    std::vector<E> entries;
    for (int i = 1; i <= c.entries; ++i) entries.emplace_back(i);
    s.layout.root = stack(entries);
    s.area = {{0, 0}, {400, c.height}};
    s.frame();
    for (int i = 1; i <= c.entries; ++i) {
      const AccessNode* tab = s.node(title_of(i), Role::Tab);
      ASSERT_NE(tab, nullptr);
      EXPECT_NEAR(tab->bounds->height(), c.header, 1e-3);
      if (c.body > 0) {
        EXPECT_NEAR(s.content.body_rects[i].height(), c.body, 1e-3);
      }
    }
    if (c.body == 0) {
      // Without height a body is not drawn at all, rather than drawn in an empty rectangle.
      EXPECT_TRUE(s.content.bodies.empty());
    }
  }
}

TEST(DockAreaStacks, AHandleDragGivesTwoHeightsKeepingTheirSum) {
  Surface s;
  // The first two entries have heights of their own and the third takes what is left. The first
  // handle found lies between panels 1 and 2.
  s.layout.root = stack({E(1, true, 100.0f), E(2, true, 50.0f), E(3, true)});
  s.area = {{0, 0}, {400, 400}};
  s.frame();
  const AccessNode* handle = s.node("Resize panels", Role::Splitter);
  ASSERT_NE(handle, nullptr);
  const auto resized = only<A::ResizeStack>(s.drag(handle->bounds->center(), {0, 12}, 1));
  // One action for each neighbour of the handle, upper one first. What one gains the other loses,
  // so the sum stays 100 + 50 and the third panel is not disturbed.
  ASSERT_EQ(resized.size(), 2u);
  EXPECT_EQ(resized[0].panel, 1);
  EXPECT_EQ(resized[1].panel, 2);
  EXPECT_GT(*resized[0].height, 100);
  EXPECT_NEAR(*resized[0].height + *resized[1].height, 150, 1e-3);
}

TEST(DockAreaStacks, MinimumsBeyondTheSharedSpacePinTheHandle) {
  Surface s;
  s.layout.root = stack({E(1), E(2)});
  // The minimum heights add up to 500 where 250 are free, so they are scaled in proportion: 300 /
  // 500 × 250 = 150 for the first body. Lower and upper end then meet and the handle cannot move.
  s.lims[1] = {0, 300, q::kMaxExtent, q::kMaxExtent};
  s.lims[2] = {0, 200, q::kMaxExtent, q::kMaxExtent};
  s.area = {{0, 0}, {400, 302}};  // two 26-point headers leave 250
  s.frame();
  const AccessNode* handle = s.node("Resize panels", Role::Splitter);
  ASSERT_NE(handle, nullptr);
  EXPECT_NEAR(*handle->min_value, 150, 1e-3);
  EXPECT_NEAR(*handle->max_value, 150, 1e-3);
}

// Splits -------------------------------------------------------------------------------

TEST(DockAreaSplits, ADragKeepsTheSizeKindAndStopsAtTheLimit) {
  // Moving right by 50 shrinks a fixed second side from 300 to 250, and moving left by 50 shrinks
  // a fixed first side alike. For the ratio, 996 points remain beside the 4-point gap: (498 +
  // 99.6) / 996 = 0.6. In the last case the second side would fall below zero and stops at 400.
  struct Case {
    q::SplitSize size;
    float move;
    q::SplitSize expected;
  } cases[] = {
      {q::SplitSize::fixed_second(300), 50, q::SplitSize::fixed_second(250)},
      {q::SplitSize::fixed_first(300), -50, q::SplitSize::fixed_first(250)},
      {q::SplitSize::ratio(0.5f), 99.6f, q::SplitSize::ratio(0.6f)},
      {q::SplitSize::fixed_second(450), 500, q::SplitSize::fixed_second(400)},  // panel 2's minimum
  };
  for (const Case& c : cases) {
    Surface s;
    s.layout.root = hsplit(tabs({1}), tabs({2}), c.size);
    // The move of 500 marks the one case that has a limit.
    if (c.move == 500) s.lims[2] = {400, 0, q::kMaxExtent, q::kMaxExtent};
    s.frame();
    const AccessNode* handle = s.node("Resize panels", Role::Splitter);
    ASSERT_NE(handle, nullptr);
    const auto resized = only<A::ResizeSplit>(s.drag(handle->bounds->center(), {c.move, 0}, 1));
    // The press frame gives no resize; the single moving frame gives one.
    ASSERT_EQ(resized.size(), 1u);
    // An empty path names the split at the root.
    EXPECT_TRUE(resized[0].path.empty());
    EXPECT_EQ(resized[0].size.kind, c.expected.kind);
    EXPECT_NEAR(resized[0].size.value, c.expected.value, 1e-3);
  }
}

TEST(DockAreaSplits, MinimumsBeyondTheAvailableExtentPinTheSeparator) {
  Surface s;
  s.layout.root = hsplit(tabs({1}), tabs({2}));
  // The minimums ask for 500 of the 396 points left beside the gap, so they are scaled: 300 / 500
  // × 396 = 237.6. The current value and both ends are the same.
  s.lims[1] = {300, 0, q::kMaxExtent, q::kMaxExtent};
  s.lims[2] = {200, 0, q::kMaxExtent, q::kMaxExtent};
  s.area = {{0, 0}, {400, 300}};
  s.frame();
  const AccessNode* handle = s.node("Resize panels", Role::Splitter);
  ASSERT_NE(handle, nullptr);
  EXPECT_NEAR(*handle->numeric_value, 237.6, 1e-3);
  EXPECT_NEAR(*handle->min_value, 237.6, 1e-3);
  EXPECT_NEAR(*handle->max_value, 237.6, 1e-3);
  // A drag keeps giving the one size there is.
  for (const auto& resized : only<A::ResizeSplit>(s.drag(handle->bounds->center(), {30, 0}, 2))) {
    // The default split is a ratio, so the pinned width comes back as 237.6 / 396 = 0.6 however
    // far the pointer goes.
    EXPECT_NEAR(resized.size.value, 237.6f / 396, 1e-6);
  }
}

// The frame ---------------------------------------------------------------------------

TEST(DockAreaFrame, AnInvalidLayoutReturnsItsErrorDrawsNothingAndForgetsADrag) {
  Surface s;
  s.layout.root = hsplit(tabs({1, 2}), tabs({3}));
  s.frame();
  s.drag(s.centre("Panel 2", Role::Tab), {200, 0}, 3);
  // Without a running drag the empty release at the end would prove nothing.
  ASSERT_TRUE(s.h.ctx().data_get<Drag<int>>(drag_key(s.id)));
  const L valid = s.layout;
  // Panel 2 now appears in both groups, which validation refuses.
  s.layout.root = hsplit(tabs({1, 2}), tabs({2}));
  const auto out = s.frame();
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.error->kind(), q::DockError::Kind::DuplicatePanel);
  EXPECT_TRUE(out.actions.empty());
  EXPECT_TRUE(s.h.shapes().empty());
  EXPECT_TRUE(s.content.bodies.empty());
  s.layout = valid;
  // The layout is valid again and the button was down throughout, so an empty result means that
  // the invalid frame dropped the drag record.
  EXPECT_TRUE(s.release().empty());

  s.style = DockStyle{};
  s.style->header_height = 0;
  // An invalid style is reported through the same error field as an invalid layout.
  EXPECT_EQ(s.frame().error, q::DockError(q::DockError::Kind::InvalidGeometry));
}

TEST(DockAreaFrame, TabDragsThatEndInNothing) {
  // A release under 2 points, a tab dropped back on its own docked group's
  // centre, and Escape during the drag.
  struct Case {
    Vec2 move;
    bool escape;
  } cases[] = {{{1.5f, 0}, false}, {{40, 300}, false}, {{600, 300}, true}};
  for (const Case& c : cases) {
    Surface s;
    s.layout.root = hsplit(tabs({1, 2}), tabs({3}));
    s.frame();
    s.drag(s.centre("Panel 2", Role::Tab), c.move, 1);
    if (c.escape) {
      s.h.key(Key::Escape);
      // Escape ends the drag without a drop, and the release that follows below gives nothing
      // either.
      EXPECT_TRUE(s.frame().actions.empty());
      EXPECT_FALSE(s.h.ctx().data_get<Drag<int>>(drag_key(s.id)));
    }
    EXPECT_TRUE(s.release().empty()) << c.move.x;
  }
}

TEST(DockAreaFrame, ATabDroppedOnAnotherGroupMovesIt) {
  Surface s;
  s.layout.root = hsplit(tabs({1, 2}), tabs({3}));
  s.frame();
  const Vec2 from = s.centre("Panel 2", Role::Tab);
  // Two half steps lead exactly to {750, 400}, the middle of the right half, which belongs to
  // panel 3.
  s.drag(from, {(750 - from.x) / 2, (400 - from.y) / 2}, 2);
  const auto out = s.release();
  EXPECT_EQ(out, (std::vector<A>{A::Move{2, 3, q::Placement<int>::split(q::Zone::Center)}}));
}

TEST(DockAreaFrame, AFloatingWindowsTabDroppedOnItsOwnBodyFloats) {
  Surface s;
  s.layout.root = tabs({1});
  s.layout.floating.push_back(F{{4, 5}, 0, {100, 100, 400, 300}});
  s.frame();
  const Vec2 from = s.centre("Panel 5", Role::Tab);
  // 200 points down from the tab is still inside the window's body, which ends at y = 400. In a
  // docked group such a drop gives nothing; here it floats the tab.
  s.drag(from, {0, 100}, 2);
  const auto floated = only<A::Float>(s.release());
  ASSERT_EQ(floated.size(), 1u);
  EXPECT_EQ(floated[0].panel, 5);
}

TEST(DockAreaFrame, EscapeOrLostFocusPutsADraggedWindowBack) {
  for (bool escape : {true, false}) {
    Surface s;
    s.layout.root = tabs({1});
    const q::WindowRect start{100, 100, 400, 300};
    s.layout.floating.push_back(F{{4}, 0, start});
    s.frame();
    s.drag(s.centre("Move to group", Role::Button), {20, 20}, 2);
    if (escape) {
      s.h.key(Key::Escape);
    } else {
      s.h.push(event::WindowFocused{false});
    }
    // Other moves may come first in this frame, so the last one counts: it must carry the
    // rectangle from before the drag.
    const auto moves = only<A::MoveFloating>(s.frame().actions);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), (A::MoveFloating{4, start}));
    EXPECT_FALSE(s.h.ctx().data_get<GroupDrag<int>>(group_drag_key(s.id)));
  }
}

TEST(DockAreaFrame, FourFramesOfRightOnAFocusedCornerGripWidenBy32) {
  Surface s;
  // Each frame's resize has to reach the layout, or the next frame would start from 400 again and
  // the steps would not add up.
  s.apply = true;
  s.layout.root = tabs({1});
  s.layout.floating.push_back(F{{4}, 0, {100, 100, 400, 300}});
  s.frame();
  const AccessNode* grip = s.node("Resize panel window", Role::Button);
  ASSERT_NE(grip, nullptr);
  s.h.access_request(Id{grip->id}, AccessAction::Focus);
  // The focus request takes effect in this frame, before the first key is sent.
  s.frame();
  for (int i = 0; i < 4; ++i) {
    s.h.key(Key::ArrowRight);
    s.h.key(Key::ArrowRight);
    s.frame();
  }
  // Four frames with two presses each add 32 points, 8 per frame. The grip moves the right edge,
  // so the window's origin stays.
  EXPECT_EQ(s.layout.floating[0].rect, (q::WindowRect{100, 100, 432, 300}));
}

// The surface leaves permission checks to the caller: a corner-grip resize of
// a window whose panel may not move yields a MoveFloating that the checked
// apply refuses, the layout unchanged.
TEST(DockAreaFrame, ACornerResizeOfAWindowThatMayNotMoveIsRefusedByTheCheckedApply) {
  Surface s;
  s.layout.root = tabs({1});
  s.layout.floating.push_back(F{{4}, 0, {100, 100, 400, 300}});
  s.perms[4] = {false, true, true, true};
  s.frame();
  const auto moves = only<A::MoveFloating>(s.drag(s.centre("Resize panel window", Role::Button), {30, 20}, 1));
  ASSERT_FALSE(moves.empty());
  const L before = s.layout;
  // Applied to a copy, so that the comparison below can show a refused action changing nothing.
  L after = s.layout;
  const auto applied = after.apply_with_permissions(moves.back(), s.permissions);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().kind(), q::DockError::Kind::NotPermitted);
  EXPECT_EQ(after, before);
}

TEST(DockAreaFrame, AFocusRequestRaisesItsWindowWhoseTargetsThenWin) {
  Surface s;
  s.layout.root = tabs({1});
  s.layout.floating.push_back(F{{4}, 0, {200, 200, 300, 300}});
  s.layout.floating.push_back(F{{5}, 0, {300, 300, 300, 300}});
  s.frame();
  s.frame();
  auto layers = [&] { return s.h.ctx().layer_order(); };
  // Rebuilds the window's id from the surface's id and the hash of its panel; it has to follow the
  // surface's own scheme. The last entry of layer_order() is the frontmost.
  const Id window4 = s.id.with("floating").with(std::hash<int>{}(4));
  ASSERT_FALSE(layers().empty());
  EXPECT_NE(layers().back(), window4) << "the later window starts in front";

  s.focus_request = 1;  // docked: changes nothing
  EXPECT_FALSE(s.frame().focused);
  s.focus_request = 4;
  EXPECT_EQ(s.frame().focused, 4);
  // The request also moves keyboard focus to the panel's tab.
  EXPECT_TRUE(s.h.ctx().has_focus(s.id.with("tab").with(std::hash<int>{}(4))));
  s.focus_request.reset();
  s.frame();
  EXPECT_EQ(layers().back(), window4);

  // Panel 1 dragged where the two windows overlap joins the front one.
  const Vec2 from = s.centre("Panel 1", Role::Tab);
  // {450, 450} lies in both windows, which overlap from 300 to 500 on either axis. The target is
  // the raised window 4, although 5 was added later.
  s.drag(from, (Vec2{450, 450} - from) * 0.5f, 2);
  EXPECT_EQ(s.release(), (std::vector<A>{A::Move{1, 4, q::Placement<int>::split(q::Zone::Center)}}));
}

// Random input -----------------------------------------------------------------------

TEST(DockAreaRandom, RandomInputOverRandomLayoutsGivesOnlyActionsThatApplyOrLeaveTheLayout) {
  // The fixed seed makes each run repeat the same input, so a failure can be reproduced.
  q::testing::Rng rng(47);
  std::size_t actions = 0;
  // Indexed by the alternative an action holds, so it needs at least as many slots as A::value has
  // alternatives.
  std::size_t kinds[10] = {};
  for (int round = 0; round < 40; ++round) {
    Surface s;
    q::testing::LayoutGen gen{rng};
    s.layout = gen.layout();
    ASSERT_TRUE(s.layout.validate());
    for (int p = 0; p < q::testing::kPool; ++p) {
      if (rng.chance(0.3)) s.perms[p] = {rng.chance(0.5), rng.chance(0.5), rng.chance(0.5), rng.chance(0.5)};
      // Drawn independently, so a minimum may exceed its maximum, such as 250 against 100. The
      // surface has to cope with that.
      if (rng.chance(0.3)) s.lims[p] = {rng.real(0, 300), rng.real(0, 300), rng.real(0, 900), rng.real(0, 900)};
    }
    for (int frame = 0; frame < 100; ++frame) {
      // Eight of the twelve values name an input; the other four move the pointer, so movement is
      // the most frequent input.
      switch (rng.below(12)) {
        case 0: s.h.press(); break;
        case 1: s.h.release(); break;
        case 2: s.h.press(PointerButton::Secondary); break;
        case 3: s.h.release(PointerButton::Secondary); break;
        case 4:
          s.h.key(rng.pick(std::vector<Key>{Key::Escape, Key::ArrowLeft, Key::ArrowRight, Key::ArrowUp, Key::ArrowDown,
                                            Key::Tab, Key::Enter}));
          break;
        case 5: s.h.push(event::WindowFocused{rng.chance(0.5)}); break;
        case 6:
          // Before the first frame of a round the tree may be empty, and pick() needs something to
          // pick from.
          if (!s.h.access_tree().nodes.empty()) {
            const AccessNode& n = rng.pick(s.h.access_tree().nodes);
            // The value range goes far beyond any size in the window, so requests that set a value
            // are tried with extremes too.
            s.h.access_request(Id{n.id}, static_cast<AccessAction>(rng.below(5)), rng.real(-1e6f, 1e6f));
          }
          break;
        case 7:
          // Onto a widget: a tab, a grip, a separator, a menu entry.
          if (!s.h.access_tree().nodes.empty()) {
            const AccessNode& n = rng.pick(s.h.access_tree().nodes);
            if (n.bounds) s.h.move_pointer(n.bounds->center());
          }
          break;
        // Reaches 50 points beyond each edge of the window.
        default: s.h.move_pointer({rng.real(-50, 1050), rng.real(-50, 850)}); break;
      }
      const auto out = s.frame();
      ASSERT_FALSE(out.error) << out.error->display();
      for (const A& a : out.actions) {
        ++actions;
        ++kinds[a.value.index()];
        const L before = s.layout;
        // Tried on a copy. An accepted action becomes the new layout, so later actions of the same
        // frame meet a layout they were not made for. A refused one must leave the copy equal to
        // before.
        L trial = s.layout;
        if (trial.apply_with_permissions(a, s.permissions)) {
          s.layout = std::move(trial);
        } else {
          EXPECT_EQ(trial, before);
        }
      }
    }
  }
  // The input reaches tabs, menus, grips and separators: most kinds of action
  // come up.
  EXPECT_GE(std::count_if(std::begin(kinds), std::end(kinds), [](std::size_t n) { return n > 0; }), 6) << actions;
}

}  // namespace
}  // namespace tavrel::ui::docking
