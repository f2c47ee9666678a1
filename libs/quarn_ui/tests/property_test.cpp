#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "random_layouts.h"

namespace tavrel::quarn_ui::testing {
namespace {

std::vector<P> sorted_panels(const L& l) {
  auto panels = l.panels();
  std::sort(panels.begin(), panels.end());
  return panels;
}

bool has_empty_group(const L& l) {
  bool empty = false;
  if (l.root)
    detail::walk(*l.root, [&](const N& node) {
      if (const auto* t = node.as_tabs()) empty |= t->panels.empty();
      if (const auto* s = node.as_stack()) empty |= s->entries.empty();
      return !empty;
    });
  return empty;
}

// The panels an action that succeeded must leave in the layout.
std::vector<P> expected_panels(std::vector<P> before, const A& action) {
  auto add = [&](P p) {
    if (!std::binary_search(before.begin(), before.end(), p))
      before.insert(std::upper_bound(before.begin(), before.end(), p), p);
  };
  if (const auto* a = std::get_if<A::Close>(&action.value))
    std::erase(before, a->panel);
  else if (const auto* a = std::get_if<A::Open>(&action.value))
    add(a->panel);
  else if (const auto* a = std::get_if<A::OpenAt>(&action.value))
    add(a->panel);
  return before;
}

// 100,000 random actions, valid and invalid, in runs of 50 on random valid
// layouts: each either succeeds and leaves a valid layout with the panels
// the action implies, or fails and leaves the layout exactly as it was.
TEST(Property, RandomActionsKeepLayoutsValid) {
  Rng rng(0x5EED'D0C4);
  LayoutGen layouts{rng};
  ActionGen actions{rng};
  std::array<int, 10> succeeded{};
  std::array<int, 10> failed{};
  for (int run = 0; run < 2000; ++run) {
    L l = layouts.layout();
    ASSERT_TRUE(l.validate()) << "run " << run;
    for (int step = 0; step < 50; ++step) {
      const A action = actions.action();
      const L before = l;
      const auto before_panels = sorted_panels(l);
      const bool had_empty = has_empty_group(l);

      DockResult result;
      if (rng.chance(0.5)) {
        result = l.apply(action);
      } else {
        std::array<Permissions, kPool + 2> table;
        for (auto& p : table) p = {rng.chance(0.9), rng.chance(0.9), rng.chance(0.9), rng.chance(0.8)};
        int asked = 0;
        result = l.apply_with_permissions(action, [&](const P& panel) {
          ++asked;
          return panel < kPool + 2 ? table[static_cast<std::size_t>(panel)] : Permissions::all();
        });
        ASSERT_LE(asked, 2);
      }

      const auto kind = action.value.index();
      if (result) {
        ++succeeded[kind];
        ASSERT_TRUE(l.validate()) << "run " << run << " step " << step;
        ASSERT_EQ(sorted_panels(l), expected_panels(before_panels, action)) << "run " << run << " step " << step;
        if (!had_empty) {
          ASSERT_FALSE(has_empty_group(l)) << "run " << run << " step " << step;
        }
      } else {
        ++failed[kind];
        ASSERT_EQ(l, before) << "run " << run << " step " << step;
      }
    }
  }
  // The generators reach both outcomes of every action.
  for (std::size_t k = 0; k < 10; ++k) {
    EXPECT_GT(succeeded[k], 100) << "action " << k;
    EXPECT_GT(failed[k], 100) << "action " << k;
  }
}

// Every action on a layout that does not validate fails with the layout's
// own error and changes nothing.
TEST(Property, InvalidLayoutsRefuseEveryAction) {
  Rng rng(0xBAD'1A70);
  LayoutGen layouts{rng};
  ActionGen actions{rng};
  int tried = 0;
  for (int run = 0; run < 2000; ++run) {
    L l = layouts.layout();
    switch (rng.below(4)) {
      case 0:
        if (!l.root || l.panels().empty()) continue;
        l.root = hsplit(std::move(*l.root), tabs({l.panels().front()}));
        break;
      case 1: l.floating.push_back(window({})); break;
      case 2: l.floating.push_back(window({1}, 1)); break;
      default:
        if (!l.root) continue;
        l.root = vsplit(std::move(*l.root), tabs({kPool}), SplitSize::ratio(2));
    }
    const auto error = l.validate();
    ASSERT_FALSE(error);
    ASSERT_LE(l.panels().size(), kMaxPanels);
    for (int step = 0; step < 5; ++step) {
      const L before = l;
      const auto result = l.apply(actions.action());
      ASSERT_EQ(result, error);
      ASSERT_EQ(l, before);
      ++tried;
    }
  }
  EXPECT_GT(tried, 5000);
}

// Hiding a docked panel and restoring it at once gives the layout back, with
// the restored panel shown in its tab group.
TEST(Property, HideAndRestoreRoundTrip) {
  Rng rng(0x4E5'7043);
  LayoutGen layouts{rng, false};
  int restored = 0;
  for (int run = 0; run < 1000; ++run) {
    const L original = layouts.layout();
    ASSERT_TRUE(original.validate());
    if (!original.root) continue;
    std::vector<P> docked;
    node_members(*original.root, docked);
    for (const P panel : docked) {
      const auto location = node_location(*original.root, panel);
      ASSERT_TRUE(location);
      L l = original;
      ASSERT_TRUE(l.apply(A::Close{panel}));
      ASSERT_EQ(l.restore(panel, *location), DockResult{}) << "run " << run << " panel " << panel;
      L expected = original;
      if (!stack_entry_mut(*expected.root, panel)) activate(*expected.root, panel);
      ASSERT_EQ(l, expected) << "run " << run << " panel " << panel;
      ++restored;
    }
  }
  EXPECT_GT(restored, 2000);
}

}  // namespace
}  // namespace tavrel::quarn_ui::testing
