/*
 * Translates between what callers write and what a page stores: colours to RGB, displayed points
 * to user space and back, and optional line endings to a start and end pair. On the way in,
 * to_user is the single conversion step, and rect_to_user and icon_anchor are built on it. On the
 * way out, the three rect_to_view functions share one template and differ only in precision and
 * rounding. No state is kept, and bad input comes back as a ToolError.
 */
#include "automation/comments.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "platform/text.h"

namespace tavrel::automation::comments {
namespace {

struct NamedColor {
  std::string_view name;
  std::string_view hex;
};

// Names are lower case because the lookup compares them with lowered input. The hex values go
// through the same parser as the caller's, so each needs exactly six digits.
constexpr NamedColor kNamed[] = {
    {"red", "#E32222"},    {"green", "#2E9E5C"},  {"blue", "#0078D6"}, {"yellow", "#FFEF00"},
    {"orange", "#FF8A00"}, {"purple", "#8A3FD1"}, {"pink", "#FF5FA2"}, {"black", "#000000"},
    {"white", "#FFFFFF"},  {"gray", "#808080"},   {"grey", "#808080"},
};

// Gives 12 for both 'c' and 'C', and -1 for anything that is not a hex digit, which parse_color
// takes as failure.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = platform::ascii_lower(c);
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

}  // namespace

// A known name is first replaced by its hex form, then both kinds of input take the same path.
// "blue" becomes #0078D6, whose pairs 00, 78 and D6 are 0, 120 and 214, giving about 0, 0.47 and
// 0.84.
ToolResult<Rgb> parse_color(std::string_view text) {
  const std::string lowered = platform::ascii_lowercase(text);
  std::string_view digits = text;
  for (const NamedColor& c : kNamed) {
    if (lowered == c.name) digits = c.hex;
  }
  while (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  Rgb out{};
  // The length is tested before the loop reads by position, so a short form such as #FFF is
  // refused.
  bool ok = digits.size() == 6;
  for (std::size_t i = 0; ok && i < 3; ++i) {
    const int high = hex_digit(digits[2 * i]);
    const int low = hex_digit(digits[2 * i + 1]);
    ok = high >= 0 && low >= 0;
    out[i] = (high * 16 + low) / 255.0;
  }
  if (!ok)
    return std::unexpected(
        ToolError::invalid(fmt::format("{} is not a colour (use #RRGGBB or a name)", platform::quoted(text))));
  return out;
}

// view_to_user takes single precision, so both coordinates are narrowed on the way in.
std::array<double, 2> to_user(const inspect::PageInfo& page, double x, double y) {
  const auto [ux, uy] = page.view_to_user(static_cast<float>(x), static_cast<float>(y));
  return {ux, uy};
}

// User-space y grows upwards and a rotated page swaps the axes, so the displayed top-left corner
// need not hold the smaller values. Taking min and max afterwards restores the order the callers
// rely on.
std::array<double, 4> rect_to_user(const inspect::PageInfo& page, const std::array<double, 4>& rect) {
  const auto a = to_user(page, rect[0], rect[1]);
  const auto b = to_user(page, rect[2], rect[3]);
  return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
}

namespace {

// The two corners of a user-space rectangle on the displayed page, smaller
// coordinates first, computed in T.
template <class T>
std::array<T, 4> on_view(const inspect::PageInfo& page, const std::array<T, 4>& rect) {
  const inspect::Rect& box = page.crop_box;
  // The floor of 0.001 keeps an empty crop box from causing a division by zero below.
  const T bw = std::fmax(static_cast<T>(box.x1) - static_cast<T>(box.x0), T(0.001));
  const T bh = std::fmax(static_cast<T>(box.y1) - static_cast<T>(box.y0), T(0.001));
  std::array<T, 2> xs{}, ys{};
  for (std::size_t i = 0; i < 2; ++i) {
    // fx and fy are fractions of the crop box from its left and top edges; y is measured down from
    // y1 because the displayed page counts downwards.
    const T fx = (rect[2 * i] - box.x0) / bw;
    const T fy = (box.y1 - rect[2 * i + 1]) / bh;
    T u = fx, v = fy;
    // Turns the fractions with the page. At 90 the unrotated top-left (0, 0) becomes (1, 0), the
    // displayed top right. A value other than 90, 180 or 270 is treated as no rotation.
    switch (page.rotation) {
      case 90: u = 1 - fy, v = fx; break;
      case 180: u = 1 - fx, v = 1 - fy; break;
      case 270: u = fy, v = 1 - fx; break;
      default: break;
    }
    xs[i] = u * page.width;
    ys[i] = v * page.height;
  }
  // Rotation can exchange the corners, so they are sorted again.
  return {std::fmin(xs[0], xs[1]), std::fmin(ys[0], ys[1]), std::fmax(xs[0], xs[1]), std::fmax(ys[0], ys[1])};
}

}  // namespace

std::array<float, 4> rect_to_view(const inspect::PageInfo& page, const std::array<float, 4>& rect) {
  std::array<float, 4> out = on_view(page, rect);
  // Halves away from zero, in single precision.
  for (float& v : out) v = std::round(v * 100.0f) / 100.0f;
  return out;
}

std::array<float, 4> rect_to_view_unrounded(const inspect::PageInfo& page, const std::array<float, 4>& rect) {
  // Worked in double precision and narrowed once: the division by the page
  // size and the product after it, each rounded to single precision, would
  // turn 122 into 122.00001.
  const std::array<double, 4> view = on_view(page, std::array<double, 4>{rect[0], rect[1], rect[2], rect[3]});
  return {static_cast<float>(view[0]), static_cast<float>(view[1]), static_cast<float>(view[2]),
          static_cast<float>(view[3])};
}

std::array<double, 4> rect_to_view_exact(const inspect::PageInfo& page, const std::array<double, 4>& rect) {
  return on_view(page, rect);
}

ToolResult<std::pair<annot::LineEnding, annot::LineEnding>> ending_pair(
    std::string_view type, const std::optional<std::vector<annot::LineEnding>>& endings) {
  using annot::LineEnding;
  if (!endings)
    return std::pair<LineEnding, LineEnding>(LineEnding::None,
                                             type == "arrow" ? LineEnding::OpenArrow : LineEnding::None);
  // A single name, which read_endings accepts for callouts, is refused here.
  if (endings->size() != 2)
    return std::unexpected(ToolError::invalid("a line or polyline needs two endings, the start and the end"));
  return std::pair((*endings)[0], (*endings)[1]);
}

// Converts a 20 by 20 point box and takes its smallest x and largest y. On an unrotated page 800
// points high with its crop box at the origin, (50, 60) gives user y from 720 to 740 and the
// anchor (50, 740).
std::array<double, 2> icon_anchor(const inspect::PageInfo& page, double x, double y) {
  const auto box = rect_to_user(page, {x, y, x + 20, y + 20});
  return {box[0], box[3]};
}

}  // namespace tavrel::automation::comments
