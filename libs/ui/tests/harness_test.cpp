// The framework driven headless: frames, synthetic input, focus, viewport
// commands, repaint requests, images, fonts, accessibility and plug-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/number_text.h"
#include "ui/app.h"
#include "ui/harness.h"
#include "ui/modifier_keys.h"

namespace tavrel::ui {
namespace {

TEST(Harness, ThreeFramesWithSyntheticInputFindAndClickAButton) {
  Harness h;
  int clicks = 0;
  auto content = [&](Ui& ui) {
    ui.label("Settings");
    if (ui.button("Save").clicked) ++clicks;
  };
  // A widget has no rectangle to look up before it has been drawn once.
  h.frame(content);
  const auto rect = h.rect_of("Save");
  ASSERT_TRUE(rect.has_value());
  EXPECT_GT(rect->width(), 10);
  EXPECT_GT(rect->height(), 10);
  EXPECT_GT(rect->min.y, h.rect_of("Settings")->min.y);

  h.move_pointer(rect->center());
  h.press();
  h.frame(content);
  // A press alone is no click; the click is reported in the frame that sees the release.
  EXPECT_EQ(clicks, 0);
  h.release();
  h.frame(content);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(h.rect_of("Save"), rect);
}

TEST(Harness, SeveralClicksInOneFrameReachTheWidgetsOneFrameEach) {
  Harness h;
  int clicks = 0;
  std::vector<int> counts;
  auto content = [&](Ui& ui) {
    if (ui.button("Go").clicked) ++clicks;
    // Counts are taken from releases: the first one carries 1, and the second, at the same place
    // right after it, carries 2, a double click.
    for (const PointerClick& c : ui.ctx().input().clicks) {
      if (!c.pressed) counts.push_back(c.count);
    }
  };
  h.frame(content);
  h.move_pointer(h.rect_of("Go")->center());
  // Four pointer events are queued before any frame runs. Handled all at once, they could show the
  // button just one click.
  for (int i = 0; i < 2; ++i) {
    h.press();
    h.release();
  }
  const FrameOutput out = h.frame(content);
  EXPECT_EQ(out.repaint_after, 0.0) << "the held-back events need another frame";
  // Enough frames to work off the events held back from the first one.
  h.frames(3, content);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(counts, (std::vector<int>{1, 2}));
}

TEST(Harness, KeyNamesRoundTripAndAliases) {
  // Casts each number below kKeyCount to a key, so the enumeration has to run from 0 without gaps,
  // and each key needs a name of its own.
  for (int i = 0; i < kKeyCount; ++i) {
    const Key k = static_cast<Key>(i);
    EXPECT_EQ(key_from_name(key_name(k)), k) << key_name(k);
  }
  const std::pair<std::string_view, Key> aliases[] = {
      {"A", Key::A},     {"a", Key::A},         {"3", Key::Num3},      {"Num3", Key::Num3},
      {",", Key::Comma}, {"Comma", Key::Comma}, {"Enter", Key::Enter}, {"ArrowDown", Key::ArrowDown},
      {"F5", Key::F5},   {"F35", Key::F35},
  };
  for (const auto& [name, key] : aliases) EXPECT_EQ(key_from_name(name), key) << name;
  // Single letters are accepted in either case, but longer names are matched exactly, so "enter"
  // fails where "a" passes. F35 is the last function key, and Shift is a modifier rather than a
  // key.
  for (std::string_view bad : {"", "F36", "Shift", "enter", "AB"}) {
    EXPECT_FALSE(key_from_name(bad).has_value()) << bad;
  }
}

// The window system reports a modifier key's event with the state from
// before it: a tap of Ctrl arrives as a press without Ctrl and a release
// with it. What the wheel then reads must be what is held.
TEST(Harness, AModifierKeyDecidesItsOwnModifier) {
  const Modifiers none;
  // Ctrl sets `command` as well, so the expected state needs both.
  const Modifiers ctrl{.ctrl = true, .command = true};
  const Modifiers shift{.shift = true};
  // `reported` is the state sent with the event and `held` the state after it. `other_side_down`
  // says whether the twin key on the other side of the keyboard is still pressed, in which case a
  // release must keep the modifier.
  const struct {
    Modifiers reported;
    ModifierKey key;
    bool pressed;
    bool other_side_down;
    Modifiers held;
  } rows[] = {
      {none, ModifierKey::Ctrl, true, false, ctrl},   // Ctrl goes down
      {ctrl, ModifierKey::Ctrl, false, false, none},  // and up: no sticking
      {ctrl, ModifierKey::Ctrl, false, true, ctrl},   // the other Ctrl still down
      {shift, ModifierKey::Ctrl, true, false, Modifiers{.ctrl = true, .shift = true, .command = true}},
      {Modifiers{.ctrl = true, .shift = true, .command = true}, ModifierKey::Shift, false, false, ctrl},
      {none, ModifierKey::Alt, true, false, Modifiers{.alt = true}},
      {Modifiers{.mac_cmd = true}, ModifierKey::Super, false, false, none},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(modifiers_after(r.reported, r.key, r.pressed, r.other_side_down), r.held)
        << static_cast<int>(r.key) << (r.pressed ? " down" : " up");
  }
}

TEST(Harness, ViewportCommandsAndScreenshotsArriveInALaterFrame) {
  // At scale 2 a window of 320 × 200 points is 640 × 400 pixels, the size expected of the
  // screenshot below.
  Harness h({320, 200}, 2);
  std::vector<event::Screenshot> shots;
  int frame = 0;
  auto content = [&](Ui& ui) {
    // Sent in the first frame alone; otherwise the second frame would ask for another screenshot.
    if (frame == 0) {
      ui.ctx().send_viewport_cmd(viewport::Title{"Doc"});
      ui.ctx().send_viewport_cmd(viewport::Screenshot{42});
    }
    for (auto& s : ui.ctx().input().screenshots()) shots.push_back(s);
  };
  const FrameOutput first = h.frame(content);
  ++frame;
  // Commands come out in the order they were sent, which the lookup by index relies on.
  ASSERT_EQ(first.commands.size(), 2u);
  EXPECT_EQ(std::get<viewport::Title>(first.commands[0]).title, "Doc");
  EXPECT_TRUE(shots.empty());
  h.frame(content);
  ASSERT_EQ(shots.size(), 1u);
  // The number given with the command comes back with the picture, so a caller can match the two.
  EXPECT_EQ(shots[0].user_data, 42u);
  EXPECT_EQ(shots[0].image->width, 640);
  EXPECT_EQ(shots[0].image->height, 400);
}

TEST(Harness, RepaintRequestsFromOtherThreadsWakeTheLoop) {
  Harness h;
  // The first frames may ask for repaints of their own; the test starts once none is pending.
  h.frames(3, [](Ui&) {});
  EXPECT_FALSE(h.ctx().repaint_delay().has_value()) << "an idle window waits for input";
  // Atomic, because the requests that lead to the waker come from other threads.
  std::atomic<int> woken = 0;
  h.ctx().set_waker([&] { ++woken; });
  // The threads get a copy of this handle and never touch the context itself.
  auto signal = h.ctx().repaint_signal();
  std::thread([signal] { signal->request_repaint_after(30); }).join();
  ASSERT_TRUE(h.ctx().repaint_delay().has_value());
  // Some of the 30 has passed by the time the delay is read, so the bound leaves a margin of 10.
  EXPECT_GT(*h.ctx().repaint_delay(), 20);
  std::thread([signal] { signal->request_repaint(); }).join();
  // The immediate request wins over the later one that is still pending.
  EXPECT_EQ(h.ctx().repaint_delay(), 0.0);
  EXPECT_EQ(woken, 2);
  // The waker refers to `woken`, which is destroyed before `h`, so it is taken out while both
  // still exist.
  h.ctx().set_waker({});
}

TEST(Harness, CloseRequestReachesTheFrameAndCanBeCancelled) {
  Harness h;
  bool saw_close = false;
  h.request_close();
  const FrameOutput out = h.frame([&](Ui& ui) {
    // The request shows up as input, so the content can refuse it within the same frame by sending
    // a command.
    saw_close = ui.ctx().input().close_requested;
    if (saw_close) ui.ctx().send_viewport_cmd(viewport::CancelClose{});
  });
  EXPECT_TRUE(saw_close);
  ASSERT_EQ(out.commands.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<viewport::CancelClose>(out.commands[0]));
}

TEST(Harness, TabMovesFocusAndEnterClicksTheFocusedButton) {
  Harness h;
  int a = 0;
  int b = 0;
  auto content = [&](Ui& ui) {
    // Tab follows the order in which the widgets are drawn, here "a" and then "b".
    if (ui.interact(ui.allocate_exact_size({20, 20}), Id::from("a"), Sense::clickable()).clicked) ++a;
    if (ui.interact(ui.allocate_exact_size({20, 20}), Id::from("b"), Sense::clickable()).clicked) ++b;
  };
  h.frame(content);
  h.key(Key::Tab);
  h.frame(content);
  EXPECT_EQ(h.ctx().focused(), Id::from("a"));
  // Both keys arrive in one frame. The focus moves from "a" to "b" before Enter acts, so "b" is
  // clicked and "a" is not.
  h.key(Key::Tab);
  h.key(Key::Enter);
  h.frame(content);
  EXPECT_EQ(h.ctx().focused(), Id::from("b"));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  h.key(Key::Escape);
  h.frame(content);
  EXPECT_FALSE(h.ctx().focused().has_value());
}

TEST(Harness, AccessibilityTreeListsWidgetsOnlyWhileActive) {
  Harness h;
  h.frame([](Ui& ui) { ui.button("OK"); });
  const AccessNode* ok = h.node("OK");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->role, Role::Button);
  EXPECT_TRUE(ok->supports(AccessAction::Click));
  const AccessNode* root = h.access_tree().find(h.access_tree().root);
  ASSERT_NE(root, nullptr);
  // The button is the root's one child, so nothing else of the window is listed.
  EXPECT_EQ(root->children, std::vector<std::uint64_t>{ok->id});

