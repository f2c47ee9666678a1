// Finding a photographed sheet's corners in drawn pictures, and the warp
// that straightens the part inside four corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "camera/edges.h"
#include "camera/warp.h"

namespace tavrel::camera {
namespace {

using geom::perspective::Point;
using geom::perspective::Quad;

// An RGBA picture (premultiplied) of a pale sheet with the given corners on
// a ground the function `ground(x, y)` paints.
struct Picture {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0, height = 0;
};

bool inside(const Quad& q, double x, double y) {
  bool positive = false, negative = false;
  for (std::size_t k = 0; k < 4; ++k) {
    const Point& a = q[k];
    const Point& b = q[(k + 1) % 4];
    const double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    positive = positive || cross > 0;
    negative = negative || cross < 0;
  }
  return !(positive && negative);
}

template <class Ground>
Picture sheet(std::uint32_t width, std::uint32_t height, const Quad& corners, Ground ground, std::uint8_t paper = 235) {
  Picture p{std::vector<std::uint8_t>(std::size_t{width} * height * 4), width, height};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* px = &p.pixels[(std::size_t{y} * width + x) * 4];
      const bool on = inside(corners, x + 0.5, y + 0.5);
      const std::array<std::uint8_t, 4> c = on ? std::array<std::uint8_t, 4>{paper, paper, paper, 255} : ground(x, y);
      std::copy(c.begin(), c.end(), px);
    }
  return p;
}

std::array<std::uint8_t, 4> dark(std::uint32_t, std::uint32_t) { return {40, 38, 36, 255}; }
std::array<std::uint8_t, 4> textured(std::uint32_t x, std::uint32_t y) {
  // A wood-like ground: soft stripes and noise.
  const std::uint32_t noise = (x * 73856093u) ^ (y * 19349663u);
  const auto v = static_cast<std::uint8_t>(70 + 25 * std::sin(y / 9.0 + x / 40.0) + (noise >> 28));
  return {v, static_cast<std::uint8_t>(v * 0.8), static_cast<std::uint8_t>(v * 0.6), 255};
}

Quad turned(double cx, double cy, double w, double h, double degrees) {
  const double a = degrees * 3.14159265358979323846 / 180;
  Quad q;
  const std::array<Point, 4> local{Point{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
  for (std::size_t k = 0; k < 4; ++k)
    q[k] = {cx + local[k].x * std::cos(a) - local[k].y * std::sin(a),
            cy + local[k].x * std::sin(a) + local[k].y * std::cos(a)};
  return q;
}

TEST(CameraEdges, RefusesWhatItCannotUse) {
  const auto blank = [](std::uint32_t w, std::uint32_t h) {
    return std::vector<std::uint8_t>(std::size_t{w} * h * 4, 255);
  };
  EXPECT_FALSE(edges::detect_document(blank(15, 200), 15, 200));
  EXPECT_FALSE(edges::detect_document(blank(200, 15), 200, 15));
  EXPECT_FALSE(edges::detect_document(blank(100, 100), 100, 99));
  EXPECT_FALSE(edges::detect_document(blank(800, 1200), 800, 1200));
  // A dark frame along the picture border: the two outermost cells never
  // hold edges.
  Picture framed = sheet(400, 600, {Point{2, 2}, {398, 2}, {398, 598}, {2, 598}}, dark);
  EXPECT_FALSE(edges::detect_document(framed.pixels, framed.width, framed.height));
  // A sheet under 12 % of the picture, however sharp.
  Picture small = sheet(800, 1200, {Point{300, 400}, {520, 400}, {520, 700}, {300, 700}}, dark);
  EXPECT_FALSE(edges::detect_document(small.pixels, small.width, small.height));
}

TEST(CameraEdges, FindsDrawnSheets) {
  struct Case {
    const char* what;
    std::uint32_t width, height;
    Quad corners;
    bool texture;
  };
  const std::vector<Case> cases{
      {"upright on dark, 800 x 1200", 800, 1200, {Point{120, 150}, {680, 150}, {680, 1050}, {120, 1050}}, false},
      {"turned 12 degrees", 900, 1200, turned(450, 600, 560, 800, 12), false},
      {"turned 30 degrees", 1200, 1200, turned(600, 600, 560, 700, 30), false},
      {"perspective", 1000, 1300, {Point{180, 160}, {820, 210}, {900, 1180}, {90, 1110}}, false},
      {"perspective on texture", 1000, 1300, {Point{180, 160}, {820, 210}, {900, 1180}, {90, 1110}}, true},
      {"landscape", 1600, 1000, {Point{200, 120}, {1420, 160}, {1380, 880}, {230, 860}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Picture p =
        c.texture ? sheet(c.width, c.height, c.corners, textured) : sheet(c.width, c.height, c.corners, dark);
    const auto found = edges::detect_document(p.pixels, p.width, p.height);
    ASSERT_TRUE(found);
    const auto want = geom::perspective::order_quad(c.corners);
    ASSERT_TRUE(want);
    for (std::size_t k = 0; k < 4; ++k)
      EXPECT_LE(std::hypot((*found)[k].x - (*want)[k].x, (*found)[k].y - (*want)[k].y), 3.0)
          << "corner " << k << " found at " << (*found)[k].x << ", " << (*found)[k].y;
  }
  // Transparent pixels are white: a grey sheet on nothing is found as on
  // white paper.
  const Quad q{Point{100, 100}, {500, 100}, {500, 700}, {100, 700}};
  Picture clear = sheet(
      600, 800, q,
      [](std::uint32_t, std::uint32_t) {
        return std::array<std::uint8_t, 4>{0, 0, 0, 0};
      },
      90);
  const auto found = edges::detect_document(clear.pixels, clear.width, clear.height);
  ASSERT_TRUE(found);
  EXPECT_LE(std::hypot((*found)[0].x - 100, (*found)[0].y - 100), 3.0);
}

TEST(CameraEdges, GridsOfAtMostFourHundredCellsAndBackToPixels) {
  struct Case {
    std::uint32_t width, height, grid_w, grid_h;
    double k;
  };
  for (const Case& c : std::vector<Case>{{800, 1200, 267, 400, 3.0},
                                         {4000, 3000, 400, 300, 10.0},
                                         {400, 100, 400, 100, 1.0},
                                         {401, 16, 201, 8, 401.0 / 201}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const std::vector<std::uint8_t> px(std::size_t{c.width} * c.height * 4, 255);
    const edges::Grey grid = edges::grey_cells(px, c.width, c.height);
    EXPECT_EQ(grid.width, c.grid_w);
    EXPECT_EQ(grid.height, c.grid_h);
    // A cell's corner lands on its centre, `k` pixels a cell.
    const Point p = edges::to_pixels({10, 20}, c.width, c.height, grid);
    EXPECT_DOUBLE_EQ(p.x, 10.5 * c.k);
    EXPECT_DOUBLE_EQ(p.y, 20.5 * c.k);
  }
  // The last cells of a row or column average only the pixels they hold.
  std::vector<std::uint8_t> px(std::size_t{401} * 16 * 4, 255);
  for (std::uint32_t y = 0; y < 16; ++y) std::fill_n(&px[(std::size_t{y} * 401 + 400) * 4], 3, 0);
  const edges::Grey grid = edges::grey_cells(px, 401, 16);
  EXPECT_NEAR(grid.cells[200], 0.0f, 1e-3);
  EXPECT_NEAR(grid.cells[199], 255.0f, 1e-3);
}

TEST(CameraEdges, TheFirstOfEqualScoresWins) {
  const Quad a{Point{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const Quad b{Point{0, 0}, {2, 0}, {2, 2}, {0, 2}};
  const Quad c{Point{0, 0}, {3, 0}, {3, 3}, {0, 3}};
  struct Case {
    const char* what;
    std::vector<std::pair<const Quad*, double>> offers;
    const Quad* want;
  };
  for (const Case& k : std::vector<Case>{{"equal scores", {{&a, 5}, {&b, 5}}, &a},
                                         {"a higher score later", {{&a, 5}, {&b, 6}, {&c, 6}}, &b},
                                         {"a lower score later", {{&b, 6}, {&a, 5}}, &b},
                                         {"a first score of zero still counts", {{&a, 0}, {&b, 0}}, &a}}) {
    SCOPED_TRACE(k.what);
    edges::Winner winner;
    for (const auto& [quad, score] : k.offers) winner.offer(*quad, score);
    ASSERT_TRUE(winner.quad());
    EXPECT_EQ((*winner.quad())[2].x, (*k.want)[2].x);
  }
  EXPECT_FALSE(edges::Winner{}.quad());
}

// Edge cells along the sides of `q`, the left side drawn `shift` cells
// further out; each cell's direction is its side's normal, as the gradient
// across a sheet's border points.
edges::EdgeCells drawn_sides(const Quad& q, double shift, std::uint32_t width, std::uint32_t height) {
  edges::EdgeCells e{std::vector<std::optional<edges::Edge>>(std::size_t{width} * height), width, height};
  for (std::size_t k = 0; k < 4; ++k) {
    const Point& a = q[k];
    const Point& b = q[(k + 1) % 4];
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const double ux = (b.x - a.x) / length, uy = (b.y - a.y) / length;
    const double out = k == 3 ? shift : 0;  // the side from the bottom-left to the top-left
    const auto direction = static_cast<float>(std::atan2(ux, -uy));
    for (double t = 0; t <= length; t += 0.25) {
      const double x = a.x + t * ux + out * uy, y = a.y + t * uy - out * ux;
      const auto cx = static_cast<std::int64_t>(std::round(x)), cy = static_cast<std::int64_t>(std::round(y));
      if (cx >= 0 && cy >= 0 && cx < width && cy < height)
        e.cells[static_cast<std::size_t>(cy) * width + static_cast<std::size_t>(cx)] = edges::Edge{100, direction};
    }
  }
  return e;
}

TEST(CameraEdges, RefinementIsAllOrNothingWithinSixCells) {
  // A parallelogram whose top-left corner is 24 degrees sharp: moving its
  // left side out by s moves that corner by s / sin 24 along the top.
  const double run = 60 * std::cos(24 * 3.14159265358979323846 / 180);
  const double rise = 60 * std::sin(24 * 3.14159265358979323846 / 180);
  const Quad winner{Point{20, 20}, {180, 20}, {180 + run, 20 + rise}, {20 + run, 20 + rise}};
  // The edges exactly where the winner says: the refinement finds it again.
  const auto same = edges::refine(drawn_sides(winner, 0, 260, 60), winner);
  ASSERT_TRUE(same);
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_LE(std::hypot((*same)[k].x - winner[k].x, (*same)[k].y - winner[k].y), 1.2) << k;
  // One cell out: the top-left corner moves about 2.5 cells, within bounds.
  const auto near = edges::refine(drawn_sides(winner, 1.0, 260, 60), winner);
  ASSERT_TRUE(near);
  const double moved = std::hypot((*near)[0].x - winner[0].x, (*near)[0].y - winner[0].y);
  EXPECT_GT(moved, 1.5);
  EXPECT_LT(moved, 4.0) << moved;
  // 2.7 cells out would move it about 6.6 cells: nothing is refined.
  EXPECT_FALSE(edges::refine(drawn_sides(winner, 2.7, 260, 60), winner));
  // A side without edges: nothing is refined either.
  edges::EdgeCells bare = drawn_sides(winner, 0, 260, 60);
  for (std::uint32_t x = 0; x < 260; ++x) bare.cells[std::size_t{20} * 260 + x].reset();
  EXPECT_FALSE(edges::refine(bare, winner));
}

TEST(CameraEdges, BlurKeepsFlatPicturesAndClampsBorders) {
  edges::Grey flat{std::vector<float>(12, 100.0f), 4, 3};
  EXPECT_EQ(edges::blur(flat).cells, flat.cells);
  edges::Grey spike{std::vector<float>(9, 0.0f), 3, 3};
  spike.cells[4] = 16;
  const auto blurred = edges::blur(spike);
  EXPECT_EQ(blurred.cells, (std::vector<float>{1, 2, 1, 2, 4, 2, 1, 2, 1}));
  edges::Grey corner{std::vector<float>(9, 0.0f), 3, 3};
  corner.cells[0] = 16;  // the clamped border repeats it: 4 + 2 + 2 + 1 times
  EXPECT_EQ(edges::blur(corner).cells[0], 9.0f);
}

TEST(CameraWarp, StraightensAndRefuses) {
  // A 4 x 3 picture: pixel (x, y) has red 10x + 100y, green 7, blue 200,
  // one half-transparent pixel.
  std::vector<std::uint8_t> px(4 * 3 * 4);
  for (std::uint32_t y = 0; y < 3; ++y)
    for (std::uint32_t x = 0; x < 4; ++x) {
      std::uint8_t* p = &px[(y * 4 + x) * 4];
      p[0] = static_cast<std::uint8_t>(10 * x + 60 * y), p[1] = 7, p[2] = 200, p[3] = 255;
    }
  px[(1 * 4 + 2) * 4 + 0] = 64, px[(1 * 4 + 2) * 4 + 3] = 128;  // premultiplied
  const Quad crop{Point{1, 0}, {3, 0}, {3, 2}, {1, 2}};
  const auto out = warp(px, 4, 3, crop);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(out->width, 2u);
  EXPECT_EQ(out->height, 2u);
  // The half-transparent pixel over white: 64 + 127, 7 + 127, and blue
  // clamped at 255.
  const std::vector<std::uint8_t> want{10, 7, 200, 20, 7, 200, 70, 7, 200, 191, 134, 255};
  EXPECT_EQ(out->bytes, want);
  // Any order of the same corners gives the same picture.
  const auto shuffled = warp(px, 4, 3, {crop[2], crop[0], crop[3], crop[1]});
  ASSERT_TRUE(shuffled);
  EXPECT_EQ(shuffled->bytes, out->bytes);
  // Outside the picture is white; the size follows the longer sides.
  const auto beyond = warp(px, 4, 3, {Point{10, 10}, {16, 10}, {15, 13}, {10, 12}});
  ASSERT_TRUE(beyond);
  EXPECT_EQ(beyond->width, 6u);
  EXPECT_EQ(beyond->height, 3u);
  EXPECT_TRUE(std::ranges::all_of(beyond->bytes, [](std::uint8_t b) { return b == 255; }));

  EXPECT_EQ(warp(px, 4, 2, crop).error(), "the page could not be read as a picture");
  EXPECT_EQ(warp({}, 0, 0, crop).error(), "the page could not be read as a picture");
  EXPECT_EQ(warp(px, 4, 3, {Point{0, 0}, {1, 1}, {2, 2}, {0, 2}}).error(),
            "the four corners must enclose an area (a convex quadrilateral)");
}

TEST(CameraWarp, ShrinksToFortyMegapixels) {
  std::vector<std::uint8_t> px(2 * 2 * 4, 255);
  const auto out = warp(px, 2, 2, {Point{0, 0}, {10000, 0}, {10000, 5000}, {0, 5000}});
  ASSERT_TRUE(out);
  EXPECT_EQ(out->width, 8944u);
  EXPECT_EQ(out->height, 4472u);
  // The size alone, without the pixels.
  EXPECT_EQ(straightened_size({Point{0, 0}, {10000, 0}, {10000, 5000}, {0, 5000}}), (Size{8944, 4472}));
}

}  // namespace
}  // namespace tavrel::camera
