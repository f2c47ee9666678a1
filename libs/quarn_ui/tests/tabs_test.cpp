/*
 * Checks how tabs share a strip of limited width. fit decides which tabs are shown, how wide each
 * is, which are hidden and how much room the overflow control takes; squeeze gives widths to a
 * chosen list of tabs. A table pins down single results, a sweep checks rules that hold at every
 * strip width, and the last test calls squeeze directly.
 */
#include <gtest/gtest.h>

#include <limits>

#include "quarn_ui/tabs.h"

namespace tavrel::quarn_ui::tabs {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(TabFit, Cases) {
  struct Case {
    const char* name;
    std::vector<float> widths;
    std::size_t active;
    float available;
    TabFit expected;
  };
  // Take the widths 50, 80 and 30 in a strip of 100. Even at their least, 48 + 48 + 30 = 126, they
  // don't fit, so 22 goes to the overflow control and 78 is left. The first tab takes 48, the
  // second would need 48 more and is skipped, and the third fills the remaining 30. The unsafe
  // widths show NaN, negative and infinite values counted as 0, and large ones capped at a
  // million.
  const Case cases[] = {
      {"no tabs", {}, 0, 100, {}},
      {"exact fit at natural width", {60, 40}, 0, 100, {{{0, 60}, {1, 40}}, {}, 0}},
      {"one tab wider than the strip", {300}, 0, 120, {{{0, 120}}, {}, 0}},
      {"one tab below the minimum width", {300}, 0, 10, {{{0, 10}}, {}, 0}},
      {"narrow tabs keep their width", {30, 200, 200}, 0, 230, {{{0, 30}, {1, 100}, {2, 100}}, {}, 0}},
      {"hidden tabs: the active one always shown", {100, 100, 100, 100}, 2, 130, {{{0, 54}, {2, 54}}, {1, 3}, 22}},
      {"active past the end is the last", {100, 100, 100}, 7, 70, {{{2, 48}}, {0, 1}, 22}},
      {"a skipped tab does not stop a narrower one", {50, 80, 30}, 0, 100, {{{0, 48}, {2, 30}}, {1}, 22}},
      {"active floor above the budget: exactly the budget", {100, 100}, 1, 50, {{{1, 28}}, {0}, 22}},
      {"overflow wider than the strip", {100, 100}, 0, 10, {{{0, 0}}, {1}, 10}},
      {"unsafe widths", {kNaN, -5, kInf, 2e6f}, 0, 3e6f, {{{0, 0}, {1, 0}, {2, 0}, {3, 1'000'000}}, {}, 0}},
  };
  for (const auto& c : cases) {
    const TabFit got = fit(c.widths, c.active, c.available, kMinTabWidth, kOverflowWidth);
    // Widths found by bisection approach their value from below.
    ASSERT_EQ(got.visible.size(), c.expected.visible.size()) << c.name;
    for (std::size_t i = 0; i < got.visible.size(); ++i) {
      EXPECT_EQ(got.visible[i].first, c.expected.visible[i].first) << c.name;
      EXPECT_NEAR(got.visible[i].second, c.expected.visible[i].second, 1e-3) << c.name;
    }
    EXPECT_EQ(got.hidden, c.expected.hidden) << c.name;
    EXPECT_EQ(got.overflow_width, c.expected.overflow_width) << c.name;
  }
}

TEST(TabFit, BisectionFindsTheCommonCap) {
  const std::vector<float> widths{100, 100};
  // Two tabs of 100 in 150 meet at a cap of 75, above the floor of 40. The sum is checked without
  // tolerance, as the search must not overshoot.
  const TabFit got = fit(widths, 0, 150, 40, 22);
  ASSERT_EQ(got.visible.size(), 2u);
  EXPECT_TRUE(got.hidden.empty());
  EXPECT_NEAR(got.visible[0].second, 75, 1e-4);
  EXPECT_NEAR(got.visible[1].second, 75, 1e-4);
  EXPECT_LE(got.visible[0].second + got.visible[1].second, 150);
}

TEST(TabFit, EveryTabOnceAndWithinTheStrip) {
  // Deterministic mixed widths across many strip sizes.
  std::vector<float> widths;
  // Gives widths from 20, below the minimum of 40, to 168. They add up to 1182, so the sweep to
  // 1500 runs from no room at all to room for everything.
  for (int i = 0; i < 12; ++i) widths.push_back(static_cast<float>(20 + (i * 37) % 150));
  for (float available = 0; available < 1500; available += 7.5f) {
    for (std::size_t active : {0u, 5u, 11u}) {
      const TabFit got = fit(widths, active, available, 40, 22);
      // Counts visible and hidden appearances together: 0 would be a lost tab, 2 one listed twice.
      std::vector<int> seen(widths.size(), 0);
      double total = got.overflow_width;
      for (const auto& [i, w] : got.visible) {
        ++seen[i];
        total += w;
        EXPECT_GE(w, 0);
      }
      for (const auto i : got.hidden) ++seen[i];
      for (const int n : seen) ASSERT_EQ(n, 1) << available;
      EXPECT_LE(total, available + 1e-3) << available;
      if (got.hidden.empty()) {
        EXPECT_EQ(got.overflow_width, 0) << available;
      }
      bool active_shown = false;
      for (const auto& [i, w] : got.visible) active_shown |= i == active;
      EXPECT_TRUE(active_shown) << available;
    }
  }
}

TEST(Squeeze, FloorsBeyondTheStripCutLateTabs) {
  const std::vector<float> widths{100, 100, 100};
  const std::vector<std::size_t> order{2, 0, 1};
  // Widths are handed out in the given order, not by index: 2 and 0 take their floor of 40, and 1
  // gets the 20 that are left.
  EXPECT_EQ(squeeze(widths, order, 100, 40), (TabWidths{{2, 40}, {0, 40}, {1, 20}}));
  EXPECT_TRUE(squeeze(widths, {}, 100, 40).empty());
}

}  // namespace
}  // namespace tavrel::quarn_ui::tabs