  // A click request of assistive technology clicks the button.
  int clicked = 0;
  // The identifier is read from the tree here, before the next frame replaces that tree.
  h.access_request(Id{ok->id}, AccessAction::Click);
  h.frame([&](Ui& ui) { clicked += ui.button("OK").clicked; });
  EXPECT_EQ(clicked, 1);

  // When inactive the frame carries no tree at all, rather than an empty one.
  h.ctx().set_accessibility_active(false);
  EXPECT_FALSE(h.frame([](Ui& ui) { ui.button("OK"); }).access.has_value());
}

// Stands on both sides of a frame: the input hook adds the waiting events to the raw input and
// clears them, so each arrives once, and the output hook counts the frames and notes the size of
// the accessibility tree, or 0 where a frame has none.
struct CountingPlugin : Plugin {
  int passes = 0;
  std::size_t last_nodes = 0;
  std::vector<Event> inject;
  std::string_view debug_name() const override { return "counting"; }
  void input_hook(Context&, RawInput& input) override {
    for (auto& e : inject) input.events.push_back(e);
    inject.clear();
  }
  void output_hook(Context&, const FrameOutput& out) override {
    ++passes;
    last_nodes = out.access ? out.access->nodes.size() : 0;
  }
};

TEST(Harness, MenusAreRecordedAsMenusHoldingTheirEntries) {
  Harness h;
  int chosen = 0;
  auto content = [&](Ui& ui) {
    const Response open = ui.button("Open menu");
    ui.menu_below(open, [&](Ui& menu) {
      if (menu.menu_button("First", "First").clicked) ++chosen;
      menu.separator();
      menu.submenu("More", "More", [&](Ui& sub) {
        (void)sub.checkbox(true, "Checked");
        sub.add_enabled(false, [](Ui& off) { (void)off.checkbox(false, "Inert"); });
      });
    });
  };
  // Each step needs the frame before it: the button has to be recorded before it can be clicked,
  // and "More" has no node until the menu is open.
  h.frame(content);
  h.access_request(Id{h.node("Open menu")->id}, AccessAction::Click);
  h.frame(content);
  h.access_request(Id{h.node("More")->id}, AccessAction::Click);
  h.frame(content);
  h.frame(content);
  const AccessTree& tree = h.access_tree();
  std::vector<const AccessNode*> menus;
  for (const AccessNode& n : tree.nodes) {
    if (n.role == Role::Menu) menus.push_back(&n);
  }
  ASSERT_EQ(menus.size(), 2u);
  // Writes a menu's children as text: a nested menu as "(menu)", since its role matters here, and
  // a child without a label as "?".
  auto labels = [&](const AccessNode& menu) {
    std::vector<std::string> out;
    for (std::uint64_t id : menu.children) {
      const AccessNode* n = tree.find(id);
      out.push_back(n->role == Role::Menu ? "(menu)" : n->label.value_or("?"));
    }
    return out;
  };
  // The separator leaves no child, and the open submenu is listed inside its parent, right after
  // the entry that opens it.
  EXPECT_EQ(labels(*menus[0]), (std::vector<std::string>{"First", "More", "(menu)"}));
  EXPECT_EQ(labels(*menus[1]), (std::vector<std::string>{"Checked", "Inert"}));
  const AccessNode* more = h.node("More");
  EXPECT_EQ(more->role, Role::MenuItem);
  EXPECT_EQ(more->expanded, true);
  const AccessNode* checked = h.node("Checked");
  EXPECT_EQ(checked->role, Role::CheckBox);
  EXPECT_EQ(checked->toggled, Toggled::True);
  EXPECT_FALSE(checked->disabled);
  // An inert entry is still listed, marked as disabled and with its state, so assistive technology
  // can read it.
  EXPECT_TRUE(h.node("Inert")->disabled);
  EXPECT_EQ(h.node("Inert")->toggled, Toggled::False);
  // The button stays where it was, outside the menus.
  EXPECT_NE(
      std::find(tree.find(tree.root)->children.begin(), tree.find(tree.root)->children.end(), h.node("Open menu")->id),
      tree.find(tree.root)->children.end());
  // Entries can be clicked while the submenu is open.
  h.access_request(Id{h.node("First")->id}, AccessAction::Click);
  h.frame(content);
  EXPECT_EQ(chosen, 1);
}

TEST(Harness, PluginsExtendTheInputAndSeeTheOutput) {
  Harness h;
  auto plugin = std::make_shared<CountingPlugin>();
  h.ctx().add_plugin(plugin);
  std::string typed;
  auto content = [&](Ui& ui) {
    typed += ui.ctx().input().text();
    ui.button("A");
  };
  h.frame(content);
  // Queued between frames, so the second frame is the one to receive it; the content reads it like
  // typed text.
  plugin->inject.push_back(event::Text{"hé"});
  h.frame(content);
  EXPECT_EQ(plugin->passes, 2);
  EXPECT_EQ(plugin->last_nodes, 2u);  // the window and the button
  EXPECT_EQ(typed, "hé");
}

TEST(Harness, KeyPressesAreCountedAndConsumedWithinTheFrame) {
  Harness h;
  int counted = -1;
  int consumed = -1;
  int left = -1;
  h.key(Key::S, {.ctrl = true});
  h.key(Key::S, {.ctrl = true});
  h.key(Key::S);
  h.frame([&](Ui& ui) {
    // Consuming removes events from the input, hence the mutable access.
    auto& in = ui.ctx().input_mut();
    counted = in.key_pressed_count(Key::S);
    // Asks for `command` and takes the two presses made with Ctrl. The plain S does not match and
    // is the one left over.
    consumed = in.count_and_consume_key({.command = true}, Key::S);
    left = in.key_pressed_count(Key::S);
  });
  EXPECT_EQ(counted, 3);
  EXPECT_EQ(consumed, 2);
  EXPECT_EQ(left, 1);
}

TEST(Harness, ShortcutsMatchWithShiftOrAltHeldBeyondTheirOwnModifiers) {
  Harness h;
  h.key(Key::Z, {.ctrl = true, .shift = true});
  h.key(Key::S, {.alt = true, .ctrl = true});
  h.key(Key::S, {.alt = true});
  std::vector<int> counts;
  h.frame([&](Ui& ui) {
    auto& in = ui.ctx().input_mut();
    // The order of these calls matters. The shortcut with Shift goes first and takes the press;
    // plain Ctrl+Z, which also matches with Shift held, then finds nothing. Asked the other way
    // round, it would have taken the press itself.
    counts.push_back(in.count_and_consume_key({.ctrl = true, .shift = true}, Key::Z));
    counts.push_back(in.count_and_consume_key({.ctrl = true}, Key::Z));
    // Takes the press with Ctrl and Alt, as the additional Alt does not stop the match. The press
    // with Alt alone lacks Ctrl and stays for the next call.
    counts.push_back(in.count_and_consume_key({.command = true}, Key::S));
    counts.push_back(in.count_and_consume_key({.alt = true}, Key::S));
  });
  EXPECT_EQ(counts, (std::vector<int>{1, 0, 1, 1}));
}

// Everything a modal lists is drawn where a renderer can show it: a field
// (which clips its own text) no longer leaves what follows it unshown, and
// a widget beyond the screen is reported.
TEST(Harness, EveryWidgetOfAModalIsDrawn) {
  Harness h({800, 600});
  struct Dialog : App {
    std::string text;
    // Extra space above the last button: 0 keeps it on the screen, while 2000 pushes it below the
    // window's height of 600.
    float below = 0;
    void ui(Context& ctx) override {
      ctx.central_panel(FrameStyle{}, [](Ui& ui) { ui.label("page"); });
      (void)ctx.modal(Id::from("dialog"), true, [&](Ui& ui) {
        ui.label("Configure");
        ui.horizontal([&](Ui& row) {
          row.label("File");
          row.text_field_with_id(row.make_id("file"), text, "File", 220, ui.ctx().style().text_style(TextStyle::Body),
                                 false);
          (void)row.button("Browse");
        });
        ui.label("Password");
        ui.add_space(below);
        (void)ui.button("Continue");
      });
    }
  } app;
  for (int i = 0; i < 3; ++i) h.frame(app);
  std::string unshown;
  // Collects the labels into one string, so a failure names the widgets and not just their number.
  for (const AccessNode* n : h.unpainted()) unshown += n->label.value_or("?") + " ";
  EXPECT_EQ(unshown, "");
  // An empty list would also result if the modal had not been drawn at all, so the button has to
  // be in the tree.
  ASSERT_TRUE(h.node("Continue"));

  app.below = 2000;
  for (int i = 0; i < 3; ++i) h.frame(app);
  unshown.clear();
  for (const AccessNode* n : h.unpainted()) unshown += n->label.value_or("?") + " ";
  EXPECT_EQ(unshown, "Continue ") << "below the screen";
}

TEST(Harness, PanelsTakeTheWindowFromItsEdgesInOrder) {
  Harness h({1000, 700});
  std::vector<Rect> rects;
  auto frame = [&] {
    rects.clear();
    // Built anew in each frame, so the width that a drag leaves behind has to be kept by the
    // context under the panel's identifier.
    struct Panels : App {
      std::vector<Rect>& out;
      explicit Panels(std::vector<Rect>& r) : out(r) {}
      void ui(Context& ctx) override {
        FrameStyle bar;
        bar.fill = Color32::rgb(1, 2, 3);
        bar.stroke = {1, Color32::rgb(4, 5, 6)};
        // Each panel takes its strip from what the earlier ones left. The top bar gets the full
        // width, the rail starts below it at 1000 − 48 = 952, the side panel ends there and starts
        // at 952 − 330 = 622, and the centre gets the rest. Another order would give other
        // rectangles.
        out.push_back(ctx.side_panel(Id::from("top"), {PanelSide::Top, 38, std::nullopt, bar}, [](Ui&) {}));
        out.push_back(ctx.side_panel(Id::from("rail"), {PanelSide::Right, 48, std::nullopt, bar}, [](Ui&) {}));
        // The pair is the range of widths the user may drag to. This panel has no fill, unlike the
        // other three, which is why three filled rectangles are counted below.
        out.push_back(
            ctx.side_panel(Id::from("side"), {PanelSide::Right, 330, std::pair(260.0f, 520.0f), {}}, [](Ui&) {}));
        out.push_back(ctx.central_panel(bar, [](Ui& ui) { ui.label("middle"); }));
      }
    } app(rects);
    h.frame(app);
  };
  frame();
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_EQ(rects[0], (Rect{{0, 0}, {1000, 38}}));
  EXPECT_EQ(rects[1], (Rect{{952, 38}, {1000, 700}}));
  EXPECT_EQ(rects[2], (Rect{{622, 38}, {952, 700}}));
  EXPECT_EQ(rects[3], (Rect{{0, 38}, {622, 700}}));
  // The label starts right at the panel's corner: this frame style adds no margin.
  EXPECT_EQ(h.rect_of("middle")->min, (Vec2{0, 38}));
  const auto filled = std::count_if(h.shapes().begin(), h.shapes().end(), [](const PaintedShape& s) {
    return s.kind == PaintedShape::Kind::FilledRect && s.color == Color32::rgb(1, 2, 3);
  });
  EXPECT_EQ(filled, 3);

  // The resizable panel's inner edge follows the pointer, within its bounds.
  auto drag_edge = [&](float to_x) {
    // Grabs one point inside the panel's left edge. The position is read again for each drag,
    // because the edge has moved since the last one.
    h.move_pointer({rects[2].min.x + 1, 300});
    h.press();
    frame();
    h.move_pointer({to_x, 300});
    frame();
    h.release();
    frame();
  };
  // From 623 to 523 is 100 points to the left, and the panel hangs on its right side, so its width
  // grows from 330 to 430. The two drags after this go far past the bounds and stop at 520 and
  // 260.
  drag_edge(523);
  EXPECT_EQ(rects[2].width(), 430);
  drag_edge(0);
  EXPECT_EQ(rects[2].width(), 520);
  drag_edge(999);
  EXPECT_EQ(rects[2].width(), 260);
}

TEST(Harness, TextFieldsEditTheirTextAndHoldTheKeysWhileEdited) {
  Harness h;
  std::string text = "ab";
  Response r;
  bool editing = false;
  // Returns the frame's content with or without the request for focus. `take` is captured by value
  // because the parameter is gone by the time the content runs.
  auto content = [&](bool take) {
    return [&, take](Ui& ui) {
      // Read before the field is drawn, so it tells whether the focus was already held when the
      // frame began.
      editing = ui.ctx().text_field_focused();
      r = ui.text_field(text, "Search", take);
    };
  };
  h.frame(content(false));
  EXPECT_FALSE(editing);
  EXPECT_FALSE(h.ctx().wants_keyboard_input());
  const AccessNode* node = h.node("Search");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->role, Role::TextInput);
  EXPECT_EQ(node->value, "ab");
  // The focus is asked for in the first of these frames and has settled by the second.
  h.frames(2, content(true));
  EXPECT_TRUE(h.ctx().text_field_focused());
  EXPECT_TRUE(h.ctx().wants_keyboard_input());
  // Taking the focus selects the text, so typing replaces it.
  h.type("cd");
  h.frame(content(false));
  EXPECT_TRUE(editing);
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(text, "cd");
  h.type("é");
  h.frame(content(false));
  // Added at the end this time: the whole text is selected when the focus arrives, not on each
  // later input. The letter takes two bytes in UTF-8 and has to go in whole.
  EXPECT_EQ(text, "cdé");
  h.key(Key::Enter);
  h.frame(content(false));
  // Enter is reported at once, while the focus is checked after one more frame.
  EXPECT_TRUE(r.submitted);
  h.frame(content(false));
  EXPECT_FALSE(h.ctx().text_field_focused());
  EXPECT_EQ(h.node("Search")->value, "cdé");
}

