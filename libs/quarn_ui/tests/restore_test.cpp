/*
 * Checks that a panel taken out of a layout can be put back where it was. node_location describes
 * a place through an anchor panel, a placement and, where they apply, a split size, the sibling's
 * panels and the stack state; L::restore later acts on that description. The location has to be
 * read while the panel is still in the tree, so the round trips go through hide, then restore, and
 * compare whole layouts. Refused restores are compared by error kind.
 */
#include <gtest/gtest.h>

#include "builders.h"

namespace tavrel::quarn_ui::testing {
namespace {

// Hides a tree panel as the application does: remembers its location, then
// closes it.
Loc hide(L& l, P panel) {
  // Needs a layout with a tree, as root is dereferenced unchecked.
  auto location = node_location(*l.root, panel);
  EXPECT_TRUE(location.has_value());
  EXPECT_TRUE(l.apply(A::Close{panel}));
  // The fallback lets the test carry on after the failed expectation above instead of reading an
  // empty optional.
  return location.value_or(Loc{});
}

// Gives no value on success and the error kind otherwise, so the tests below expect std::nullopt
// when a restore works.
std::optional<K> restore(L& l, P panel, const Loc& location) {
  const L before = l;
  auto result = l.restore(panel, location);
  if (!result) {
    EXPECT_EQ(l, before) << "a failed restore changed the layout";
  }
  return error_of(result);
}

TEST(NodeLocation, ByPlace) {
  const N tree =
      hsplit(tabs({1}), vsplit(tabs({2, 3, 4}, 2), stack({{5, false, 70.0f}, {6}})), SplitSize::fixed_first(272));
  // 3 sits between 2 and 4: the anchor is the first other panel of the group, and the placement
  // names the tab that followed.
  Loc in_group;
  in_group.anchor = 2;
  in_group.placement = Pl::tab(4);
  EXPECT_EQ(node_location(tree, 3), in_group);

  // 4 is the last tab, so nothing follows it and the placement keeps its default.
  Loc last;
  last.anchor = 2;
  EXPECT_EQ(node_location(tree, 4), last);

  // 6 is the only other entry, so it is both the anchor and the follower. The closed flag and
  // height of 5 travel along.
  Loc in_stack;
  in_stack.anchor = 6;
  in_stack.placement = Pl::tab(6);
  in_stack.stack = StackState{false, 70.0f};
  EXPECT_EQ(node_location(tree, 5), in_stack);

  // 1 has its group to itself, so its place is a side of the split: the sibling's panels in order,
  // the first of them as anchor, and the split's size.
  Loc alone;
  alone.anchor = 2;
  alone.placement = Pl::split(Zone::Left);
  alone.size = SplitSize::fixed_first(272);
  alone.sibling = {2, 3, 4, 5, 6};
  EXPECT_EQ(node_location(tree, 1), alone);

  // An absent panel has no location at all, while a lone panel has an empty one.
  EXPECT_EQ(node_location(tree, 9), std::nullopt);
  EXPECT_EQ(node_location(tabs({9}), 9), Loc{});  // no anchor anywhere
}

TEST(NodeLocation, PassesEmptySiblingsUp) {
  // The sibling of 1 holds no panel to anchor on, so the outer split is used. Seen from there, 1
  // is in the top child, with that split's ratio of 0.25.
  const N tree = vsplit(hsplit(tabs({1}), tabs({})), tabs({2}), SplitSize::ratio(0.25f));
  Loc expected;
  expected.anchor = 2;
  expected.placement = Pl::split(Zone::Top);
  expected.size = SplitSize::ratio(0.25f);
  expected.sibling = {2};
  EXPECT_EQ(node_location(tree, 1), expected);
}

TEST(Restore, TabComesBackBeforeItsNeighbourAndShown) {
  L l = layout(hsplit(tabs({1, 2, 3}, 0), tabs({4})));
  const Loc location = hide(l, 2);
  EXPECT_EQ(restore(l, 2, location), std::nullopt);
  // The active index goes from 0 to 1: the restored tab is shown, even though 1 was active before.
  EXPECT_EQ(l, layout(hsplit(tabs({1, 2, 3}, 1), tabs({4}))));

  const Loc last = hide(l, 3);
  EXPECT_EQ(last.placement, Pl::tab());
  EXPECT_EQ(restore(l, 3, last), std::nullopt);
  EXPECT_EQ(l, layout(hsplit(tabs({1, 2, 3}, 2), tabs({4}))));
}

TEST(Restore, SideOfTheSameNeighbours) {
  const L original = layout(hsplit(tabs({1}), vsplit(tabs({2}), tabs({3})), SplitSize::fixed_first(272)));
  L l = original;
  const Loc location = hide(l, 1);
  EXPECT_EQ(location.anchor, 2);
  EXPECT_EQ(location.placement, Pl::split(Zone::Left));
  EXPECT_EQ(location.size, SplitSize::fixed_first(272));
  EXPECT_EQ(location.sibling, (std::vector<P>{2, 3}));
  EXPECT_EQ(restore(l, 1, location), std::nullopt);
  EXPECT_EQ(l, original);

  // Once 2 has moved away, 2 and 3 no longer form a subtree.
  l = original;
  // The result is not needed: the layout is back to the original, so the first location still
  // describes it.
  hide(l, 1);
  ASSERT_TRUE(l.apply(A::Float{2, rect()}));
  EXPECT_EQ(restore(l, 1, location), K::MissingDestination);
}

TEST(Restore, OnlyEntryOfAStack) {
  // Closing 2 empties the stack, so equality needs a new stack, not a tab group, with the entry
  // closed and 120 high.
  const L original = layout(vsplit(tabs({1}), stack({{2, false, 120.0f}})));
  L l = original;
  const Loc location = hide(l, 2);
  EXPECT_EQ(restore(l, 2, location), std::nullopt);
  EXPECT_EQ(l, original);
}

TEST(Restore, IntoAStackKeepsItsState) {
  // Unlike a restored tab, which is shown, 3 must come back closed.
  const L original = layout(vsplit(tabs({1}), stack({{2}, {3, false, 60.0f}, {4}})));
  L l = original;
  const Loc location = hide(l, 3);
  EXPECT_EQ(restore(l, 3, location), std::nullopt);
  EXPECT_EQ(l, original);
}

TEST(Restore, Failures) {
  const L start = layout(hsplit(tabs({1}), tabs({2})));
  Loc location;
  location.anchor = 2;
  // Shared by the calls below. Each refusal leaves it unchanged, so every case starts from the
  // same two groups.
  L l = start;
  EXPECT_EQ(restore(l, 1, location), K::DuplicatePanel);

  Loc bad_size = location;
  bad_size.size = SplitSize::ratio(1.5f);
  EXPECT_EQ(restore(l, 3, bad_size), K::InvalidGeometry);
  Loc bad_height = location;
  bad_height.stack = StackState{true, -1.0f};
  EXPECT_EQ(restore(l, 3, bad_height), K::InvalidGeometry);

  Loc gone = location;
  gone.anchor = 9;
  EXPECT_EQ(restore(l, 3, gone), K::MissingDestination);

  // Without an anchor a layout that has panels offers no destination, but an empty one takes the
  // panel as its root.
  Loc no_anchor;
  EXPECT_EQ(restore(l, 3, no_anchor), K::MissingDestination);
  L empty;
  EXPECT_EQ(restore(empty, 3, no_anchor), std::nullopt);
  EXPECT_EQ(empty, layout(tabs({3})));

  Loc siblings;
  siblings.anchor = 2;
  siblings.placement = Pl::split(Zone::Right);
  siblings.sibling = {1, 1, 2};
  EXPECT_EQ(restore(l, 3, siblings), K::UnsupportedPlacement);  // a panel twice
  siblings.sibling = {1};
  EXPECT_EQ(restore(l, 3, siblings), K::UnsupportedPlacement);  // the anchor missing
  // This list repeats a panel too, yet the limit is what gets reported, so length is judged before
  // duplicates.
  siblings.sibling = std::vector<P>(4097, 2);
  EXPECT_EQ(restore(l, 3, siblings), K::LimitExceeded);
  siblings.sibling = {1, 2};
  EXPECT_EQ(restore(l, 3, siblings), std::nullopt);  // beside the whole tree
  EXPECT_EQ(l, layout(hsplit(hsplit(tabs({1}), tabs({2})), tabs({3}))));

  // 3 is new here; the error comes from the layout itself, which already holds 1 twice.
  L invalid = layout(tabs({1, 1}));
  EXPECT_EQ(restore(invalid, 3, no_anchor), K::DuplicatePanel);
}

TEST(Restore, FloatingLocations) {
  Loc alone;
  // A rectangle without an anchor opens a new window there and leaves the tree as it is.
  alone.floating = rect(40, 50, 200, 100);
  L l = layout(tabs({1}));
  EXPECT_EQ(restore(l, 2, alone), std::nullopt);
  EXPECT_EQ(l, layout(tabs({1}), {window({2}, 0, rect(40, 50, 200, 100))}));

  Loc bad = alone;
  bad.floating->width = 0;
  EXPECT_EQ(restore(l, 3, bad), K::InvalidGeometry);

  // As the application records it: the first other panel of the window and
  // the one that followed.
  Loc shared;
  shared.floating = rect();
  shared.anchor = 2;
  shared.placement = Pl::tab(4);
  // 3 has to land between these two and become active, index 1, while the window keeps its own
  // rectangle.
  l.floating[0].panels = {2, 4};
  EXPECT_EQ(restore(l, 3, shared), std::nullopt);
  EXPECT_EQ(l.floating[0], window({2, 3, 4}, 1, rect(40, 50, 200, 100)));

  // The anchor has since moved into the tree: the tree is not tried.
  Loc moved = shared;
  moved.anchor = 1;
  moved.placement = Pl::tab();
  EXPECT_EQ(restore(l, 5, moved), K::MissingDestination);
}

}  // namespace
}  // namespace tavrel::quarn_ui::testing
