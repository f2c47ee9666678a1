// What the comment, markup and page-content tools share at their boundary:
// colour arguments, and points and rectangles between the displayed page
// (origin top left, y downwards, rotation and user unit applied) and PDF
// user space.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "annot/kinds.h"

#include "automation/args.h"
#include "inspect/records.h"

namespace tavrel::automation::comments {

// "#RRGGBB", the six digits alone (any number of leading "#"), or one of the
// names red, green, blue, yellow, orange, purple, pink, black, white, gray
// and grey, in any ASCII letter case; nothing is trimmed. Otherwise
// "{text} is not a colour (use #RRGGBB or a name)", the text quoted.
ToolResult<Rgb> parse_color(std::string_view text);

// A displayed point in user space, computed in single precision.
std::array<double, 2> to_user(const inspect::PageInfo& page, double x, double y);
// A displayed rectangle (any two opposite corners) as [x0, y0, x1, y1] in
// user space, lower left first.
std::array<double, 4> rect_to_user(const inspect::PageInfo& page, const std::array<double, 4>& rect);
// A user-space rectangle as [left, top, right, bottom] on the displayed page,
// computed in single precision and rounded to hundredths of a point.
std::array<float, 4> rect_to_view(const inspect::PageInfo& page, const std::array<float, 4>& rect);
// The same in single precision, not rounded.
std::array<float, 4> rect_to_view_unrounded(const inspect::PageInfo& page, const std::array<float, 4>& rect);
// The same in double precision and not rounded.
std::array<double, 4> rect_to_view_exact(const inspect::PageInfo& page, const std::array<double, 4>& rect);

// The start and end of a line, arrow or connected lines: the two given
// endings in order; without endings None and None (an arrow: None and
// OpenArrow). Any other count fails "a line or polyline needs two endings,
// the start and the end".
ToolResult<std::pair<annot::LineEnding, annot::LineEnding>> ending_pair(
    std::string_view type, const std::optional<std::vector<annot::LineEnding>>& endings);

// The user-space anchor (left x, top y) of a 20-point icon whose displayed
// top-left corner is (x, y), on every rotation.
std::array<double, 2> icon_anchor(const inspect::PageInfo& page, double x, double y);

}  // namespace tavrel::automation::comments