// The same widget drawn in two scopes is two widgets: each keeps its own
// identifier, so a click reaches only the one clicked.
TEST(Harness, ScopesKeepTheSameWidgetsApart) {
  Harness h;
  std::vector<Id> ids;
  auto content = [&](Ui& ui) {
    ids.clear();
    // The index sets the two scopes apart, as their name is the same. The third identifier is made
    // outside both and has to differ from either.
    for (std::uint64_t i = 0; i < 2; ++i) ui.scope("colour", i, [&](Ui& s) { ids.push_back(s.make_id("swatch")); });
    ids.push_back(ui.make_id("swatch"));
  };
  h.frame(content);
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[0], ids[2]);
  EXPECT_NE(ids[1], ids[2]);
  // A copy, since the next frame clears the list. State kept by identifier, such as the focus,
  // would be lost if the identifiers changed between frames.
  const std::vector<Id> first = ids;
  h.frame(content);
  EXPECT_EQ(ids, first) << "the same in every frame";
}

// The grip before a drag value: each point sideways is one step from where
// the drag began, within the range; a disabled grip moves nothing; the
// field beside it still takes typed values.
TEST(Harness, DragValuesMoveByWholeStepsWithinTheirRange) {
  struct Case {
    float moved;
    double value;
  };
  // All start at 12 with steps of 0.5: 20 points add 10 and give 22, −7 take off 3.5 and give 8.5,
  // and 0.4 of a point is no whole step. 500 points would lead to 262 and stop at the maximum of
  // 100; −500 stop at the minimum of 2.
  const Case cases[] = {{20, 22}, {-7, 8.5}, {0.4f, 12}, {500, 100}, {-500, 2}};
  for (const Case& c : cases) {
    // A new harness for each case, so no pointer or drag state carries over.
    Harness h;
    double value = 12;
    bool enabled = true;
    auto content = [&](Ui& ui) {
      ui.add_enabled(enabled, [&](Ui& inner) { (void)inner.drag_value(value, 2, 100, 0.5, " pt", "Font Size"); });
    };
    h.frame(content);
    const std::optional<Rect> field = h.rect_of("Font Size");
    ASSERT_TRUE(field);
    // The grip is 10 points wide, one item spacing before the field.
    const Vec2 grip{field->min.x - h.ctx().style().spacing.item_spacing.x - 5, field->center().y};
    h.move_pointer(grip);
    h.frame(content);
    h.press();
    h.frame(content);
    // Moved in five pieces, so that fractions add up.
    for (int i = 1; i <= 5; ++i) {
      // Measured from the grip and not from the last position, so the fifth piece ends exactly at
      // `moved`. For 0.4 each piece is 0.08 of a point.
      h.move_pointer(grip + Vec2{c.moved * static_cast<float>(i) / 5, 0});
      h.frame(content);
    }
    h.release();
    h.frame(content);
    EXPECT_DOUBLE_EQ(value, c.value) << c.moved;
    EXPECT_EQ(h.node("Font Size")->numeric_value, c.value);

    enabled = false;
    // The same drag on the disabled widget; 30 points would otherwise change the value by 15, or
    // up to a bound.
    h.move_pointer(grip);
    h.frame(content);
    h.press();
    h.frame(content);
    h.move_pointer(grip + Vec2{30, 0});
    h.frames(2, content);
    h.release();
    h.frame(content);
    EXPECT_DOUBLE_EQ(value, c.value) << "disabled";
  }
}

