/*
 * Reads, composes and inverts six-number matrices and maps boxes through them, with points taken
 * as row vectors, so that in a composition the left matrix acts first.
 */
#include "content/matrix.h"

#include <cmath>
#include <limits>

namespace tavrel::content {

std::optional<Matrix> Matrix::from_operands(std::span<const cos::Object> operands) {
  if (operands.size() != 6) return std::nullopt;
  double v[6];
  for (std::size_t i = 0; i < 6; ++i) {
    auto x = operands[i].as_f64();
    if (!x) return std::nullopt;
    v[i] = *x;
  }
  return Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

Matrix Matrix::then(const Matrix& o) const {
  return {a * o.a + b * o.c, a * o.b + b * o.d,       c * o.a + d * o.c,
          c * o.b + d * o.d, e * o.a + f * o.c + o.e, e * o.b + f * o.d + o.f};
}

Rect Matrix::bbox(const Rect& r) const {
  constexpr double kMax = std::numeric_limits<double>::max();
  // The box starts inside out, so that the first ordinary corner sets both bounds; with nothing
  // but NaN corners it is returned that way.
  Rect out{kMax, kMax, -kMax, -kMax};
  for (const Point corner : {Point{r.x0, r.y0}, Point{r.x1, r.y0}, Point{r.x0, r.y1}, Point{r.x1, r.y1}}) {
    const Point p = apply(corner);
    // Comparisons with NaN are false, so a NaN coordinate changes nothing.
    if (p.x < out.x0) out.x0 = p.x;
    if (p.x > out.x1) out.x1 = p.x;
    if (p.y < out.y0) out.y0 = p.y;
    if (p.y > out.y1) out.y1 = p.y;
  }
  return out;
}

std::optional<Matrix> Matrix::invert() const {
  const double det = a * d - b * c;
  // Dividing by a determinant near zero would give huge or infinite entries, and a NaN one fails
  // the finite test.
  if (!std::isfinite(det) || std::abs(det) < 1e-12) return std::nullopt;
  return Matrix{d / det, -b / det, -c / det, a / det, (c * f - d * e) / det, (b * e - a * f) / det};
}

}  // namespace tavrel::content
