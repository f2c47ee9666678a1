// One laid-out page's transform between the screen, the displayed page (the
// page after its own rotation, y down) and the page's user space (y up,
// within its crop box), with the painting of page images through it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/overview.h"
#include "ui/context.h"
#include "ui/types.h"

namespace tavrel::desktop {

// A point as fractions (0..1) of a box's width and height.
struct Fraction {
  double x = 0;
  double y = 0;
  friend constexpr bool operator==(Fraction, Fraction) = default;
};

// The fractions of an unrotated box as fractions of the box turned by
// `degrees` (0, 90, 180 or 270; any other angle counts as 0), and back.
Fraction rotate_fraction(std::uint16_t degrees, Fraction f);
Fraction unrotate_fraction(std::uint16_t degrees, Fraction f);

// A user-space rectangle x0, y0, x1, y1 (y up).
using UserRect = std::array<double, 4>;
// A user-space point.
using UserPoint = std::array<double, 2>;

struct PageXform {
  // Where the page stands on screen this frame.
  ui::Rect rect;
  // The page's displayed width and height in points.
  ui::Vec2 view_size;
  // The view's rotation (0, 90, 180, 270); the page's own rotation is its
  // page information's.
  std::uint16_t rotation = 0;

  // Draws `texture` over `part` of the page, given as left, top, right,
  // bottom in displayed-page fractions ((0, 0, 1, 1) is the whole page).
  void paint_image(ui::Painter& painter, const ui::TextureHandle& texture, const std::array<float, 4>& part) const;
  // Draws `texture` filling a user-space rectangle of the page, turned
  // counter-clockwise by `image_rotation` (0, 90, 180, 270), every vertex
  // tinted with `tint`.
  void paint_user_image(ui::Painter& painter, const ui::TextureHandle& texture, const engine::PageInfo& page,
                        const UserRect& rect, std::uint16_t image_rotation, ui::Color32 tint) const;
  // A displayed-page point on screen, and a displayed-page rectangle
  // (x0, y0, x1, y1) as the screen rectangle that holds it.
  ui::Vec2 view_to_screen(ui::Vec2 point) const;
  ui::Rect view_rect(float x0, float y0, float x1, float y1) const;
  // A screen point as a displayed-page point, in points.
  ui::Vec2 screen_to_view(ui::Vec2 point) const;
  // A user-space rectangle (x0, y0, x1, y1) of `pages[page]` on screen;
  // `page` must be an index of `pages`.
  ui::Rect user_rect(std::span<const engine::PageInfo> pages, std::size_t page, const std::array<float, 4>& r) const;
  // Where a user-space point of `page` stands on screen.
  ui::Vec2 user_to_screen(const engine::PageInfo& page, UserPoint point) const;
};

// The screen rectangle spanned by two points, clamped into `page`: what a
// rectangle dragged on a page covers.
ui::Rect spanned_on(ui::Vec2 a, ui::Vec2 b, const ui::Rect& page);

namespace crop {
// A screen point as a point of the page's user space, not clamped to the
// page; `page` must be an index of `pages`.
UserPoint to_user(const PageXform& xform, std::span<const engine::PageInfo> pages, std::size_t page, ui::Vec2 point);
// The corners of a screen rectangle in the page's user space, as minimum
// and maximum (x0, y0, x1, y1).
UserRect to_user_rect(const PageXform& xform, std::span<const engine::PageInfo> pages, std::size_t page,
                      const ui::Rect& r);
}  // namespace crop

// Added items stand in the displayed page's own points, origin at its
// lower left corner as shown and y up: so they are upright as shown.
namespace shown {
// A screen point as a displayed-page point; `page` must be an index of
// `pages`.
UserPoint to_shown(const PageXform& xform, std::span<const engine::PageInfo> pages, std::size_t page, ui::Vec2 point);
// A displayed-page rectangle (two corners) as the screen rectangle of its
// corners.
ui::Rect shown_rect(const PageXform& xform, std::span<const engine::PageInfo> pages, std::size_t page,
                    const UserRect& r);
}  // namespace shown

}  // namespace tavrel::desktop
