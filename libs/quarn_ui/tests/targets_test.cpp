/*
 * Checks the geometry of dragging a panel onto a layout. resolve_drop turns a list of targets, the
 * dragged panel and a pointer position into an anchor, a placement, the area concerned and, over a
 * tab strip, a narrow insertion mark, or into nothing. The remaining tests cover the smaller
 * steps: the zone a point falls in, the half of a rectangle a zone stands for, and keeping a
 * floating rectangle inside its bounds.
 */
#include <gtest/gtest.h>

#include <limits>

#include "builders.h"
#include "quarn_ui/docking/targets.h"

namespace tavrel::quarn_ui::testing {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Takes two corners, not a size: box(60, 0, 140, 26) is 80 wide.
Rect box(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}}; }
using Target = DropTarget<P>;
using Drop = ResolvedDrop<P>;

// A docked group 200 by 200 with tabs 1 (0-60) and 2 (60-140), 1 shown.
Target docked() {
  // The boxes are the whole group and its tab strip. Of the two flags, the first is true here and
  // false for the window, and the second is accepts_tabs; the last value is the shown panel.
  return Target{
      {{1, box(0, 0, 60, 26)}, {2, box(60, 0, 140, 26)}}, box(0, 0, 200, 200), box(0, 0, 200, 26), true, true, 1};
}
// A floating window over the middle of the docked group, holding 5.
Target window_target() {
  return Target{{{5, box(50, 50, 110, 76)}}, box(50, 50, 150, 150), box(50, 50, 150, 76), false, true, 5};
}