TEST(Harness, NumberFieldsClampWhatIsTypedAndSetAndIgnoreBothWhenDisabled) {
  Harness h;
  double value = 300;
  bool enabled = true;
  Response r;
  auto content = [&](Ui& ui) {
    ui.add_enabled(enabled, [&](Ui& inner) { r = inner.number_field(value, 1, 1200, " DPI", "Resolution"); });
  };
  h.frame(content);
  const AccessNode* node = h.node("Resolution");
  ASSERT_TRUE(node);
  // The text holds the bare number; the unit is a node of its own, checked below.
  EXPECT_EQ(node->value, "300");
  EXPECT_EQ(node->numeric_value, 300);
  EXPECT_EQ(node->max_value, 1200);
  EXPECT_TRUE(node->supports(AccessAction::SetValue));
  EXPECT_TRUE(h.node(" DPI"));

  struct Case {
    std::string typed;
    double value;
  };
  // One value below the minimum, one above the maximum, one fraction, which is kept, and one text
  // that is no number and leaves the 300 untouched.
  for (const Case& c : std::vector<Case>{{"0", 1}, {"5000", 1200}, {"72.5", 72.5}, {"abc", 300}}) {
    Harness typing;
    value = 300;
    typing.frame(content);
    typing.access_request(Id{typing.node("Resolution")->id}, AccessAction::Focus);
    typing.frames(2, content);
    // Taking the focus selects the text, so typing replaces it.
    typing.type(c.typed);
    typing.frame(content);
    // The value is already clamped while the user types, although the field goes on showing the
    // typed text.
    EXPECT_EQ(value, c.value) << c.typed;
    // The typed text stays while the field has the focus.
    EXPECT_EQ(typing.node("Resolution")->value, c.typed);
    typing.key(Key::Enter);
    typing.frames(2, content);
    // Once Enter ends the editing, the field shows the real value: "5000" turns into "1200" and
    // "abc" into "300".
    EXPECT_EQ(typing.node("Resolution")->value, platform::plain_number(c.value)) << c.typed;
  }

  // `value` is 300 again after the last case, so the request for 0.2, clamped to the minimum of 1,
  // counts as a change.
  h.access_request(Id{h.node("Resolution")->id}, AccessAction::SetValue, 0.2);
  h.frame(content);
  EXPECT_TRUE(r.changed);
  EXPECT_EQ(value, 1);
  enabled = false;
  h.frame(content);
  EXPECT_TRUE(h.node("Resolution")->disabled);
  EXPECT_FALSE(h.node("Resolution")->supports(AccessAction::SetValue));
  // 600 lies within the range, so nothing but the disabled state can be what turns it down.
  h.access_request(Id{h.node("Resolution")->id}, AccessAction::SetValue, 600);
  h.frame(content);
  EXPECT_EQ(value, 1);
}

