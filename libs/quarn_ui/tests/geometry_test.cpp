/*
 * Checks the layout arithmetic on hand-computed numbers: dividing a rectangle around a handle,
 * converting a drag back into a split size, and combining the size limits of panels into those of
 * a node. Most results are compared exactly, with a tolerance only where scaling gives a rounded
 * value.
 */
#include <gtest/gtest.h>

#include <limits>

#include "builders.h"
#include "quarn_ui/layout/geometry.h"

namespace tavrel::quarn_ui::testing {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

Rect box(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}}; }

// The gap is taken off first and the rest, `available`, is shared. For a width of 400 that is 396,
// so half is 198 and the second part starts at 202.
TEST(SplitRect, Divisions) {
  struct Case {
    const char* name;
    Rect rect;
    SplitAxis axis;
    SplitSize size;
    float minimum;
    Rect first, handle, second;
    float first_extent, available;
  };
  const auto H = SplitAxis::Horizontal;
  const auto V = SplitAxis::Vertical;
  // FixedSecond 100 of 300 leaves 296 - 100 = 196 for the first part. A minimum of 80 cannot hold
  // twice in 100, so each side gets 50. A gap wider than the rectangle shrinks to it and leaves
  // nothing to share.
  const Case cases[] = {
      {"half of 400 with a 4-point gap", box(0, 0, 400, 100), H, SplitSize::ratio(0.5f), 0, box(0, 0, 198, 100),
       box(198, 0, 202, 100), box(202, 0, 400, 100), 198, 396},
      {"FixedFirst beyond the extent", box(0, 0, 300, 50), H, SplitSize::fixed_first(1000), 0, box(0, 0, 296, 50),
       box(296, 0, 300, 50), box(300, 0, 300, 50), 296, 296},
      {"FixedSecond 100 of 300", box(10, 0, 310, 50), H, SplitSize::fixed_second(100), 0, box(10, 0, 206, 50),
       box(206, 0, 210, 50), box(210, 0, 310, 50), 196, 296},
      {"vertical, minimum holds", box(0, 100, 50, 304), V, SplitSize::ratio(0.0f), 30, box(0, 100, 50, 130),
       box(0, 130, 50, 134), box(0, 134, 50, 304), 30, 200},
      {"minimum above half the extent", box(0, 0, 104, 10), H, SplitSize::fixed_first(0), 80, box(0, 0, 50, 10),
       box(50, 0, 54, 10), box(54, 0, 104, 10), 50, 100},
      {"gap wider than the rectangle", box(0, 0, 3, 10), H, SplitSize::ratio(0.5f), 0, box(0, 0, 0, 10),
       box(0, 0, 3, 10), box(3, 0, 3, 10), 0, 0},
  };
  for (const auto& c : cases) {
    const auto layout = split_rect(c.rect, c.axis, c.size, 4, c.minimum);
    // Stops at the first case without a result, as the lines below dereference it.
    ASSERT_TRUE(layout) << c.name;
    EXPECT_EQ(layout->first, c.first) << c.name;
    EXPECT_EQ(layout->handle, c.handle) << c.name;
    EXPECT_EQ(layout->second, c.second) << c.name;
    EXPECT_EQ(layout->first_extent, c.first_extent) << c.name;
    EXPECT_EQ(layout->available, c.available) << c.name;
  }
}

TEST(SplitRect, UnusableInputs) {
  const auto ratio = SplitSize::ratio(0.5f);
  const auto H = SplitAxis::Horizontal;
  EXPECT_FALSE(split_rect(box(0, 0, kNaN, 10), H, ratio, 4, 0));
  EXPECT_FALSE(split_rect(box(10, 0, 0, 10), H, ratio, 4, 0));          // inverted
  EXPECT_FALSE(split_rect(box(-3e38f, 0, 3e38f, 10), H, ratio, 4, 0));  // width overflows
  EXPECT_FALSE(split_rect(box(0, 0, 10, 10), H, ratio, -1, 0));
  EXPECT_FALSE(split_rect(box(0, 0, 10, 10), H, SplitSize::ratio(kNaN), 4, 0));
  EXPECT_FALSE(split_rect(box(0, 0, 10, 10), H, ratio, 4, kInf));
  // Negative zero compares equal to zero, so it is not taken for a negative minimum.
  EXPECT_TRUE(split_rect(box(0, 0, 10, 10), H, ratio, 4, -0.0f));
  EXPECT_TRUE(split_rect(box(0, 0, 0, 0), H, ratio, 4, 0));  // empty but usable
}

