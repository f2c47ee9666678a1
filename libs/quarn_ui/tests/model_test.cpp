/*
 * Pins the rules of the docking model itself, apart from JSON and actions. Layouts are put
 * together with the builders, which accept broken ones too, and are then passed to validate,
 * panels, same_group and the subtree helpers. The limits that the cases probe from both sides are
 * 4,096 panels and a depth of 64, with a further cap on the number of nodes. The last tests cover
 * equality, copying and the geometry predicates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "builders.h"

namespace tavrel::quarn_ui::testing {
namespace {

// Ordered comparisons with NaN are false, so a range check written as "reject if below or above"
// would let it through. The NaN cases guard against that.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(DockError, DisplayTexts) {
  const std::pair<K, const char*> cases[] = {
      {K::LimitExceeded, "docking layout exceeds its size or depth limit"},
      {K::DuplicatePanel, "panel occurs in more than one docking location"},
      {K::MissingPanel, "source panel is not present in the docking layout"},
      {K::MissingDestination, "docking destination is no longer present"},
      {K::ActiveOutOfBounds, "active docking tab is out of bounds"},
      {K::InvalidGeometry, "docking geometry is not finite and bounded"},
      {K::UnsupportedPlacement, "docking destination does not support this placement"},
      {K::NotPermitted, "this panel does not allow the requested docking operation"},
  };
  for (const auto& [kind, text] : cases) EXPECT_EQ(DockError(kind).display(), text);
}

// A chain of vertical splits whose deepest node lies at `depth` (root = 1).
N chain(std::size_t depth) {
  N node = tabs({1});
  // Each pass puts a new root above the chain and pushes the old one a level down; chain(3) makes
  // two passes. chain(65) has only 64 splits and 65 leaves, so depth is the limit it breaks, not
  // the node count.
  for (std::size_t d = 1; d < depth; ++d) node = vsplit(tabs({}), std::move(node));
  return node;
}

// A complete tree of `levels` levels whose leaves are made by `leaf`.
template <class Leaf>
N complete(int levels, Leaf& leaf) {
  // The recursion ends only at 1, so levels must be at least 1. A tree has 2^(levels-1) leaves and
  // 2^levels - 1 nodes: 3 levels give 4 leaves and 7 nodes.
  if (levels == 1) return leaf();
  // The first half is built in its own statement because the evaluation order of function
  // arguments is unspecified. Leaf makers that count would otherwise number the right half first
  // on some compilers.
  N first = complete(levels - 1, leaf);
  return hsplit(std::move(first), complete(levels - 1, leaf));
}

TEST(Validate, ChecksInTheirOrder) {
  struct Case {
    const char* name;
    L layout;
    std::optional<K> expected;
  };
  // One more than the limit of 4,096, with distinct panels, so that a duplicate cannot be the
  // cause of the error.
  std::vector<F> too_many_windows;
  for (int i = 0; i < 4097; ++i) too_many_windows.push_back(window({i}));
  std::vector<P> group_4097(4097);
  for (int i = 0; i < 4097; ++i) group_4097[i] = i;

  // Most rows sit right at or just past a bound: coordinates and fixed sizes include 1,000,000, a
  // ratio includes 0 and 1, and an active index must be below the panel count, except that 0 is
  // allowed in an empty group. Rows with two faults fix the order of the checks. In "tree errors
  // come before window errors", panel 1 is repeated in the window, yet the bad index 5 in the tree
  // is reported.
  const Case cases[] = {
      {"empty layout", L{}, std::nullopt},
      {"empty root tabs", layout(tabs({}, 0)), std::nullopt},
      {"empty root tabs, active 1", layout(tabs({}, 1)), K::ActiveOutOfBounds},
      {"active past the end", layout(tabs({1, 2}, 2)), K::ActiveOutOfBounds},
      {"window without panels", floating_only({window({})}), K::InvalidGeometry},
      {"window width 0", floating_only({window({1}, 0, rect(0, 0, 0, 10))}), K::InvalidGeometry},
      {"window x 1000001", floating_only({window({1}, 0, rect(1'000'001, 0, 10, 10))}), K::InvalidGeometry},
      {"window x -1000000", floating_only({window({1}, 0, rect(-1'000'000, 0, 10, 10))}), std::nullopt},
      {"window height NaN", floating_only({window({1}, 0, rect(0, 0, 10, kNaN))}), K::InvalidGeometry},
      {"window active past the end", floating_only({window({1, 2}, 2)}), K::ActiveOutOfBounds},
      {"4097 windows", floating_only(too_many_windows), K::LimitExceeded},
      {"group of 4097", layout(tabs(group_4097)), K::LimitExceeded},
      {"Ratio 1", layout(hsplit(tabs({1}), tabs({2}), SplitSize::ratio(1.0f))), std::nullopt},
      {"Ratio 1.0001", layout(hsplit(tabs({1}), tabs({2}), SplitSize::ratio(1.0001f))), K::InvalidGeometry},
      {"Ratio -0", layout(hsplit(tabs({1}), tabs({2}), SplitSize::ratio(-0.0f))), std::nullopt},
      {"Ratio NaN", layout(hsplit(tabs({1}), tabs({2}), SplitSize::ratio(kNaN))), K::InvalidGeometry},
      {"FixedFirst 1000000", layout(hsplit(tabs({1}), tabs({2}), SplitSize::fixed_first(1'000'000))), std::nullopt},
      {"FixedSecond -1", layout(hsplit(tabs({1}), tabs({2}), SplitSize::fixed_second(-1))), K::InvalidGeometry},
      {"depth 64", layout(chain(64)), std::nullopt},
      {"depth 65", layout(chain(65)), K::LimitExceeded},
      {"stack height 1000000", layout(stack({{1, true, 1'000'000.0f}})), std::nullopt},
      {"stack height -0.5 before the duplicate", layout(hsplit(tabs({1}), stack({{1, true, -0.5f}}))),
       K::InvalidGeometry},
      {"duplicate in one group", layout(tabs({1, 1})), K::DuplicatePanel},
      {"duplicate across tree and window", layout(tabs({1}), {window({1})}), K::DuplicatePanel},
      {"tree errors come before window errors", layout(hsplit(tabs({1}), tabs({2}, 5)), {window({1})}),
       K::ActiveOutOfBounds},
      {"duplicate across two windows", floating_only({window({1}), window({2, 1})}), K::DuplicatePanel},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.layout.validate()), c.expected) << c.name;
}

TEST(Validate, NodeAndPanelCountLimits) {
  // 4,096 one-panel leaves make 8,191 nodes: the most a valid tree can have.
  int next = 0;
  // The counter is captured by reference, so the leaves hold panels 0 to 4095 and none repeats.
  auto panel_leaf = [&] { return tabs({next++}); };
  L full = layout(complete(13, panel_leaf));
  EXPECT_TRUE(full.validate());
  EXPECT_EQ(full.panels().size(), 4096u);

  // One more panel anywhere, even a repeated one, breaks the panel limit
  // before the duplicate is noticed.
  L repeated = full;
  // Panel 0 is already in the tree, so this layout breaks two rules at once, with 4,097 panels and
  // a duplicate.
  repeated.floating.push_back(window({0}));
  EXPECT_EQ(error_of(repeated.validate()), K::LimitExceeded);

  // Empty leaves keep the panel count at 0: the walk stops at node 8,193.
  auto empty_leaf = [] { return tabs({}); };
  // 14 levels make 16,383 nodes, well past the node limit but far below the depth limit.
  EXPECT_EQ(error_of(layout(complete(14, empty_leaf)).validate()), K::LimitExceeded);
}

TEST(Panels, TreeInPreOrderThenWindows) {
  // Children are visited first before second, and a stack lists its entries in order whether open
  // or closed, so closed panel 4 is included. The expected result is therefore simply 1 to 8.
  const L l = layout(hsplit(vsplit(tabs({1, 2}), stack({{3}, {4, false}})), tabs({5})), {window({6, 7}), window({8})});
  EXPECT_EQ(l.panels(), (std::vector<P>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(L{}.panels().empty());
}

TEST(Panels, BoundedOnLayoutsThatDoNotValidate) {
  // 16,383 nodes and 8,192 panels in the tree, 5,000 more windows.
  int next = 0;
  // A braced list is evaluated left to right, so each leaf holds two consecutive numbers in order.
  auto leaf = [&] { return tabs({next++, next++}); };
  L huge = layout(complete(14, leaf));
  // Window panels start at 100,000, so one that got into the result could not be mistaken for a
  // tree panel.
  for (int i = 0; i < 5000; ++i) huge.floating.push_back(window({100'000 + i}));
  const auto panels = huge.panels();
  ASSERT_EQ(panels.size(), 4096u);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(panels[i], i);  // the tree's first leaves

  L windows;
  // With no tree, the windows alone offer 10,000 panels, and the same cap applies.
  for (int i = 0; i < 5000; ++i) windows.floating.push_back(window({i, i}));
  EXPECT_EQ(windows.panels().size(), 4096u);
}

TEST(SameGroup, TreeGroupsAndWindows) {
  const L l = layout(hsplit(tabs({1, 2}), stack({{3}, {4}})), {window({5, 6}), window({7})});
  EXPECT_TRUE(l.same_group(1, 2));
  EXPECT_TRUE(l.same_group(4, 3));
  EXPECT_TRUE(l.same_group(6, 5));
  EXPECT_FALSE(l.same_group(2, 3));
  EXPECT_FALSE(l.same_group(5, 7));  // two different windows
  EXPECT_FALSE(l.same_group(1, 5));
  // A panel shares a group with itself only if the layout holds it, hence the opposite answer for
  // 9 below.
  EXPECT_TRUE(l.same_group(7, 7));
  EXPECT_FALSE(l.same_group(9, 9));  // not in the layout
}

TEST(Queries, SubtreeHelpers) {
  // Both stack entries start closed and tab 5 is active, so the effect of each activate call below
  // is visible.
  N tree = hsplit(vsplit(tabs({}), stack({{3, false}, {4, false, 50.0f}})), tabs({5, 6}, 0));
  EXPECT_EQ(first_panel(tree), 3);  // the empty group is skipped
  EXPECT_EQ(first_panel(tabs({})), std::nullopt);
  // The vector starts with a 0 to show that node_members appends and keeps what is already there.
  std::vector<P> members{0};
  node_members(tree, members);
  EXPECT_EQ(members, (std::vector<P>{0, 3, 4, 5, 6}));

  // In a tab group activate moves the active index, here from 0 to 1. In a stack it opens the
  // entry, keeps its height and leaves the others as they are, so 3 stays closed.
  EXPECT_TRUE(activate(tree, 6));
  EXPECT_TRUE(activate(tree, 4));
  EXPECT_FALSE(activate(tree, 9));
  EXPECT_EQ(tree, hsplit(vsplit(tabs({}), stack({{3, false}, {4, true, 50.0f}})), tabs({5, 6}, 1)));

  // The null check must stop the test here, because the next line dereferences the result.
  ASSERT_NE(stack_entry_mut(tree, 4), nullptr);
  EXPECT_EQ(stack_entry_mut(tree, 4)->height, 50.0f);
  EXPECT_EQ(stack_entry_mut(tree, 5), nullptr);  // in a tab group
}

TEST(Equality, StructuralAndDeepCopies) {
  const N a = hsplit(tabs({1, 2}, 1), stack({{3, true, 10.0f}}), SplitSize::fixed_first(100));
  N b = a;
  EXPECT_EQ(a, b);
  // The change is made one level below the root. If copies shared their children, a would change
  // as well and both checks below would fail.
  std::get<N::Tabs>(b.as_split()->first->value).active = 0;  // the copy is independent
  EXPECT_NE(a, b);
  EXPECT_EQ(a.as_split()->first->as_tabs()->active, 1u);

  EXPECT_NE(hsplit(tabs({1}), tabs({2}), SplitSize::fixed_first(100)),
            hsplit(tabs({1}), tabs({2}), SplitSize::fixed_second(100)));
  EXPECT_NE(hsplit(tabs({1}), tabs({2})), vsplit(tabs({1}), tabs({2})));
  EXPECT_NE(tabs({1, 2}), tabs({2, 1}));
  // An absent height is not the same as a height of 0.
  EXPECT_NE(stack({{1, true, std::nullopt}}), stack({{1, true, 0.0f}}));
  EXPECT_NE(tabs({1}), stack({{1}}));
  // Sizes are compared as floats, so a NaN ratio makes a node unequal even to itself. Equality
  // must not take a shortcut for the same object.
  const N nan = hsplit(tabs({1}), tabs({2}), SplitSize::ratio(kNaN));
  EXPECT_NE(nan, nan);
}

TEST(GeometryChecks, Predicates) {
  EXPECT_TRUE(valid_rect({-1'000'000, 1'000'000, 1'000'000, 0.5f}));
  EXPECT_FALSE(valid_rect({0, 0, 10, -1}));
  EXPECT_FALSE(valid_rect({0, 0, std::numeric_limits<float>::infinity(), 10}));
  // The flag selects the upper bound: 1 for a ratio when true, 1,000,000 for a fixed size when
  // false. That is why 1.5 passes only with false.
  EXPECT_TRUE(valid_size(1.0f, true));
  EXPECT_FALSE(valid_size(1.5f, true));
  EXPECT_TRUE(valid_size(1.5f, false));
  EXPECT_FALSE(valid_size(1'000'001.0f, false));
  EXPECT_TRUE(valid_height(std::nullopt));
  // A stack height may be 0, unlike the width of a window, which must be above 0.
  EXPECT_TRUE(valid_height(0.0f));
  EXPECT_FALSE(valid_height(kNaN));
}

}  // namespace
}  // namespace tavrel::quarn_ui::testing