// A named text field given the keyboard from outside (an assistive request,
// as the control channel sends) selects its text, so typing replaces it, as
// a field asked to select all does; one asked for the caret after its text
// adds to it.
TEST(Harness, ATextFieldFocusedFromOutsideReplacesItsTextUnlessAskedForTheCaret) {
  struct Case {
    // Empty means that the argument is left out of the call, which tests its default.
    std::optional<bool> select_all;
    std::string expected;
  };
  // Typing "Road2" over the selected "Road" gives "Road2"; with the caret after the text it gives
  // "RoadRoad2".
  for (const Case& c : std::vector<Case>{{std::nullopt, "Road2"}, {true, "Road2"}, {false, "RoadRoad2"}}) {
    Harness h;
    std::string text = "Road";
    auto content = [&](Ui& ui) {
      const Id id = ui.make_id("name");
      if (c.select_all) {
        ui.text_field_with_id(id, text, "Name", 200, FontId{"proportional", 14}, false, *c.select_all);
      } else {
        ui.text_field_with_id(id, text, "Name", 200, FontId{"proportional", 14}, false);
      }
    };
    h.frame(content);
    h.access_request(Id{h.node("Name")->id}, AccessAction::Focus);
    // Lets the request for focus take effect before the text is typed.
    h.frames(2, content);
    h.type("Road2");
    h.frames(2, content);
    EXPECT_EQ(text, c.expected) << (c.select_all ? (*c.select_all ? "select all" : "caret") : "default");
  }
}

