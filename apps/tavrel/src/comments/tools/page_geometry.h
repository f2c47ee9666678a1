// How the comment tools see one laid-out page in one frame: conversions
// between the screen and the page's user space (the page's own rotation and
// the view's), the screen rectangles of its comments, the comment under the
// pointer, resize handles, and where a comment stands while it is moved or
// resized.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "canvas/area/canvas_tool.h"
#include "canvas/view/doc_view.h"
#include "canvas/view/page_xform.h"
#include "engine/edit.h"
#include "engine/overview.h"
#include "ui/types.h"

namespace tavrel::desktop::comments {

struct CommentPrefs;

// A pointer within this many screen points of a comment's rectangle is on it.
inline constexpr float kHitReach = 3;
// A handle within this many screen points of the pointer is grabbed.
inline constexpr float kHandleReach = 7;
// A move shorter than this on screen moves nothing.
inline constexpr float kMinMove = 2;
// A resized comment smaller than this on screen is not resized.
inline constexpr float kMinResize = 4;

// A resize handle: the horizontal and the vertical side, each -1 (left or
// top on screen), 0 (the middle) or +1 (right or bottom).
struct Handle {
  std::int8_t hx = 0;
  std::int8_t hy = 0;
  friend bool operator==(const Handle&, const Handle&) = default;
};
// The eight handles in the order they are tested: the top-left corner, then
// clockwise.
inline constexpr std::array<Handle, 8> kHandles{{{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}}};
// Where a handle sits on a screen rectangle.
ui::Vec2 handle_point(const ui::Rect& r, Handle h);

// One page of one frame; it borrows everything.
struct PageCx {
  CanvasTool tool;
  std::size_t page = 0;
  PageXform xform;
  // The document's pages (`page` is one of them) and its comments.
  std::span<const engine::PageInfo> pages;
  std::span<const inspect::Annotation> annotations;
  const CommentPrefs* prefs = nullptr;
  // The document may be commented on; its comments are hidden.
  bool can_comment = false;
  bool hide_comments = false;

  const engine::PageInfo& info() const { return pages[page]; }
  ui::Vec2 to_screen(UserPoint p) const;
  UserPoint to_user(ui::Vec2 p) const;
  // Both corners through to_user, the minimum and maximum per axis.
  UserRect rect_to_user(const ui::Rect& r) const;
  // A user-space rectangle (x0, y0, x1, y1) as the screen rectangle of its
  // corners.
  ui::Rect rect_to_screen(const UserRect& r) const;
  // The screen scale: screen points per displayed page point.
  float scale() const;

  // A comment of this page: on it, not a reply, not a pop-up.
  bool is_comment(const inspect::Annotation& a) const;
  // A text markup's quadrilaterals' boxes, else its /Rect, on screen.
  std::vector<ui::Rect> screen_rects(const inspect::Annotation& a) const;
  // The comment under a screen point (3 points of reach); of several, the
  // one highest in the page's /Annots (the one drawn on top). None while
  // comments are hidden.
  const inspect::Annotation* hit(ui::Vec2 p) const;
  // The comment of this page at an /Annots index.
  const inspect::Annotation* comment_at(std::size_t index) const;
  // Where `a` is drawn this frame: as a pending move or resize of it leaves
  // it, else as the gesture acting on it puts it at the pointer, else its
  // /Rect.
  ui::Rect adjusted_rect(const inspect::Annotation& a, const CommentGesture* gesture, std::optional<ui::Vec2> pointer,
                         const engine::Edit* pending) const;
};

// Comments with resize handles: drawings, stamps, rectangles, ovals and
// text boxes (not callouts).
bool resizable(const inspect::Annotation& a);
// A text markup: highlight, underline, strike-out, squiggly.
bool is_text_markup(const inspect::Annotation& a);
// The handle of a resizable comment within 7 points of the pointer, the
// first in the order of kHandles; none where the document may not be
// commented on.
std::optional<Handle> handle_at(const PageCx& cx, const inspect::Annotation& a, ui::Vec2 pointer);
// A screen point clamped into a screen rectangle.
ui::Vec2 clamp_to(ui::Vec2 p, const ui::Rect& r);
// The screen rectangle `base` resized by a resize gesture with the pointer
// at `pointer`: with the aspect lock on a corner, the opposite corner stays
// and the size keeps the ratio (at least 4 by 4); otherwise each grabbed
// edge follows the pointer and the result is normalised.
ui::Rect resized(const ui::Rect& base, const CommentGesture& g, ui::Vec2 pointer);

// Whether the Fill & Sign tool takes the pointer on this page to move or
// resize one of its marks: a move or resize of this page runs, the pointer
// is on a handle of the selected resizable mark, or a mark is under it.
// Never with another tool or while comments are hidden.
bool fill_grabs(const PageCx& cx, const CommentGesture* gesture, const inspect::Annotation* selected,
                std::optional<ui::Vec2> pointer);

}  // namespace tavrel::desktop::comments
