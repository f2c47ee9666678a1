/*
 * Holds the docking error texts and the range checks for docking geometry. The checks share one
 * rule: a number must be finite and within kMaxExtent, and a window or rectangle must also have a
 * width and height above zero.
 */
#include <cmath>

#include "quarn_ui/docking/error.h"
#include "quarn_ui/docking/types.h"
#include "quarn_ui/rect.h"

namespace tavrel::quarn_ui {

std::string DockError::display() const {
  switch (kind_) {
    case Kind::LimitExceeded: return "docking layout exceeds its size or depth limit";
    case Kind::DuplicatePanel: return "panel occurs in more than one docking location";
    case Kind::MissingPanel: return "source panel is not present in the docking layout";
    case Kind::MissingDestination: return "docking destination is no longer present";
    case Kind::ActiveOutOfBounds: return "active docking tab is out of bounds";
    case Kind::InvalidGeometry: return "docking geometry is not finite and bounded";
    case Kind::UnsupportedPlacement: return "docking destination does not support this placement";
    case Kind::NotPermitted: return "this panel does not allow the requested docking operation";
  }
  // Reached only when kind_ holds none of the listed enumerators.
  return {};
}

namespace {

// Finite and not above the bound in absolute value; NaN fails.
bool within(float v, float bound) { return std::isfinite(v) && std::fabs(v) <= bound; }

bool positive_extent(float v) { return std::isfinite(v) && v > 0 && v <= kMaxExtent; }

}  // namespace

bool valid_rect(const WindowRect& r) {
  return within(r.x, kMaxExtent) && within(r.y, kMaxExtent) && positive_extent(r.width) && positive_extent(r.height);
}

// A ratio may run from 0 to 1 and a fixed size from 0 to kMaxExtent. Zero is allowed, unlike in
// positive_extent.
bool valid_size(float value, bool ratio) {
  // Negative zero compares equal to zero and passes.
  return std::isfinite(value) && value >= 0 && value <= (ratio ? 1.0f : kMaxExtent);
}

bool valid_height(std::optional<float> height) { return !height || valid_size(*height, false); }

// Finite corners are not enough: from -3e38 to 3e38 the width overflows to infinity, and
// positive_extent refuses it.
bool Rect::valid() const {
  return std::isfinite(min.x) && std::isfinite(min.y) && std::isfinite(max.x) && std::isfinite(max.y) &&
         positive_extent(width()) && positive_extent(height());
}

}  // namespace tavrel::quarn_ui