TEST(Harness, FontsMeasureTextInEachFamily) {
  Harness h;
  // An empty frame, so that there is a font to measure with.
  h.frame([](Ui&) {});
  const float prop = h.ctx().text_width({"proportional", 14}, "iiii");
  EXPECT_GT(prop, 0);
  // A family or size not built yet is measured with the nearest font that is,
  // and built for the next frame.
  const float early_mono = h.ctx().text_width({"monospace", 14}, "iiii");
  const float early_big = h.ctx().text_width({"proportional", 28}, "iiii");
  EXPECT_EQ(early_mono, prop);
  // Size 28 is twice 14 and the font of size 14 is simply scaled, so the width is exactly double.
  EXPECT_EQ(early_big, 2 * prop);
  h.frame([](Ui&) {});
  const float mono = h.ctx().text_width({"monospace", 14}, "iiii");
  const float big = h.ctx().text_width({"proportional", 28}, "iiii");
  EXPECT_GT(mono, 2 * prop) << "monospace gives the narrow i a full cell";
  // Now measured with a font of its own size, whose width need not be exactly double, hence the
  // loose bounds around 2.
  EXPECT_GT(big, 1.4 * prop);
  EXPECT_LT(big, 2.6 * prop);

  // Broken font data falls back to the toolkit's own face.
  FontDefinitions broken;
  // A hundred bytes of the value 7, which is no font. It is the sole face of its family, so
  // nothing else in the family can stand in for it.
  broken.data["bad"] = {face_bytes(std::make_shared<const std::vector<std::uint8_t>>(100, 7)), 0};
  broken.families["proportional"] = {"bad"};
  h.ctx().set_fonts(broken);
  h.frame([](Ui& ui) { ui.label("still drawn"); });
  EXPECT_GT(h.ctx().text_width({"proportional", 14}, "iiii"), 0);
}

}  // namespace
}  // namespace tavrel::ui

