/*
 * Everything here rests on two conversions, to_screen and to_user; no state is kept between calls.
 * Comment rectangles reach the screen through rect_to_screen, which screen_rects, handle_at and
 * adjusted_rect use, and hit tests the pointer against what screen_rects returns. User space grows
 * upwards and the screen downwards, so rectangles are put in order again after each conversion.
 * Gestures are worked out in screen points, pending edits in user units.
 */
#include "comments/tools/page_geometry.h"

#include <algorithm>
#include <cmath>

namespace tavrel::desktop::comments {
namespace {

// Divisions by a side never divide by less than this.
constexpr double kMinSide = 0.001;

// A NaN fails the comparison and gives `low`; std::max(v, low) would pass the NaN on.
double at_least(double v, double low) { return v >= low ? v : low; }

ui::Rect normalised(ui::Vec2 a, ui::Vec2 b) {
  return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

// The box of a quadrilateral's numbers, those that are not numbers left out.
std::optional<UserRect> quad_box(const std::array<float, 8>& q) {
  std::optional<UserRect> box;
  for (std::size_t i = 0; i < 8; i += 2) {
    const double x = q[i];
    const double y = q[i + 1];
    // One bad coordinate drops the whole corner; the corners left still make a box.
    if (std::isnan(x) || std::isnan(y)) continue;
    if (!box) {
      box = UserRect{x, y, x, y};
    } else {
      box = UserRect{std::min((*box)[0], x), std::min((*box)[1], y), std::max((*box)[2], x), std::max((*box)[3], y)};
    }
  }
  return box;
}

UserRect user_rect_of(const inspect::Annotation& a) { return {a.rect.x0, a.rect.y0, a.rect.x1, a.rect.y1}; }

bool within(const ui::Rect& r, ui::Vec2 p, float reach) {
  return p.x >= r.min.x - reach && p.x <= r.max.x + reach && p.y >= r.min.y - reach && p.y <= r.max.y + reach;
}

}  // namespace

// The handle {1, 0} of a rectangle from (0, 0) to (100, 40) sits at (100, 20).
ui::Vec2 handle_point(const ui::Rect& r, Handle h) {
  const float x = h.hx < 0 ? r.min.x : h.hx > 0 ? r.max.x : (r.min.x + r.max.x) / 2;
  const float y = h.hy < 0 ? r.min.y : h.hy > 0 ? r.max.y : (r.min.y + r.max.y) / 2;
  return {x, y};
}

// The point becomes a fraction of the crop box, measured from its top left, then takes the page's
// rotation, the laid-out size, the view's rotation and last the place on screen. The order
// matters: the crop box is unturned, while xform.rect is already turned. With no rotation and
// equal sizes, (50, 100) in a crop box of 200 by 100 is the fraction (0.25, 0), a quarter along
// the top edge of xform.rect.
ui::Vec2 PageCx::to_screen(UserPoint p) const {
  const engine::PageInfo& page = info();
  const auto& box = page.crop_box;
  Fraction f{(p[0] - box.x0) / at_least(static_cast<double>(box.x1) - box.x0, kMinSide),
             (box.y1 - p[1]) / at_least(static_cast<double>(box.y1) - box.y0, kMinSide)};
  f = rotate_fraction(page.rotation, f);
  // From the page's displayed points to the laid-out size, as fractions.
  f.x = f.x * page.width / at_least(xform.view_size.x, 1);
  f.y = f.y * page.height / at_least(xform.view_size.y, 1);
  f = rotate_fraction(xform.rotation, f);
  const ui::Rect& r = xform.rect;
  return {static_cast<float>(r.min.x + f.x * r.width()), static_cast<float>(r.min.y + f.y * r.height())};
}

// The way back from to_screen; the two must stay inverse to each other, or comments would slip
// away from the pointer.
UserPoint PageCx::to_user(ui::Vec2 p) const { return crop::to_user(xform, pages, page, p); }

UserRect PageCx::rect_to_user(const ui::Rect& r) const {
  const UserPoint a = to_user(r.min);
  const UserPoint b = to_user(r.max);
  return {std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
}

ui::Rect PageCx::rect_to_screen(const UserRect& r) const {
  // Two opposite corners are enough because quarter turns keep the sides parallel to the axes; a
  // turn can swap which corner is the smaller.
  return normalised(to_screen({r[0], r[1]}), to_screen({r[2], r[3]}));
}

float PageCx::scale() const {
  // The view's rotation turns the laid-out width upright on screen.
  const bool turned = xform.rotation % 180 != 0;
  // A view 600 wide, turned by 90 degrees and shown 1200 high, has a scale of 2.
  const float shown = turned ? xform.rect.height() : xform.rect.width();
  return shown / std::max(xform.view_size.x, 1.0f);
}

bool PageCx::is_comment(const inspect::Annotation& a) const {
  return a.page == page && !a.in_reply_to && a.subtype != "Popup";
}

std::vector<ui::Rect> PageCx::screen_rects(const inspect::Annotation& a) const {
  std::vector<ui::Rect> out;
  if (is_text_markup(a)) {
    for (const auto& q : a.quads) {
      if (const auto box = quad_box(q)) out.push_back(rect_to_screen(*box));
    }
    // A markup whose quadrilaterals are all unusable returns an empty list and so cannot be hit;
    // the /Rect stands in only where there are no quadrilaterals at all.
    if (!a.quads.empty()) return out;
  }
  out.push_back(rect_to_screen(user_rect_of(a)));
  return out;
}

const inspect::Annotation* PageCx::hit(ui::Vec2 p) const {
  if (annotations.empty() || hide_comments) return nullptr;
  // The overview lists a page's comments by their top edges, not in the
  // order they are drawn: the highest /Annots index is the one on top.
  const inspect::Annotation* found = nullptr;
  for (const inspect::Annotation& a : annotations) {
    if (!is_comment(a)) continue;
    // A comment below the one already found cannot win, so its rectangles are not built.
    if (found != nullptr && a.index < found->index) continue;
    const std::vector<ui::Rect> rects = screen_rects(a);
    if (std::ranges::any_of(rects, [&](const ui::Rect& r) { return within(r, p, kHitReach); })) found = &a;
  }
  return found;
}

// The pointer leads into `annotations` and is good only as long as that span's data; null when no
// comment of this page has the index.
const inspect::Annotation* PageCx::comment_at(std::size_t index) const {
  for (const inspect::Annotation& a : annotations) {
    if (is_comment(a) && a.index == index) return &a;
  }
  return nullptr;
}

ui::Rect PageCx::adjusted_rect(const inspect::Annotation& a, const CommentGesture* gesture,
                               std::optional<ui::Vec2> pointer, const engine::Edit* pending) const {
  const UserRect user = user_rect_of(a);
  const ui::Rect base = rect_to_screen(user);
  const auto mine = [&](const engine::AnnotRef& ref) { return ref.page == page && ref.index == a.index; };
  // A pending edit of this comment goes before any gesture. One that concerns another comment, or
  // is of another kind, falls through to the gesture.
  if (pending != nullptr) {
    if (const auto* move = pending->as<engine::Edit::MoveAnnotation>(); move && mine(move->annotation)) {
      return rect_to_screen({user[0] + move->dx, user[1] + move->dy, user[2] + move->dx, user[3] + move->dy});
    }
    if (const auto* resize = pending->as<engine::Edit::ResizeAnnotation>(); resize && mine(resize->annotation)) {
      return rect_to_screen(resize->rect);
    }
  }
  if (gesture != nullptr && pointer && gesture->page == page && gesture->index == a.index) {
    if (gesture->kind == CommentGesture::Kind::Move) {
      // The way since the press is added to both corners, so the grabbed spot stays under the
      // pointer: from (100, 100) to (110, 95) shifts the rectangle by (10, -5).
      const ui::Vec2 d = *pointer - gesture->from;
      return {base.min + d, base.max + d};
    }
    if (gesture->kind == CommentGesture::Kind::Resize) return resized(base, *gesture, *pointer);
  }
  return base;
}

bool resizable(const inspect::Annotation& a) {
  if (a.subtype == "FreeText") return a.intent != "FreeTextCallout";
  return a.subtype == "Ink" || a.subtype == "Stamp" || a.subtype == "Square" || a.subtype == "Circle";
}

bool is_text_markup(const inspect::Annotation& a) {
  return a.subtype == "Highlight" || a.subtype == "Underline" || a.subtype == "StrikeOut" || a.subtype == "Squiggly";
}

std::optional<Handle> handle_at(const PageCx& cx, const inspect::Annotation& a, ui::Vec2 pointer) {
  if (!cx.can_comment || !resizable(a)) return std::nullopt;
  const ui::Rect r = cx.rect_to_screen(user_rect_of(a));
  // The first handle in reach wins, not the nearest: on a tiny comment with several in reach, the
  // top-left corner goes before the others.
  for (const Handle h : kHandles) {
    const ui::Vec2 d = handle_point(r, h) - pointer;
    if (std::hypot(d.x, d.y) <= kHandleReach) return h;
  }
  return std::nullopt;
}

// std::clamp needs min <= max, so `r` must be normalised.
ui::Vec2 clamp_to(ui::Vec2 p, const ui::Rect& r) {
  return {std::clamp(p.x, r.min.x, r.max.x), std::clamp(p.y, r.min.y, r.max.y)};
}

ui::Rect resized(const ui::Rect& base, const CommentGesture& g, ui::Vec2 pointer) {
  const ui::Vec2 d = pointer - g.from;
  float x0 = base.min.x, y0 = base.min.y, x1 = base.max.x, y1 = base.max.y;
  const float ratio = g.ratio;
  if (g.hx != 0 && g.hy != 0 && g.keep_aspect && std::isfinite(ratio) && ratio > 0) {
    const float hx = g.hx;
    const float hy = g.hy;
    // Each axis proposes a width, and the larger one wins; multiplying by hx or hy makes outward
    // movement positive on either side. A base of 100 by 50 with ratio 2, its bottom-right corner
    // pulled by (10, 20), gets 110 from the width and (20 + 50) * 2 = 140 from the height, so it
    // becomes 140 by 70.
    const float by_width = hx * d.x + (x1 - x0);
    const float by_height = (hy * d.y + (y1 - y0)) * ratio;
    float w = std::isnan(by_height) ? by_width : std::max(by_width, by_height);
    w = std::max(w, kMinResize);
    // The height is w / ratio, so this keeps it at kMinResize or more: ratio 2 needs a width of 8
    // for a height of 4.
    w = std::max(w, kMinResize * ratio);
    const float ax = g.hx == 1 ? x0 : x1;
    const float ay = g.hy == 1 ? y0 : y1;
    return normalised({ax, ay}, {ax + hx * w, ay + hy * w / ratio});
  }
  // A handle in the middle of a side has a zero here and moves one axis only. An edge may cross
  // the opposite one: the left edge of 0 to 100 pulled right by 120 gives 100 to 120.
  if (g.hx == 1) x1 += d.x;
  if (g.hx == -1) x0 += d.x;
  if (g.hy == 1) y1 += d.y;
  if (g.hy == -1) y0 += d.y;
  return normalised({x0, y0}, {x1, y1});
}

bool fill_grabs(const PageCx& cx, const CommentGesture* gesture, const inspect::Annotation* selected,
                std::optional<ui::Vec2> pointer) {
  if (cx.tool.kind != CanvasTool::Kind::FillSign || cx.hide_comments) return false;
  // A running move or resize keeps its hold even with no pointer, so this comes before the pointer
  // test.
  if (gesture != nullptr && gesture->kind != CommentGesture::Kind::Draw && gesture->page == cx.page) return true;
  if (!pointer) return false;
  // Handles reach further than the rectangle itself (7 points against 3), so one can be grabbed
  // where hit finds nothing.
  if (selected != nullptr && selected->fill_sign_mark && handle_at(cx, *selected, *pointer)) return true;
  const inspect::Annotation* under = cx.hit(*pointer);
  // hit gives only the topmost comment, so a mark covered by an ordinary comment is not grabbed.
  return under != nullptr && under->fill_sign_mark;
}

}  // namespace tavrel::desktop::comments
