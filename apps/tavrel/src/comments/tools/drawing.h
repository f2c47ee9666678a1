// Pointer input of the comment tools turned into engine requests: the shape
// a drawing gesture makes, the new comment in the tool's saved look by the
// user's name, the box a typed text needs, and the eraser's requests.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "annot/model.h"
#include "comments/tools/page_geometry.h"
#include "engine/edit.h"

namespace tavrel::desktop::comments {

enum class CommentTool : std::uint8_t;
struct CommentPrefs;
struct CommentStyle;

// The shape of a tool's points (user space, in the order drawn); none when
// they are too few or too close together, and for the tools that draw
// nothing themselves.
std::optional<annot::Shape> drawn_shape(CommentTool tool, std::span<const UserPoint> points);

// The request that adds a comment of `shape` on `page` in the tool's saved
// look (the fallback look without one), by the preferences' author.
engine::Edit new_comment(std::size_t page, const CommentPrefs& prefs, CommentTool tool, annot::Shape shape,
                         std::string text);

// The user-space box (x0, y0, x1, y1) that `text` needs in Helvetica at
// `size`, its top-left corner at `anchor`: 40 to 300 wide with 4 points on
// each side, as many lines high as wrapping gives, 1.2 times the size each,
// plus 6.
UserRect text_box_rect(UserPoint anchor, std::string_view text, double size);

// Where a text box for `text` goes on a page shown turned `turn` degrees
// (its own turn and the view's, 0, 90, 180 or 270): the size text_box_rect
// gives, upright as shown, its top left corner as shown at `anchor`, and
// growing down as shown no further than the page's edge (`page`, user
// space). `fits` is false when the text needs more room than that.
struct PlacedTextBox {
  UserRect rect{};
  bool fits = true;
};
PlacedTextBox placed_text_box(UserPoint anchor, std::string_view text, double size, std::uint16_t turn,
                              const UserRect& page);

// The eraser's requests along `path` on the page: one "Erase" group of one
// erasing per unlocked drawing of the page whose /Rect meets the path's box
// grown by 6 screen points (at least 1 user unit), the highest /Annots
// index first; none when nothing lies under it.
std::optional<engine::Edit> erase(const PageCx& cx, std::span<const UserPoint> path);

// The eraser's reach in user units: 6 screen points, at least 1.
double erase_tolerance(const PageCx& cx);

}  // namespace tavrel::desktop::comments
