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
}

}  // namespace
}  // namespace tavrel::camera
