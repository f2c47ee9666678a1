/*
 * Checks each docking action on small layouts of int panels by comparing the whole layout
 * afterwards with one built by hand. Most tests go through the local apply(), which also checks
 * that a failed action changes nothing; the permission test calls apply_with_permissions itself
 * with a callback that records its questions. Several tests run a series of actions on one layout,
 * so the order of their lines matters and each step starts from the result of the one before.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "builders.h"

namespace tavrel::quarn_ui::testing {
namespace {

// Applies the action; on failure checks that the layout was left untouched.
std::optional<K> apply(L& l, A action) {
  // The copy is taken before the call, since the action works on the layout in place.
  const L before = l;
  auto result = l.apply(std::move(action));
  if (!result) {
    EXPECT_EQ(l, before) << "a failed action changed the layout";
  }
  // Returning the kind, or nullopt for success, lets a caller compare both outcomes with a single
  // EXPECT_EQ.
  return error_of(result);
}

// Move names the panel first, then the anchor, a panel that marks the destination. tab() appends
// to the anchor's group, tab(n) inserts before panel n, and split(zone) puts the panel beside the
// anchor's group, or into it for Center.
TEST(Actions, Move) {
  struct Case {
    const char* name;
    L start;
    A action;
    std::optional<K> expected;
    L after;  // compared when the action succeeds
  };
  // The usual start: panels 1 and 2 share the left group and 3 is alone on the right.
  const L three = layout(hsplit(tabs({1, 2}), tabs({3})));
  // In "as a tab at the end", panel 1 leaves {1, 2} and is appended to {3}, giving {3, 1} with
  // index 1 active, because a moved panel becomes the shown tab. Open state and height survive
  // only a move from stack to stack. A source group that becomes empty disappears, and its sibling
  // takes the place of the split.
  const Case cases[] = {
      {"onto itself", three, A::Move{1, 1, Pl::tab()}, K::UnsupportedPlacement, {}},
      {"anchor missing", three, A::Move{1, 9, Pl::tab()}, K::MissingDestination, {}},
      {"panel missing", three, A::Move{9, 1, Pl::tab()}, K::MissingPanel, {}},
      {"before itself, same group", three, A::Move{1, 2, Pl::tab(1)}, std::nullopt, three},
      {"before itself, other group", three, A::Move{1, 3, Pl::tab(1)}, K::UnsupportedPlacement, {}},
      {"before outside the anchor's group", three, A::Move{1, 3, Pl::tab(2)}, K::MissingDestination, {}},
      {"as a tab at the end", three, A::Move{1, 3, Pl::tab()}, std::nullopt,
       layout(hsplit(tabs({2}), tabs({3, 1}, 1)))},
      {"as a tab before a member", layout(hsplit(tabs({1}), tabs({2, 3}))), A::Move{1, 2, Pl::tab(3)}, std::nullopt,
       layout(tabs({2, 1, 3}, 1))},
      {"centre goes right after the anchor", layout(hsplit(tabs({1}), tabs({2, 3}))),
       A::Move{1, 2, Pl::split(Zone::Center)}, std::nullopt, layout(tabs({2, 1, 3}, 1))},
      {"the only panel of a split child collapses the split", layout(vsplit(hsplit(tabs({1}), tabs({2})), tabs({3}))),
       A::Move{1, 3, Pl::tab()}, std::nullopt, layout(vsplit(tabs({2}), tabs({3, 1}, 1)))},
      {"beside its own group", three, A::Move{1, 2, Pl::split(Zone::Top)}, std::nullopt,
       layout(hsplit(vsplit(tabs({1}), tabs({2})), tabs({3})))},
      {"right of a stack member makes a new tab group", layout(hsplit(tabs({1}), stack({{2}, {3, false, 80.0f}}))),
       A::Move{3, 2, Pl::split(Zone::Right)}, std::nullopt, layout(hsplit(tabs({1}), hsplit(stack({{2}}), tabs({3}))))},
      {"between stacks keeps open and height", layout(hsplit(stack({{1, false, 80.0f}, {2}}), stack({{3}}))),
       A::Move{1, 3, Pl::tab()}, std::nullopt, layout(hsplit(stack({{2}}), stack({{3}, {1, false, 80.0f}})))},
      {"from tabs into a stack: open, no height", layout(hsplit(tabs({1, 2}), stack({{3, false}}))),
       A::Move{1, 3, Pl::tab()}, std::nullopt, layout(hsplit(tabs({2}), stack({{3, false}, {1, true, std::nullopt}})))},
      {"left of a window member",
       layout(tabs({1}), {window({2})}),
       A::Move{1, 2, Pl::split(Zone::Left)},
       K::UnsupportedPlacement,
       {}},
      {"centre of a window: right after the anchor, shown", layout(tabs({1}), {window({2, 3}, 1)}),
       A::Move{1, 2, Pl::split(Zone::Center)}, std::nullopt, floating_only({window({2, 1, 3}, 1)})},
      {"out of a window into the tree", layout(tabs({1}), {window({2, 3}, 1), window({4})}), A::Move{3, 1, Pl::tab()},
       std::nullopt, layout(tabs({1, 3}, 1), {window({2}), window({4})})},
  };
  for (const auto& c : cases) {
    // Each case gets its own copy, so no case depends on another.
    L l = c.start;
    EXPECT_EQ(apply(l, c.action), c.expected) << c.name;
    // For a failing case `after` is only a placeholder; apply() has already compared the layout
    // with its earlier state.
    if (!c.expected) {
      EXPECT_EQ(l, c.after) << c.name;
    }
  }
}

TEST(Actions, FloatCloseActivate) {
  L l = layout(tabs({1}));
  // A width of zero is refused, as valid_rect requires both extents to be above zero. The two
  // failures leave the layout alone, so the third call still starts from one tab.
  EXPECT_EQ(apply(l, A::Float{1, rect(0, 0, 0, 100)}), K::InvalidGeometry);
  EXPECT_EQ(apply(l, A::Float{9, rect()}), K::MissingPanel);
  EXPECT_EQ(apply(l, A::Float{1, rect()}), std::nullopt);  // the tree is left empty
  EXPECT_EQ(l, floating_only({window({1})}));

  l = layout(tabs({1}), {window({2}), window({3, 4, 5}, 2)});
  // Panel 5 was shown at index 2. With 4 gone it sits at index 1, and the active index follows it.
  EXPECT_EQ(apply(l, A::Float{4, rect(1, 2, 3, 4)}), std::nullopt);  // appended at the end
  EXPECT_EQ(l, layout(tabs({1}), {window({2}), window({3, 5}, 1), window({4}, 0, rect(1, 2, 3, 4))}));
  EXPECT_EQ(apply(l, A::Close{2}), std::nullopt);  // the last panel takes its window along
  EXPECT_EQ(l, layout(tabs({1}), {window({3, 5}, 1), window({4}, 0, rect(1, 2, 3, 4))}));
  EXPECT_EQ(apply(l, A::Close{9}), K::MissingPanel);
  EXPECT_EQ(apply(l, A::Activate{3}), std::nullopt);
  // Closing panel 2 removed the first window, so the window with 3 and 5 is now floating[0], and
  // panel 3 is its index 0.
  EXPECT_EQ(l.floating[0].active, 0u);
  EXPECT_EQ(apply(l, A::Activate{9}), K::MissingPanel);
}

// The active index drops by one when a tab before it closes, stays when a later one closes, and
// when the shown tab itself closes stays too, limited to the new last index.
TEST(Actions, ClosingKeepsTheShownTab) {
  struct Case {
    std::vector<P> panels;
    std::size_t active;
    P closed;
    std::vector<P> rest;
    std::size_t active_after;
  };
  const Case cases[] = {
      {{1, 2, 3}, 2, 1, {2, 3}, 1},  // the shown tab moves down one place
      {{1, 2, 3}, 0, 3, {1, 2}, 0},
      {{1, 2, 3}, 1, 2, {1, 3}, 1},  // the shown tab closed: the one now at its place
      {{1, 2, 3}, 2, 3, {1, 2}, 1},  // the last: the new last
  };
  // The same expectations are run on a group in the tree and on a floating window, so both must
  // follow one rule. Panel 9 keeps the other part of each layout occupied.
  for (const auto& c : cases) {
    L tree = layout(hsplit(tabs(c.panels, c.active), tabs({9})));
    ASSERT_EQ(apply(tree, A::Close{c.closed}), std::nullopt);
    EXPECT_EQ(tree, layout(hsplit(tabs(c.rest, c.active_after), tabs({9}))));
    L win = layout(tabs({9}), {window(c.panels, c.active)});
    ASSERT_EQ(apply(win, A::Close{c.closed}), std::nullopt);
    EXPECT_EQ(win, layout(tabs({9}), {window(c.rest, c.active_after)}));
  }
}

TEST(Actions, TakeDropsEveryEmptyGroup) {
  // Empty groups validate, but the first take that reaches the tree removes
  // them and collapses the splits above them.
  L l = layout(hsplit(vsplit(tabs({}), tabs({1, 2})), hsplit(stack({}), tabs({3}))));
  // Panel 2 is in the left branch, yet the empty stack in the right branch goes as well, so the
  // removal covers the whole tree. The root split stays because both its sides still hold a panel.
  ASSERT_EQ(apply(l, A::Close{2}), std::nullopt);
  EXPECT_EQ(l, layout(hsplit(tabs({1}), tabs({3}))));
}

// Open takes the panel and an optional anchor. A panel that is already in the layout is only shown
// where it is, and the anchor then has no effect.
TEST(Actions, Open) {
  L l = layout(hsplit(tabs({1, 2}, 0), stack({{3, false}})));
  EXPECT_EQ(apply(l, A::Open{2, std::nullopt}), std::nullopt);  // already there: activated
  EXPECT_EQ(l, layout(hsplit(tabs({1, 2}, 1), stack({{3, false}}))));
  // Panel 3 stays in its stack and its entry is opened; it is not moved next to anchor 1.
  EXPECT_EQ(apply(l, A::Open{3, 1}), std::nullopt);
  EXPECT_EQ(l, layout(hsplit(tabs({1, 2}, 1), stack({{3, true}}))));
  // Without an anchor a new panel has a place to go only in an empty layout, as the lines on
  // `empty` show.
  EXPECT_EQ(apply(l, A::Open{4, std::nullopt}), K::MissingDestination);
  EXPECT_EQ(apply(l, A::Open{4, 9}), K::MissingDestination);
  EXPECT_EQ(apply(l, A::Open{4, 3}), std::nullopt);  // the last entry of the stack
  EXPECT_EQ(apply(l, A::Open{5, 2}), std::nullopt);  // the last tab, shown
  EXPECT_EQ(l, layout(hsplit(tabs({1, 2, 5}, 2), stack({{3, true}, {4, true}}))));

  L empty;
  // An anchor that does not exist is an error even in an empty layout. Without one, the panel
  // becomes the root group.
  EXPECT_EQ(apply(empty, A::Open{1, 2}), K::MissingDestination);
  EXPECT_EQ(apply(empty, A::Open{1, std::nullopt}), std::nullopt);
  EXPECT_EQ(empty, layout(tabs({1})));

  L win = floating_only({window({1, 2}, 0)});
  EXPECT_EQ(apply(win, A::Open{3, 1}), std::nullopt);  // appended to the window, shown
  EXPECT_EQ(win, floating_only({window({1, 2, 3}, 2)}));
}

TEST(Actions, OpenAt) {
  L l = layout(tabs({1, 2}), {window({3})});
  // Panel 3 exists, but in the window and not in the group of anchor 1, so it cannot mark a
  // position there.
  EXPECT_EQ(apply(l, A::OpenAt{4, 1, Pl::tab(3)}), K::MissingDestination);
  EXPECT_EQ(apply(l, A::OpenAt{4, 3, Pl::split(Zone::Left)}), K::UnsupportedPlacement);
  EXPECT_EQ(apply(l, A::OpenAt{4, 9, Pl::tab()}), K::MissingDestination);
  // Bottom makes a vertical split with the existing group first and the new one second; the whole
  // group is split, not just the anchor's tab.
  EXPECT_EQ(apply(l, A::OpenAt{4, 2, Pl::split(Zone::Bottom)}), std::nullopt);
  EXPECT_EQ(l, layout(vsplit(tabs({1, 2}), tabs({4})), {window({3})}));
  EXPECT_EQ(apply(l, A::OpenAt{5, 1, Pl::tab(2)}), std::nullopt);
  EXPECT_EQ(l, layout(vsplit(tabs({1, 5, 2}, 1), tabs({4})), {window({3})}));
  // A panel already present is moved.
  EXPECT_EQ(apply(l, A::OpenAt{4, 3, Pl::split(Zone::Center)}), std::nullopt);
  EXPECT_EQ(l, layout(tabs({1, 5, 2}, 1), {window({3, 4}, 1)}));
}

TEST(Actions, MoveFloatingAndStacks) {
  L l = layout(hsplit(tabs({1}), stack({{2, true, 40.0f}})), {window({3})});
  EXPECT_EQ(apply(l, A::MoveFloating{3, rect(0, 0, 10, 0)}), K::InvalidGeometry);
  // Panel 1 exists but sits in the tree, and only floating panels have a rectangle to move.
  EXPECT_EQ(apply(l, A::MoveFloating{1, rect()}), K::MissingPanel);
  EXPECT_EQ(apply(l, A::MoveFloating{3, rect(5, 6, 7, 8)}), std::nullopt);
  EXPECT_EQ(l.floating[0].rect, rect(5, 6, 7, 8));

  EXPECT_EQ(apply(l, A::SetStackOpen{1, false}), K::MissingPanel);  // a tab, not an entry
  EXPECT_EQ(apply(l, A::ResizeStack{1, 10.0f}), K::MissingPanel);
  EXPECT_EQ(apply(l, A::ResizeStack{2, -1.0f}), K::InvalidGeometry);
  EXPECT_EQ(apply(l, A::SetStackOpen{2, false}), std::nullopt);
  // nullopt clears the stored height of 40, whereas a negative height is refused above.
  EXPECT_EQ(apply(l, A::ResizeStack{2, std::nullopt}), std::nullopt);
  EXPECT_EQ(l.root, hsplit(tabs({1}), stack({{2, false, std::nullopt}})));
  L empty;
  EXPECT_EQ(apply(empty, A::SetStackOpen{2, false}), K::MissingPanel);
}

// A path names a split by steps from the root: false goes to the first child and true to the
// second. The empty path is the root split itself and {true} the vertical split inside it.
TEST(Actions, ResizeSplit) {
  L l = layout(hsplit(tabs({1}), vsplit(tabs({2}), tabs({3}))));
  EXPECT_EQ(apply(l, A::ResizeSplit{{}, SplitSize::fixed_first(272)}), std::nullopt);
  EXPECT_EQ(apply(l, A::ResizeSplit{{true}, SplitSize::fixed_second(330)}), std::nullopt);
  EXPECT_EQ(l, layout(hsplit(tabs({1}), vsplit(tabs({2}), tabs({3}), SplitSize::fixed_second(330)),
                             SplitSize::fixed_first(272))));
  // {false} ends at the group holding panel 1, which has no size to set. The next path runs on
  // past the group holding panel 3.
  EXPECT_EQ(apply(l, A::ResizeSplit{{false}, SplitSize::ratio(0.3f)}), K::MissingDestination);
  EXPECT_EQ(apply(l, A::ResizeSplit{{true, true, false}, SplitSize::ratio(0.3f)}), K::MissingDestination);
  EXPECT_EQ(apply(l, A::ResizeSplit{{}, SplitSize::ratio(1.5f)}), K::InvalidGeometry);
  // The two lengths sit either side of the depth limit. 63 steps are followed and found to lead
  // nowhere, while 64 are too many for a valid tree and are refused as such.
  EXPECT_EQ(apply(l, A::ResizeSplit{std::vector<bool>(63, false), SplitSize::ratio(0.5f)}), K::MissingDestination);
  EXPECT_EQ(apply(l, A::ResizeSplit{std::vector<bool>(64, false), SplitSize::ratio(0.5f)}), K::LimitExceeded);
  L group = layout(tabs({1}));
  // The empty path reaches the root, but the root is a group and not a split.
  EXPECT_EQ(apply(group, A::ResizeSplit{{}, SplitSize::ratio(0.3f)}), K::MissingDestination);
  L empty;
  EXPECT_EQ(apply(empty, A::ResizeSplit{{}, SplitSize::ratio(0.3f)}), K::MissingDestination);
}

// Move{1, 1} would be UnsupportedPlacement on a valid layout. Getting ActiveOutOfBounds shows that
// the layout is validated before the action is looked at.
TEST(Actions, InvalidLayoutIsReportedFirst) {
  L l = layout(tabs({1, 2}, 7));
  EXPECT_EQ(apply(l, A::Close{1}), K::ActiveOutOfBounds);
  EXPECT_EQ(apply(l, A::Move{1, 1, Pl::tab()}), K::ActiveOutOfBounds);
}

TEST(Actions, ResultMustValidate) {
  // A side split at depth 64 would put the new group at depth 65.
  N deep = tabs({1});
  // The group starts at depth 1 and 63 splits are put above it, so panel 1 ends at depth 64. The
  // panels 101 to 163 are all different, which avoids a DuplicatePanel error.
  for (int d = 1; d < 64; ++d) deep = vsplit(tabs({100 + d}), std::move(deep));
  L l = layout(std::move(deep));
  // The start must be valid, or the failure below would say nothing about the result of the
  // action.
  ASSERT_TRUE(l.validate());
  EXPECT_EQ(apply(l, A::OpenAt{2, 1, Pl::split(Zone::Left)}), K::LimitExceeded);
  // Adding a tab creates no new level, so it works even at the depth limit.
  EXPECT_EQ(apply(l, A::OpenAt{2, 1, Pl::tab()}), std::nullopt);
}

// Permissions as the desktop answers them: panel 0 (the document view) may
// do nothing, every other panel everything; each question is counted.
struct CountingPermissions {
  // Panels without an entry get every permission.
  std::map<P, Permissions> granted;
  std::vector<P> asked;
  Permissions operator()(const P& panel) {
    // Recorded before the lookup, so refused questions count too. The order and repeats are kept,
    // since the tests compare them. They read `asked` after the call, which needs the callback to
    // be used by reference.
    asked.push_back(panel);
    const auto it = granted.find(panel);
    return it == granted.end() ? Permissions::all() : it->second;
  }
};

// Each case fixes both the outcome and the exact questions. A tab move asks the moved panel first
// and then a panel of the target group, hence {1, 0}; a side split asks only the moved one. Float
// asks its panel twice, for floatable and then movable, and stops after the first refusal.
TEST(Permissions, AskedAsTheTableSays) {
  const L start = layout(hsplit(tabs({0}), tabs({1, 2})), {window({3})});
  struct Case {
    const char* name;
    std::map<P, Permissions> granted;
    A action;
    std::optional<K> expected;
    std::vector<P> asked;
  };
  const Permissions none = Permissions::none();
  // Switching off one flag at a time shows which permission a question is about: refusing
  // floatable ends after one question, refusing movable after two.
  Permissions not_floatable = Permissions::all();
  not_floatable.floatable = false;
  Permissions not_movable = Permissions::all();
  not_movable.movable = false;
  const Case cases[] = {
      {"tab into a group that refuses tabs", {{0, none}}, A::Move{1, 0, Pl::tab()}, K::NotPermitted, {1, 0}},
      {"centre into a group that refuses tabs",
       {{0, none}},
       A::Move{1, 0, Pl::split(Zone::Center)},
       K::NotPermitted,
       {1, 0}},
      {"beside it is not refused on its account", {{0, none}}, A::Move{1, 0, Pl::split(Zone::Left)}, std::nullopt, {1}},
      {"an immovable panel", {{0, none}}, A::Move{0, 1, Pl::tab()}, K::NotPermitted, {0}},
      {"OpenAt asks like Move", {{0, none}}, A::OpenAt{4, 0, Pl::tab()}, K::NotPermitted, {4, 0}},
      {"Float refused floatable: asked once", {{1, not_floatable}}, A::Float{1, rect()}, K::NotPermitted, {1}},
      {"Float asks floatable, then movable", {{1, not_movable}}, A::Float{1, rect()}, K::NotPermitted, {1, 1}},
      {"Float allowed", {}, A::Float{1, rect()}, std::nullopt, {1, 1}},
      {"Close", {{0, none}}, A::Close{0}, K::NotPermitted, {0}},
      {"Open asks the anchor", {{0, none}}, A::Open{4, 0}, K::NotPermitted, {0}},
      {"Open without anchor asks nothing", {{0, none}}, A::Open{4, std::nullopt}, K::MissingDestination, {}},
      {"MoveFloating", {{3, none}}, A::MoveFloating{3, rect()}, K::NotPermitted, {3}},
      {"Activate asks nothing", {{1, none}}, A::Activate{1}, std::nullopt, {}},
      {"ResizeSplit asks nothing", {}, A::ResizeSplit{{}, SplitSize::ratio(0.2f)}, std::nullopt, {}},
      {"a refusal comes before the action's own errors", {{9, none}}, A::Close{9}, K::NotPermitted, {9}},
  };
  for (const auto& c : cases) {
    L l = start;
    CountingPermissions permissions{c.granted, {}};
    const auto result = l.apply_with_permissions(c.action, permissions);
    EXPECT_EQ(error_of(result), c.expected) << c.name;
    EXPECT_EQ(permissions.asked, c.asked) << c.name;
    if (c.expected) {
      // The local apply() is not used here, so the unchanged layout has to be checked separately.
      EXPECT_EQ(l, start) << c.name;
    }
  }

  // An invalid layout is reported before anyone is asked.
  L invalid = layout(tabs({1, 1}));
  // Panel 1 occurs twice in the layout, which makes it invalid whatever the action is.
  CountingPermissions permissions;
  EXPECT_EQ(error_of(invalid.apply_with_permissions(A::Close{1}, permissions)), K::DuplicatePanel);
  EXPECT_TRUE(permissions.asked.empty());
}

}  // namespace
}  // namespace tavrel::quarn_ui::testing
