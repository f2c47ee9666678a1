// The numbers a group move writes into content and parameters.
#pragma once

#include <cmath>
#include <cstdint>

#include "cos/object.h"

namespace tavrel::edit::detail {

// Unrounded; written as the object layer's number syntax has it, an
// integral value without a fraction.
inline cos::Object group_number(double v) {
  if (std::fabs(v) < 1e15 && v == std::trunc(v)) return cos::Object(static_cast<std::int64_t>(v));
  return cos::Object::real(v);
}

}  // namespace tavrel::edit::detail
