// The 2-D affine transform used for the current transformation matrix, text
// matrices and page geometry, and the rectangle it maps.
#pragma once

#include <optional>
#include <span>

#include "cos/object.h"

namespace tavrel::content {

// x0 y0 x1 y1, in PDF order.
struct Rect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
  double x = 0, y = 0;

  friend bool operator==(const Point&, const Point&) = default;
};

// a b c d e f in PDF order: (x, y) maps to (a·x + c·y + e, b·x + d·y + f).
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static constexpr Matrix identity() { return {}; }
  // Exactly six Integer or Real operands, in the order a b c d e f.
  static std::optional<Matrix> from_operands(std::span<const cos::Object> operands);

  // The matrix that applies this one first and `other` second; for a cm
  // operand matrix M and the current matrix C the new one is M.then(C).
  Matrix then(const Matrix& other) const;
  Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // The axis-aligned bounds of the rectangle's four transformed corners; NaN
  // coordinates are passed over.
  Rect bbox(const Rect& r) const;
  // None when the determinant is not finite or its magnitude is below 1e-12.
  std::optional<Matrix> invert() const;

  friend bool operator==(const Matrix&, const Matrix&) = default;
};

}  // namespace tavrel::content