TEST(ResolveDrop, Cases) {
  Target refusing = docked();
  refusing.accepts_tabs = false;
  // Holds only panel 1, so dragging 1 over it has nowhere to go.
  Target alone{{{1, box(0, 0, 60, 26)}}, box(0, 0, 200, 200), box(0, 0, 200, 26), true, true, 1};
  Target hidden_tab = docked();
  hidden_tab.tabs[1].second = box(0, 0, 0, 0);  // behind the overflow control
  Target closed_window = window_target();
  closed_window.accepts_tabs = false;

  struct Case {
    const char* name;
    std::vector<Target> targets;
    P dragged;
    Vec2 pointer;
    std::optional<Drop> expected;
  };
  // Over the strip, the tabs' centres at 30 and 100 decide: x = 10 inserts before 1, x = 50 before
  // 2, and x = 150 at the end, where no following tab is named. The mark is 2 wide around the
  // boundary, 59 to 61 between the tabs, and is cut at the strip's left edge to 0 to 1. Where
  // targets overlap, the later one in the list wins. A panel dropped on the centre of its own
  // group changes nothing, but an edge can still split it off.
  const Case cases[] = {
      {"no targets", {}, 3, {10, 10}, std::nullopt},
      {"outside every target", {docked()}, 3, {300, 10}, std::nullopt},
      {"the window drawn on top wins",
       {docked(), window_target()},
       3,
       {100, 120},
       Drop{5, Pl::split(Zone::Center), box(50, 50, 150, 150), std::nullopt}},
      {"the only panel over its own group", {alone}, 1, {20, 100}, std::nullopt},
      {"strip of a group that refuses tabs", {refusing}, 3, {100, 10}, std::nullopt},
      {"strip left of the first tab's centre",
       {docked()},
       3,
       {10, 13},
       Drop{1, Pl::tab(1), box(0, 0, 200, 200), box(0, 0, 1, 26)}},
      {"strip between the tabs' centres",
       {docked()},
       3,
       {50, 13},
       Drop{1, Pl::tab(2), box(0, 0, 200, 200), box(59, 0, 61, 26)}},
      {"strip right of the last tab's centre",
       {docked()},
       3,
       {150, 13},
       Drop{1, Pl::tab(), box(0, 0, 200, 200), box(139, 0, 141, 26)}},
      {"a hidden tab is no insertion point",
       {hidden_tab},
       3,
       {150, 13},
       Drop{1, Pl::tab(), box(0, 0, 200, 200), box(59, 0, 61, 26)}},
      {"dragging the shown tab anchors on the next",
       {docked()},
       1,
       {150, 13},
       Drop{2, Pl::tab(), box(0, 0, 200, 200), box(139, 0, 141, 26)}},
      {"a tenth in from the left edge",
       {docked()},
       3,
       {20, 100},
       Drop{1, Pl::split(Zone::Left), box(0, 0, 100, 200), std::nullopt}},
      {"bottom edge", {docked()}, 3, {100, 190}, Drop{1, Pl::split(Zone::Bottom), box(0, 100, 200, 200), std::nullopt}},
      {"centre of a group that holds the dragged panel", {docked()}, 2, {100, 100}, std::nullopt},
      {"edge of a group that holds the dragged panel",
       {docked()},
       2,
       {5, 100},
       Drop{1, Pl::split(Zone::Left), box(0, 0, 100, 200), std::nullopt}},
      {"centre of another group",
       {docked()},
       3,
       {100, 100},
       Drop{1, Pl::split(Zone::Center), box(0, 0, 200, 200), std::nullopt}},
      {"near a window's edge: still the centre",
       {window_target()},
       3,
       {52, 148},
       Drop{5, Pl::split(Zone::Center), box(50, 50, 150, 150), std::nullopt}},
      {"a window that refuses tabs", {closed_window}, 3, {100, 120}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(resolve_drop(c.targets, c.dragged, c.pointer), c.expected) << c.name;

  // The pointer is inside every one of these targets, so only their number makes the result empty;
  // 4096 is still accepted.
  const std::vector<Target> too_many(4097, docked());
  EXPECT_EQ(resolve_drop(too_many, 3, {100, 100}), std::nullopt);
  const std::vector<Target> most(4096, docked());
  EXPECT_TRUE(resolve_drop(most, 3, {100, 100}));
}

TEST(DropZone, Zones) {
  const Rect r = box(0, 0, 100, 100);
  struct Case {
    float header;
    Vec2 point;
    std::optional<Zone> expected;
  };
  // Edges are compared by their distance as a share of the body: (10, 5) is 0.1 from the left and
  // 0.05 from the top, so Top wins, while (30, 50) is more than a quarter from every edge and
  // gives Center. Points in the header count as Center, but its lower border belongs to the body,
  // so with a header of 10, y = 9.9 is Center and y = 10 can be Left. The outer border is inside;
  // a negative or NaN header gives no zone.
  const Case cases[] = {
      {0, {10, 50}, Zone::Left},      {0, {10, 5}, Zone::Top},
      {0, {10, 10}, Zone::Left},  // a tie keeps the horizontal candidate
      {0, {30, 50}, Zone::Center},    {0, {50, 50}, Zone::Center},
      {0, {75, 50}, Zone::Right},  // exactly a quarter in is still an edge
      {0, {50, 90}, Zone::Bottom},    {0, {100, 100}, Zone::Right},
      {10, {5, 5}, Zone::Center},     {10, {99, 9.9f}, Zone::Center},
      {10, {5, 10}, Zone::Left},      {0, {101, 50}, std::nullopt},
      {0, {50, -1}, std::nullopt},    {-1, {50, 50}, std::nullopt},
      {kNaN, {50, 50}, std::nullopt}, {0, {kNaN, 50}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(drop_zone(r, c.header, c.point), c.expected) << c.point.x << "," << c.point.y;
  // The point lies on this rectangle, but without any width it has no zones.
  EXPECT_EQ(drop_zone(box(0, 0, 0, 100), 0, {0, 50}), std::nullopt);
}

TEST(ZoneRect, Halves) {
  // Placed away from the origin, so a half computed from the size alone would show: the middle is
  // x = 60 and y = 40, not 50 and 20.
  const Rect r = box(10, 20, 110, 60);
  EXPECT_EQ(zone_rect(r, Zone::Center), r);
  EXPECT_EQ(zone_rect(r, Zone::Left), box(10, 20, 60, 60));
  EXPECT_EQ(zone_rect(r, Zone::Right), box(60, 20, 110, 60));
  EXPECT_EQ(zone_rect(r, Zone::Top), box(10, 20, 110, 40));
  EXPECT_EQ(zone_rect(r, Zone::Bottom), box(10, 40, 110, 60));
  // An out-of-range coordinate gives no rectangle, not half of a huge one.
  EXPECT_EQ(zone_rect(box(0, 0, 2e6f, 10), Zone::Left), std::nullopt);
}

TEST(ClampFloat, StaysInsideTheWindow) {
  const Rect bounds = box(0, 0, 800, 600);
  struct Case {
    const char* name;
    Rect rect;
    Rect expected;
  };
  // A rectangle that fits is moved without resizing: y from 700 to 750 becomes 550 to 600. One
  // 1000 wide is first cut to 800, which leaves x = 0 as its only position. Sizes below 1 grow to
  // 1, and NaN corners fall back to the origin.
  const Case cases[] = {
      {"moved in", box(-20, 700, 30, 750), box(0, 550, 50, 600)},
      {"too wide", box(100, 10, 1100, 30), box(0, 10, 800, 30)},
      {"empty", box(10, 10, 10, 10), box(10, 10, 11, 11)},
      {"fits: unchanged", box(100, 100, 300, 200), box(100, 100, 300, 200)},
      {"not a number", box(kNaN, kNaN, 50, 50), box(0, 0, 1, 1)},
  };
  for (const auto& c : cases) EXPECT_EQ(clamp_float(c.rect, bounds), c.expected) << c.name;
  // Unusable bounds leave the rectangle alone.
  EXPECT_EQ(clamp_float(box(-5, -5, 5, 5), box(0, 0, 0, 0)), box(-5, -5, 5, 5));
  // Four different values, so swapped fields or a size mistaken for a corner would show in the
  // round trip.
  EXPECT_EQ(to_window_rect(to_rect(WindowRect{1, 2, 3, 4})), (WindowRect{1, 2, 3, 4}));
}

}  // namespace
}  // namespace tavrel::quarn_ui::testing