namespace tavrel::ui {
namespace {

// A two-way scroll area over 2,000 × 3,000 points in an 800 × 600 window:
// where the content's top-left corner was drawn in each frame.
struct Scrolled {
  Harness h{{800, 600}};
  // In the 800 × 600 window this leaves offsets of up to 2000 − 800 = 1200 across and 3000 − 600 =
  // 2400 down.
  ScrollViewOptions options{{2000, 3000}};
  Vec2 origin;
  Rect viewport;
  Vec2 offset;
  void frame(Id id = Id::from("doc")) {
    h.frame([&](Ui& ui) {
      offset = ui.scroll_view(id, options, [&](Ui& inner, ScrollViewFrame& f) {
        // The content's corner in window coordinates, which is the offset with its sign turned.
        // `viewport` is the visible part in the content's own coordinates.
        origin = inner.allocate_exact_size(options.content_size).min;
        viewport = f.viewport;
      });
    });
    // Offsets and delta apply to one frame. Left in place they would be set again in the next one
    // and hide what the view itself remembers. The other options stay.
    options.offset_x.reset();
    options.offset_y.reset();
    options.scroll_delta = {};
  }
};

TEST(Harness, ScrollViewsKeepClampedOffsetsUnderTheirIdentity) {
  Scrolled s;
  s.frame();
  EXPECT_EQ(s.origin, (Vec2{0, 0}));
  s.options.offset_x = 300;
  // Beyond the end on purpose: it has to be held at 2400.
  s.options.offset_y = 5000;
  s.frame();
  EXPECT_EQ(s.offset, (Vec2{300, 2400}));
  EXPECT_EQ(s.origin, (Vec2{-300, -2400}));
  EXPECT_EQ(s.viewport, (Rect{{300, 2400}, {1100, 3000}}));
  // Another identity has its own offset; the first keeps its own.
  s.frame(Id::from("other"));
  EXPECT_EQ(s.offset, (Vec2{0, 0}));
  s.frame();
  EXPECT_EQ(s.offset, (Vec2{300, 2400}));
  // The content moves by the delta: the offset goes the other way.
  s.options.scroll_delta = {100, 400};
  // 300 − 100 = 200 across and 2400 − 400 = 2000 down.
  s.frame();
  EXPECT_EQ(s.offset, (Vec2{200, 2000}));
}

TEST(Harness, ScrollViewsTakeTheWheelButNotWhileZooming) {
  Scrolled s;
  // The wheel goes to what lies under the pointer, so the pointer is put over the area first.
  s.h.move_pointer({400, 300});
  s.frame();
  Modifiers shift;
  shift.shift = true;
  Modifiers ctrl;
  ctrl.ctrl = true;
  ctrl.command = true;
  s.h.push(event::Wheel{WheelUnit::Point, {0, -120}, {}});
  s.frame();
  // Turning the wheel by −120 moves the content up, so the offset grows by 120.
  EXPECT_EQ(s.offset, (Vec2{0, 120}));
  // With Shift both directions count sideways: −10 and −20 together move the offset by 30 across,
  // and the 120 down stays.
  s.h.push(event::Wheel{WheelUnit::Point, {-10, -20}, shift});
  s.frame();
  EXPECT_EQ(s.offset, (Vec2{30, 120}));
  s.h.push(event::Wheel{WheelUnit::Line, {0, -1}, ctrl});
  s.frame();
  EXPECT_EQ(s.offset, (Vec2{30, 120}));
  // With Ctrl the wheel zooms and the offset stands still. One line back gives a factor of e to
  // the power of −(points per line) / 200, a little below 1.
  EXPECT_NEAR(s.h.ctx().input().zoom_delta(), std::exp(-s.h.ctx().line_scroll_points() / 200), 1e-5);
  // Not reset by frame(), so the wheel stays off for the rest of the test.
  s.options.wheel = false;
  s.h.push(event::Wheel{WheelUnit::Point, {0, -50}, {}});
  s.frame();
  EXPECT_EQ(s.offset, (Vec2{30, 120}));
  s.h.push(event::Zoom{1.5f});
  s.frame();
  // A zoom gesture brings its factor with it, which is passed on unchanged.
  EXPECT_FLOAT_EQ(s.h.ctx().input().zoom_delta(), 1.5f);
}

TEST(Harness, ScrollBarsShowAsAskedAndTheirThumbDrags) {
  struct Case {
    ScrollBars bars;
    Vec2 content;
    std::size_t shown;
  };
  // Auto shows a bar for each direction in which the content is larger than the window. At a width
  // of exactly 800 it fits, so the vertical bar alone appears.
  for (const Case& c : {Case{ScrollBars::Auto, {2000, 3000}, 2}, Case{ScrollBars::Auto, {800, 3000}, 1},
                        Case{ScrollBars::Auto, {100, 100}, 0}, Case{ScrollBars::Always, {100, 100}, 2},
                        Case{ScrollBars::Hidden, {2000, 3000}, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.bars));
    Scrolled s;
    s.options.bars = c.bars;
    s.options.content_size = c.content;
    s.frame();
    const auto bars = std::ranges::count_if(s.h.shapes(), [](const PaintedShape& p) {
      // Bars are recognised by where they end, one point inside the window's right edge at 800 or
      // its bottom edge at 600.
      return p.kind == PaintedShape::Kind::FilledRect && (p.rect.max.x == 799 || p.rect.max.y == 599);
    });
    EXPECT_EQ(static_cast<std::size_t>(bars), c.shown);
  }
  // Dragging the vertical thumb down by 50 points moves the content by
  // 50 × (3,000 − 600) / (600 − 120).
  Scrolled s;
  s.options.content_size = {800, 3000};
  s.frame();
  // Near the right edge and at the top, where the thumb lies while the offset is 0. Its height is
  // 600 × 600 / 3000 = 120, so y = 20 is on it.
  s.h.move_pointer({795, 20});
  s.h.press();
  s.frame();
  s.h.move_pointer({795, 70});
  s.frame();
  s.h.release();
  s.frame();
  // The thumb can travel 480 points for 2400 points of content, five for each one, so 50 give 250.
  EXPECT_NEAR(s.offset.y, 50.0f * 2400 / 480, 0.01);
}

TEST(Harness, StrokesOutsideARectangleAndWrappedText) {
  Harness h;
  h.frame([&](Ui& ui) { ui.painter().rect_stroke_outside({{10, 10}, {50, 40}}, {}, 0.5f, Color32::rgb(1, 2, 3)); });
  ASSERT_EQ(h.shapes().size(), 1u);
  // The recorded rectangle is larger by half a point on each side, so the stroke leaves the area
  // within the given edges free.
  EXPECT_EQ(h.shapes()[0].rect, (Rect{{9.5f, 9.5f}, {50.5f, 40.5f}}));
  const FontId font{"proportional", 12};
  const std::string text = "one two three four five six";
  // The width is measured from the text itself, with one point to spare, so the break does not
  // depend on the font. "four" no longer fits on the first line, and the newline takes the place
  // of the space before it.
  const std::string wrapped = h.ctx().wrap_text(font, text, h.ctx().text_width(font, "one two three") + 1);
  EXPECT_EQ(wrapped, "one two three\nfour five six");
}

}  // namespace
}  // namespace tavrel::ui