TEST(SplitRect, ResizedKeepsTheKind) {
  const auto layout = *split_rect(box(0, 0, 400, 100), SplitAxis::Horizontal, SplitSize::ratio(0.5f), 4, 0);
  // The first part is 198 wide, and a drag of 99 makes it 297 of 396, a ratio of 0.75.
  EXPECT_EQ(layout.resized(SplitSize::Kind::Ratio, 99, 0), SplitSize::ratio(297.0f / 396));
  EXPECT_EQ(layout.resized(SplitSize::Kind::FixedFirst, -98, 0), SplitSize::fixed_first(100));
  // The drag moves the handle, so +2 makes the first part 200 and leaves 396 - 200 = 196 for the
  // second.
  EXPECT_EQ(layout.resized(SplitSize::Kind::FixedSecond, 2, 0), SplitSize::fixed_second(196));
  // Past a limit the size stays at the limit.
  EXPECT_EQ(layout.resized(SplitSize::Kind::FixedFirst, 1000, 40), SplitSize::fixed_first(356));
  EXPECT_EQ(layout.resized(SplitSize::Kind::Ratio, -1000, 0), SplitSize::ratio(0));
  EXPECT_FALSE(layout.resized(SplitSize::Kind::Ratio, kNaN, 0));
  EXPECT_FALSE(layout.resized(SplitSize::Kind::Ratio, 1, -1));
  // With a gap of 4 in a width of 3 nothing is available, so there is no ratio to compute.
  const auto empty = *split_rect(box(0, 0, 3, 10), SplitAxis::Horizontal, SplitSize::ratio(0.5f), 4, 0);
  EXPECT_FALSE(empty.resized(SplitSize::Kind::Ratio, 1, 0));
}

// The range is for the first extent. The arguments are the minimum and maximum of the first part,
// then of the second, then the space they share.
TEST(SplitRange, LimitsGiveWayInOrder) {
  const float M = kMaxExtent;
  // Minimums of 300 and 200 in 396 are scaled by 396 / 500: one position.
  const auto squeezed = split_range(300, M, 200, M, 396);
  EXPECT_NEAR(squeezed.min, 237.6f, 1e-3f);
  EXPECT_NEAR(squeezed.max, 237.6f, 1e-3f);
  EXPECT_EQ(split_range(100, M, 100, M, 396), (ExtentRange{100, 296}));
  // The second part may be at most 200, so the first is at least 396 - 200 = 196, and its own
  // maximum of 250 is below 396 - 100 = 296.
  EXPECT_EQ(split_range(100, 250, 100, 200, 396), (ExtentRange{196, 250}));
  // Maximums that cannot both hold give way; the minimums stay.
  EXPECT_EQ(split_range(100, 150, 100, 150, 396), (ExtentRange{100, 296}));
  EXPECT_EQ(split_range(0, M, 0, M, 0), (ExtentRange{0, 0}));
  EXPECT_EQ(split_range(100, M, 100, M, 396).clamp(50), 100);
}

// SizeLimits lists minimum width and height, then maximum width and height.
TEST(NodeLimits, GroupsStacksAndSplits) {
  const DockMetrics metrics;  // header 26, gap 4, panel 40
  auto limits = [](const P& panel) {
    switch (panel) {
      case 0: return SizeLimits{160, 160, kMaxExtent, kMaxExtent};
      case 1: return SizeLimits{240, 120, 520, kMaxExtent};
      default: return SizeLimits{260, 20, 520, 300};
    }
  };
  // Panel 0 has no permissions, and a group holding just that panel gets no header.
  auto permissions = [](const P& panel) { return panel == 0 ? Permissions::none() : Permissions::all(); };
  auto of = [&](const N& node) { return node_limits(node, metrics, limits, permissions); };

  EXPECT_EQ(of(tabs({0})), (SizeLimits{160, 160, kMaxExtent, kMaxExtent}));  // no header
  EXPECT_EQ(of(tabs({1})), (SizeLimits{240, 146, 520, kMaxExtent}));
  // Tabs share one area, so the largest minimum and the smallest maximum count; the header then
  // adds 26 to the heights, giving 120 + 26 and 300 + 26.
  EXPECT_EQ(of(tabs({1, 2})), (SizeLimits{260, 146, 520, 326}));
  EXPECT_EQ(of(tabs({})), (SizeLimits{0, 26, kMaxExtent, kMaxExtent}));
  // An open entry needs its header and its content, 26 + 120, and a closed one only its header.
  // The closed panel's width limits still count.
  EXPECT_EQ(of(stack({{1}, {2, false}})), (SizeLimits{260, 26 + 120 + 26, 520, kMaxExtent}));
  EXPECT_EQ(of(stack({})), (SizeLimits{0, 0, kMaxExtent, kMaxExtent}));
  EXPECT_EQ(of(hsplit(tabs({1}), tabs({0}))), (SizeLimits{240 + 160 + 4, 160, kMaxExtent, kMaxExtent}));
  // Panel 2 asks for a height of 20, which the panel minimum of 40 raises; with the header that is
  // 66.
  EXPECT_EQ(of(vsplit(tabs({1}), tabs({2}))), (SizeLimits{260, 146 + 66 + 4, 520, kMaxExtent}));
  // Along the split the limits add up with the gap: 260 + 260 + 4 and 520 + 520 + 4. Across it
  // they combine as for tabs.
  EXPECT_EQ(of(hsplit(tabs({2}), tabs({2}))), (SizeLimits{524, 66, 1044, 326}));
}

}  // namespace
}  // namespace tavrel::quarn_ui::testing
