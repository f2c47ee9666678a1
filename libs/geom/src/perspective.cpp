/*
 * Solves the projective transform between two quadrilaterals and brings four loose points into a
 * fixed corner order. from_points pairs corners by index alone, so both of its quads must list
 * them in the same order, which is what order_quad settles. Both refuse non-finite input before
 * any arithmetic and report failure as an empty optional. Neither keeps state between calls.
 */
#include "geom/perspective.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tavrel::geom::perspective {
namespace {

bool finite(const Quad& q) {
  return std::all_of(q.begin(), q.end(), [](const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// A key for the total order of floats (IEEE 754 totalOrder): NaN above
// every number, -0 below +0.
std::int64_t total_order_key(double d) {
  std::int64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  // A negative double grows in magnitude as its bits grow, so its lower 63 bits are flipped: -2
  // then sorts below -1, and -0 becomes key -1, just under the 0 of +0.
  return bits < 0 ? bits ^ INT64_MAX : bits;
}

// Stays a strict weak ordering even with NaN present, which plain < does not, so it can drive a
// sort.
bool total_less(double a, double b) { return total_order_key(a) < total_order_key(b); }

double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
Point minus(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }

}  // namespace

Point Homography::map(Point p) const {
  // A zero w is not caught here and the division then gives infinity or NaN; from_points rules
  // that out for its four source points only.
  const double w = h[6] * p.x + h[7] * p.y + h[8];
  return {(h[0] * p.x + h[1] * p.y + h[2]) / w, (h[3] * p.x + h[4] * p.y + h[5]) / w};
}

std::optional<Homography> Homography::from_points(const Quad& source, const Quad& target) {
  if (!finite(source) || !finite(target)) return std::nullopt;

  double a[8][9];
  for (int k = 0; k < 4; ++k) {
    const double x = source[k].x, y = source[k].y, u = target[k].x, v = target[k].y;
    // u = (h0·x + h1·y + h2) / (h6·x + h7·y + 1), multiplied out, is linear in h0 ... h7: the pair
    // (10, 0) to (20, 0) gives 10·h0 + h2 - 200·h6 = 20.
    const double r0[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, u};
    const double r1[9] = {0, 0, 0, x, y, 1, -v * x, -v * y, v};
    std::copy(r0, r0 + 9, a[2 * k]);
    std::copy(r1, r1 + 9, a[2 * k + 1]);
  }

  for (int i = 0; i < 8; ++i) {
    int pivot = i;
    for (int r = i + 1; r < 8; ++r) {
      // Later rows win ties; a NaN counts as the largest magnitude.
      if (!total_less(std::fabs(a[r][i]), std::fabs(a[pivot][i]))) pivot = r;
    }
    // A NaN pivot passes this comparison; the isfinite check on the solution stops it.
    if (std::fabs(a[pivot][i]) < 1e-12) return std::nullopt;
    if (pivot != i) std::swap(a[pivot], a[i]);
    // Rows above the pivot are cleared too, so the system ends up diagonal and each unknown takes
    // one division.
    for (int r = 0; r < 8; ++r) {
      if (r == i) continue;
      const double factor = a[r][i] / a[i][i];
      if (factor == 0) continue;
      for (int c = 0; c < 9; ++c) a[r][c] -= factor * a[i][c];
    }
  }

  Homography out;
  for (int k = 0; k < 8; ++k) {
    out.h[k] = a[k][8] / a[k][k];
    if (!std::isfinite(out.h[k])) return std::nullopt;
  }
  out.h[8] = 1;

  for (int k = 0; k < 4; ++k) {
    const double x = source[k].x, y = source[k].y;
    const double w = out.h[6] * x + out.h[7] * y + 1;
    if (!std::isfinite(w) || std::fabs(w) < 1e-12) return std::nullopt;
    const Point p = out.map(source[k]);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    // Grows with the target's coordinates: (1010.75, 1260) may be missed by 1e-6 · 1261, about
    // 0.0013.
    const double tolerance = 1e-6 * (1 + std::max(std::fabs(target[k].x), std::fabs(target[k].y)));
    if (std::fabs(p.x - target[k].x) > tolerance || std::fabs(p.y - target[k].y) > tolerance) {
      return std::nullopt;
    }
  }
  return out;
}

std::optional<Quad> order_quad(const Quad& points) {
  if (!finite(points)) return std::nullopt;
  Point centre{0, 0};
  for (const Point& p : points) {
    centre.x += p.x;
    centre.y += p.y;
  }
  centre.x *= 0.25;
  centre.y *= 0.25;

  // By angle around the centre, each angle found once (an edge search orders
  // thousands of candidates).
  std::array<double, 4> angles{};
  for (std::size_t i = 0; i < 4; ++i) angles[i] = std::atan2(points[i].y - centre.y, points[i].x - centre.x);
  std::array<std::size_t, 4> order = {0, 1, 2, 3};
  std::stable_sort(order.begin(), order.end(),
                   [&angles](std::size_t a, std::size_t b) { return total_less(angles[a], angles[b]); });
  Quad sorted;
  for (std::size_t i = 0; i < 4; ++i) sorted[i] = points[order[i]];
  std::size_t first = 0;
  // The later rotation keeps the cyclic order. On equal sums the smaller angle stays first: (5,
  // 0), (10, 5), (5, 10), (0, 5) starts at (5, 0).
  for (std::size_t i = 1; i < 4; ++i) {
    if (sorted[i].x + sorted[i].y < sorted[first].x + sorted[first].y) first = i;
  }
  std::rotate(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(first), sorted.end());

  double min_x = sorted[0].x, max_x = sorted[0].x, min_y = sorted[0].y, max_y = sorted[0].y;
  for (const Point& p : sorted) {
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  const double s = std::max(max_x - min_x, max_y - min_y);
  double sum = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const Point p0 = sorted[i], p1 = sorted[(i + 1) % 4], p2 = sorted[(i + 2) % 4];
    const double c = cross(minus(p1, p0), minus(p2, p0));
    // c is twice the signed area of three successive corners, positive for a convex turn; s
    // squared makes the limit independent of scale, and the negated > also refuses NaN.
    if (!(c > 1e-9 * s * s)) return std::nullopt;
    sum += c;
  }
  // The four triangles cover the shape twice, so sum / 2 is twice its area.
  if (!(sum / 2 > 1e-6 * s * s)) return std::nullopt;
  return sorted;
}

}  // namespace tavrel::geom::perspective
