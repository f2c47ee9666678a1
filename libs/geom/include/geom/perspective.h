// The perspective transform that straightens a photographed page: the four
// corners of the sheet are put into a fixed order, and the transform from the
// output rectangle's corners onto them is solved exactly and verified.
#pragma once

#include <array>
#include <optional>

namespace tavrel::geom::perspective {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

using Quad = std::array<Point, 4>;

// A 3 x 3 matrix by rows, h0 ... h8. (x, y) maps to
// ((h0·x + h1·y + h2) / w, (h3·x + h4·y + h5) / w), w = h6·x + h7·y + h8.
struct Homography {
  std::array<double, 9> h{};

  // The transform taking each source point onto the target of the same
  // index, with h8 = 1; none for non-finite input, a singular system, or a
  // solution that misses a target or sends a source point to infinity.
  static std::optional<Homography> from_points(const Quad& source, const Quad& target);

  Point map(Point p) const;
};

// The points as the corners of a convex quadrilateral, starting from the one
// with the smallest x + y and going round by angle: in image coordinates (y
// downwards) top-left, top-right, bottom-right, bottom-left. None for
// non-finite input and for concave, degenerate or too thin shapes.
std::optional<Quad> order_quad(const Quad& points);

}  // namespace tavrel::geom::perspective
