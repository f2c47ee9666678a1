// The plain value types of the dock model that carry no panel: split axes
// and sizes, zones, floating-window rectangles, the validation limits and the
// geometry checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "quarn_ui/rect.h"

namespace tavrel::quarn_ui {

// Validation limits; every walk of the library is bounded by them.
inline constexpr std::size_t kMaxFloatingWindows = 4096;
inline constexpr std::size_t kMaxDepth = 64;
inline constexpr std::size_t kMaxNodes = 8192;
inline constexpr std::size_t kMaxGroupEntries = 4096;
inline constexpr std::size_t kMaxPanels = 4096;
// A split path can lead at most this far below the root.
inline constexpr std::size_t kMaxPathSteps = 63;

enum class SplitAxis : std::uint8_t {
  Horizontal,  // side by side, first on the left
  Vertical,    // one above the other, first on top
};

struct SplitSize {
  enum class Kind : std::uint8_t {
    Ratio,        // first gets this fraction of the extent, 0 to 1
    FixedFirst,   // first gets this many points
    FixedSecond,  // second gets this many points
  };
  Kind kind = Kind::Ratio;
  float value = 0.5f;

  static SplitSize ratio(float r) { return {Kind::Ratio, r}; }
  static SplitSize fixed_first(float v) { return {Kind::FixedFirst, v}; }
  static SplitSize fixed_second(float v) { return {Kind::FixedSecond, v}; }

  // Compares values as floats: a NaN size is never equal.
  bool operator==(const SplitSize&) const = default;
};

enum class Zone : std::uint8_t { Center, Left, Right, Top, Bottom };

// A floating window's rectangle: x, y, width, height in points.
struct WindowRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  bool operator==(const WindowRect&) const = default;
};

// The geometry checks of validation and of the actions.
bool valid_rect(const WindowRect& rect);
bool valid_size(float value, bool ratio);
inline bool valid_size(const SplitSize& size) { return valid_size(size.value, size.kind == SplitSize::Kind::Ratio); }
bool valid_height(std::optional<float> height);

}  // namespace tavrel::quarn_ui
