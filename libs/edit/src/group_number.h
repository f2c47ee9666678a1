// The numbers a group move writes into content and parameters, and the test
// that operations copied from a page can be written again: the object
// layer's reader takes a number too large for a double as infinite, which
// its writer refuses.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "content/op.h"
#include "cos/object.h"

namespace tavrel::edit::detail {

// Unrounded; written as the object layer's number syntax has it, an
// integral value without a fraction.
inline cos::Object group_number(double v) {
  if (std::fabs(v) < 1e15 && v == std::trunc(v)) return cos::Object(static_cast<std::int64_t>(v));
  return cos::Object::real(v);
}

// Every real in the value, its arrays and dictionaries is finite.
inline bool writable(const cos::Object& o) {
  if (o.kind() == cos::Object::Kind::Real) return std::isfinite(*o.as_f64());
  if (const cos::Array* a = o.as_array())
    return std::ranges::all_of(*a, [](const cos::Object& e) { return writable(e); });
  if (const cos::Dict* d = o.as_dict())
    return std::ranges::all_of(*d, [](const auto& entry) { return writable(entry.second); });
  return true;
}
inline bool writable(const content::Op& op) {
  if (op.inline_image && !writable(cos::Object(op.inline_image->dict))) return false;
  return std::ranges::all_of(op.operands, [](const cos::Object& o) { return writable(o); });
}

}  // namespace tavrel::edit::detail
