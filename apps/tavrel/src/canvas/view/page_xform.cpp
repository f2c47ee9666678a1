/*
 * Carries points between the screen, the page as displayed and the page's user space by way of box
 * fractions, so a rotation is just a swap and a flip and needs no sizes. Towards the screen,
 * user_fraction flips y, rotate_fraction applies the page's own rotation, and place applies the
 * view's rotation and scales into `rect`; displayed_fraction starts the way back. Images take the
 * same path corner by corner and are drawn as two triangles. Nothing is kept between calls: each
 * result follows from the arguments and the PageXform.
 */
#include "canvas/view/page_xform.h"

#include <algorithm>
#include <cmath>

namespace tavrel::desktop {
namespace {

// Divisions by a size never divide by less than this.
constexpr double kMinSize = 0.001;

// A NaN also yields `low`, because its comparison is false; std::max(v, low) would hand the NaN
// on.
double at_least(double v, double low) { return v >= low ? v : low; }

// User space to fractions of the crop box (y down), each box side at least
// `min_side`.
Fraction user_fraction(const engine::PageInfo& page, UserPoint p, double min_side) {
  const auto& box = page.crop_box;
  const double w = at_least(static_cast<double>(box.x1) - box.x0, min_side);
  const double h = at_least(static_cast<double>(box.y1) - box.y0, min_side);
  // Measuring y from the top edge y1 turns y up into y down: in a box from 0 to 800, y = 600 gives
  // (800 - 600) / 800 = 0.25.
  return {(p[0] - box.x0) / w, (box.y1 - p[1]) / h};
}

// Displayed-page fractions on screen through the view rotation.
ui::Vec2 place(const PageXform& x, Fraction displayed) {
  // `rect` holds the page as already turned by the view, so the fraction must be rotated before it
  // is scaled by the sides of `rect`.
  const Fraction f = rotate_fraction(x.rotation, displayed);
  return {static_cast<float>(x.rect.min.x + f.x * x.rect.width()),
          static_cast<float>(x.rect.min.y + f.y * x.rect.height())};
}

// A screen point as fractions of the displayed page.
Fraction displayed_fraction(const PageXform& x, ui::Vec2 point) {
  // Undoes place in reverse order: out of `rect` first, then out of the view rotation. A point off
  // the page gives fractions below 0 or above 1, which are passed on unclamped.
  const Fraction f{(point.x - x.rect.min.x) / at_least(x.rect.width(), kMinSize),
                   (point.y - x.rect.min.y) / at_least(x.rect.height(), kMinSize)};
  return unrotate_fraction(x.rotation, f);
}

// `corners` must follow the texture's top left, top right, bottom right and bottom left, since kUv
// is matched to them by index. The two triangles share the diagonal from corner 0 to corner 2.
void paint_quad(ui::Painter& painter, const ui::TextureHandle& texture, const std::array<ui::Vec2, 4>& corners,
                ui::Color32 tint) {
  static constexpr std::array<ui::Vec2, 4> kUv{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
  static constexpr std::array<std::uint32_t, 6> kTriangles{0, 1, 2, 0, 2, 3};
  std::array<ui::MeshVertex, 4> v;
  for (std::size_t i = 0; i < 4; ++i) v[i] = {corners[i], kUv[i], tint};
  painter.mesh(texture, v, kTriangles);
}

}  // namespace

// The turn is clockwise as seen with y down: at 90 the top left (0, 0) goes to the top right (1,
// 0), and (0.2, 0.1) goes to (0.9, 0.2).
Fraction rotate_fraction(std::uint16_t degrees, Fraction f) {
  switch (degrees) {
    case 90: return {1 - f.y, f.x};
    case 180: return {1 - f.x, 1 - f.y};
    case 270: return {f.y, 1 - f.x};
    default: return f;
  }
}

// The formulas for 90 and 270 are those of rotate_fraction exchanged, and 180 is its own inverse:
// at 90, (0.9, 0.2) comes back as (0.2, 0.1). A change to either function needs its counterpart in
// the other.
Fraction unrotate_fraction(std::uint16_t degrees, Fraction f) {
  switch (degrees) {
    case 90: return {f.y, 1 - f.x};
    case 180: return {1 - f.x, 1 - f.y};
    case 270: return {1 - f.y, f.x};
    default: return f;
  }
}

void PageXform::paint_image(ui::Painter& painter, const ui::TextureHandle& texture,
                            const std::array<float, 4>& part) const {
  const auto [l, t, r, b] = part;
  // Each corner is rotated by itself, so the texture turns with the page: at a view rotation of 90
  // its top edge runs down the right side of `rect`.
  paint_quad(painter, texture, {place(*this, {l, t}), place(*this, {r, t}), place(*this, {r, b}), place(*this, {l, b})},
             ui::Color32::white());
}

void PageXform::paint_user_image(ui::Painter& painter, const ui::TextureHandle& texture, const engine::PageInfo& page,
                                 const UserRect& rect, std::uint16_t image_rotation, ui::Color32 tint) const {
  const auto [x0, y0, x1, y1] = rect;
  const UserPoint tl{x0, y1}, tr{x1, y1}, br{x1, y0}, bl{x0, y0};
  std::array<UserPoint, 4> corners{tl, tr, br, bl};
  // Each case names the places taken by the texture's top left, top right, bottom right and bottom
  // left. At 90 the top left goes to `bl` and the top right to `tl`, so the top edge runs up the
  // left side.
  switch (image_rotation) {
    case 90: corners = {bl, tl, tr, br}; break;
    case 180: corners = {br, bl, tl, tr}; break;
    case 270: corners = {tr, br, bl, tl}; break;
    default: break;
  }
  std::array<ui::Vec2, 4> screen;
  for (std::size_t i = 0; i < 4; ++i) screen[i] = user_to_screen(page, corners[i]);
  paint_quad(painter, texture, screen, tint);
}

ui::Vec2 PageXform::user_to_screen(const engine::PageInfo& page, UserPoint point) const {
  // Fractions of the displayed page are the same whatever its size in
  // points, so the scaling from the page's displayed size to `view_size`
  // leaves them as they are.
  return place(*this, rotate_fraction(page.rotation, user_fraction(page, point, kMinSize)));
}

ui::Vec2 PageXform::view_to_screen(ui::Vec2 point) const {
  // The lower limit of 1 keeps an empty `view_size` from dividing by zero.
  return place(*this, {point.x / std::max(view_size.x, 1.0f), point.y / std::max(view_size.y, 1.0f)});
}

ui::Rect PageXform::view_rect(float x0, float y0, float x1, float y1) const {
  // A view rotation can exchange the corners: at 180 the first one lands at the lower right, so
  // the result is sorted per axis.
  const ui::Vec2 a = view_to_screen({x0, y0});
  const ui::Vec2 b = view_to_screen({x1, y1});
  return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

ui::Vec2 PageXform::screen_to_view(ui::Vec2 point) const {
  const Fraction f = displayed_fraction(*this, point);
  return {static_cast<float>(f.x * view_size.x), static_cast<float>(f.y * view_size.y)};
}

ui::Rect PageXform::user_rect(std::span<const engine::PageInfo> pages, std::size_t page,
                              const std::array<float, 4>& r) const {
  const engine::PageInfo& info = pages[page];
  auto corner = [&](float x, float y) {
    return place(*this, rotate_fraction(info.rotation, user_fraction(info, {x, y}, 1.0)));
  };
  // Because user space has y up, r[1] lands below r[3] on an unrotated page; the sorting below
  // restores minimum and maximum.
  const ui::Vec2 a = corner(r[0], r[1]);
  const ui::Vec2 b = corner(r[2], r[3]);
  return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

// `page` must have its minimum no greater than its maximum, as std::clamp requires. With a page
// from 100 to 200, a drag from 50 to 300 gives 100 to 200, and one from 250 to 300 collapses to
// zero width at 200.
ui::Rect spanned_on(ui::Vec2 a, ui::Vec2 b, const ui::Rect& page) {
  return {
      {std::clamp(std::min(a.x, b.x), page.min.x, page.max.x), std::clamp(std::min(a.y, b.y), page.min.y, page.max.y)},
      {std::clamp(std::max(a.x, b.x), page.min.x, page.max.x), std::clamp(std::max(a.y, b.y), page.min.y, page.max.y)}};
}

namespace crop {

UserPoint to_user(const PageXform& xform, std::span<const engine::PageInfo> pages, std::size_t page, ui::Vec2 point) {
  const engine::PageInfo& info = pages[page];
  Fraction f = displayed_fraction(xform, point);
  // From view_size points to the page's own displayed points, as fractions.
  f.x = f.x * xform.view_size.x / at_least(info.width, kMinSize);
  f.y = f.y * xform.view_size.y / at_least(info.height, kMinSize);
  // The page's width and height are those of the displayed page, so the scaling has to come before
  // its own rotation is taken off.
  f = unrotate_fraction(info.rotation, f);
  const auto& box = info.crop_box;
  const double w = static_cast<double>(box.x1) - box.x0;
  const double h = static_cast<double>(box.y1) - box.y0;
  // Without rotation, in a crop box 600 by 800 at the origin, the fraction (0.5, 0.25) becomes
  // (300, 600).
  return {box.x0 + w * f.x, box.y1 - h * f.y};
}

UserRect to_user_rect(const PageXform& xform, std::span<const engine::PageInfo> pages, std::size_t page,
                      const ui::Rect& r) {
  const UserPoint a = to_user(xform, pages, page, r.min);
  const UserPoint b = to_user(xform, pages, page, r.max);
  return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
}

}  // namespace crop

namespace shown {

UserPoint to_shown(const PageXform& xform, std::span<const engine::PageInfo> pages, std::size_t page, ui::Vec2 point) {
  const engine::PageInfo& info = pages[page];
  const Fraction f = displayed_fraction(xform, point);
  return {f.x * info.width, (1 - f.y) * info.height};
}

ui::Rect shown_rect(const PageXform& xform, std::span<const engine::PageInfo> pages, std::size_t page,
                    const UserRect& r) {
  const engine::PageInfo& info = pages[page];
  // Values read from a file may be anything: the screen takes floats.
  const auto fraction = [&](double x, double y) {
    // Converting a double beyond the range of float is undefined, hence the limits. Infinities and
    // NaN become 0, not the nearest limit.
    const auto f = [](double v) { return std::isfinite(v) ? std::clamp(v, -1e9, 1e9) : 0.0; };
    return Fraction{f(x) / at_least(info.width, kMinSize), 1 - f(y) / at_least(info.height, kMinSize)};
  };
  const ui::Vec2 a = place(xform, fraction(r[0], r[1]));
  const ui::Vec2 b = place(xform, fraction(r[2], r[3]));
  return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

}  // namespace shown
}  // namespace tavrel::desktop
