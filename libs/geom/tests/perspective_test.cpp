/*
 * Checks the solver and the corner ordering on fixed shapes. Accepted input is mostly compared by
 * value, while refused input is checked only for the empty result, not for which test turned it
 * down. The refusals run from tables whose text names the failing row.
 */
#include "geom/perspective.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrel::geom::perspective {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Quad square(double side) { return {{{0, 0}, {side, 0}, {side, side}, {0, side}}}; }

TEST(Homography, IdentityAndScale) {
  auto id = Homography::from_points(square(1), square(1));
  ASSERT_TRUE(id);
  // Array equality takes -0 for 0, so the sign of a zero left by the elimination does not matter.
  EXPECT_EQ(id->h, (std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}));

  auto scaled = Homography::from_points(square(10), square(20));
  ASSERT_TRUE(scaled);
  const std::array<double, 9> expected{2, 0, 0, 0, 2, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(scaled->h[i], expected[i], 1e-12) << i;
}

TEST(Homography, MapsAPerspectiveQuadExactly) {
  // A photographed sheet: the output rectangle onto a skewed quadrilateral.
  const Quad rect{{{0, 0}, {850, 0}, {850, 1100}, {0, 1100}}};
  // The top edge spans 817.5 in x and the bottom one 950.75, so this is no parallelogram and no
  // affine map fits it.
  const Quad photo{{{112.5, 80.25}, {930, 140}, {1010.75, 1260}, {60, 1190.5}}};
  auto h = Homography::from_points(rect, photo);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->h[8], 1);
  for (int k = 0; k < 4; ++k) {
    const Point p = h->map(rect[k]);
    // Tighter than the solver's own check, which would let the corner at y = 1260 miss by about
    // 0.0013.
    EXPECT_NEAR(p.x, photo[k].x, 1e-6) << k;
    EXPECT_NEAR(p.y, photo[k].y, 1e-6) << k;
  }
  EXPECT_NE(h->h[6], 0);  // a true perspective, not an affine map
}

TEST(Homography, RefusesWhatCannotBeSolved) {
  struct Case {
    const char* what;
    Quad source;
    Quad target;
  };
  const Case cases[] = {
      {"three collinear source points", {{{0, 0}, {1, 1}, {2, 2}, {0, 5}}}, square(1)},
      {"two coinciding source points", {{{0, 0}, {0, 0}, {1, 1}, {0, 1}}}, square(1)},
      {"an infinite target coordinate", square(1), {{{0, 0}, {1, 0}, {1, kInf}, {0, 1}}}},
      {"a NaN source coordinate", {{{kNaN, 0}, {1, 0}, {1, 1}, {0, 1}}}, square(1)},
  };
  for (const Case& c : cases) EXPECT_FALSE(Homography::from_points(c.source, c.target)) << c.what;
}

TEST(OrderQuad, AnyInputOrderGivesImageCorners) {
  const Point tl{10, 20}, tr{110, 25}, br{105, 160}, bl{5, 150};
  Quad q{{bl, tr, tl, br}};
  // next_permutation stops at the last order, so only a start from the sorted one, under the same
  // comparison, visits all 24.
  std::sort(q.begin(), q.end(), [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  do {
    auto ordered = order_quad(q);
    ASSERT_TRUE(ordered);
    // Around the centre (57.5, 88.75) the angles are about -125, -51, 56 and 131 degrees for tl,
    // tr, br and bl, and tl has the smallest sum, 30.
    EXPECT_EQ(*ordered, (Quad{{tl, tr, br, bl}}));
  } while (std::next_permutation(q.begin(), q.end(),
                                 [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }));
}

TEST(OrderQuad, RefusesBadShapes) {
  struct Case {
    const char* what;
    Quad points;
    bool accepted;
  };
  // For the thin sheets s is 100 and the area limit 0.01: a height of 0.0001 gives 0.02, one of
  // 0.00001 gives 0.002. The latter's corners each give 0.001, well above their own limit of
  // 0.00001, so only the area test refuses it.
  const Case cases[] = {
      {"concave", {{{0, 0}, {10, 0}, {3, 3}, {0, 10}}}, false},
      {"two points coincide", {{{0, 0}, {10, 0}, {10, 0}, {0, 10}}}, false},
      {"not finite", {{{0, 0}, {10, 0}, {10, kInf}, {0, 10}}}, false},
      {"100 by 0.0001 passes the area test", {{{0, 0}, {100, 0}, {100, 0.0001}, {0, 0.0001}}}, true},
      {"100 by 0.00001 fails the area test", {{{0, 0}, {100, 0}, {100, 0.00001}, {0, 0.00001}}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(order_quad(c.points).has_value(), c.accepted) << c.what;
}

}  // namespace
}  // namespace tavrel::geom::perspective
