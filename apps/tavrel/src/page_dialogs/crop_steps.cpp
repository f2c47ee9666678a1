/*
 * Turns a drag on a page into a crop edit or a rectangular text mark. Both steps are handed one
 * page's context and return true when they take the pointer. The start of a drag is kept in the
 * view as the page and a screen point, so it lasts from frame to frame and only the page it began
 * on carries it on. On release the rectangle is converted to the page's user space; the crop goes
 * into the view's queued edits, the area into its text mark.
 */
#include "page_dialogs/crop_steps.h"

#include <algorithm>
#include <memory>

#include "comments/tool_choice.h"
#include "render/page_text.h"

namespace tavrel::desktop::canvas {
namespace {

// Alpha 70 of 255, about 27 percent black, so the part outside the crop stays visible.
constexpr ui::Color32 kShade{0, 0, 0, 70};
constexpr ui::Color32 kOutline{20, 115, 230, 255};
constexpr std::uint8_t kCropBox = 1;

// Counts on the release of the second click, not on its press.
bool primary_double_click(const ui::InputState& in) {
  return std::ranges::any_of(in.clicks, [](const ui::PointerClick& c) {
    return c.button == ui::PointerButton::Primary && !c.pressed && c.count == 2;
  });
}

// The page's text has a character box at the screen point.
bool on_text(const PageStepCx& cx, ui::Vec2 point) {
  const auto found = cx.pass.view->text_layers.find(cx.page);
  // A page without a text layer counts as having no characters, so an area drag may start anywhere
  // on it.
  if (found == cx.pass.view->text_layers.end() || !found->second) return false;
  const ui::Vec2 at = cx.xform.screen_to_view(point);
  return std::ranges::any_of(found->second->glyphs(), [&](const auto& g) {
    return at.x >= g.rect.x0 && at.x <= g.rect.x1 && at.y >= g.rect.y0 && at.y <= g.rect.y1;
  });
}

// Each tool needs its own right: Redact the right to modify, Highlight the right to annotate.
bool area_tool(const PagePass& pass) {
  if (pass.tool.kind == CanvasTool::Kind::Redact) return pass.permissions.may_modify;
  return pass.tool.kind == CanvasTool::Kind::Comment && comments::is_highlight(pass.tool.choice) &&
         pass.permissions.may_annotate;
}

}  // namespace

bool crop_step(ui::Ui& ui, PageStepCx& cx) {
  if (cx.pass.tool.kind != CanvasTool::Kind::Crop) return false;
  DocView& view = *cx.pass.view;
  ui::Context& ctx = ui.ctx();
  const ui::InputState& in = ctx.input();
  const ui::Rect& page = cx.xform.rect;
  const bool inside = in.pointer_pos && page.contains(*in.pointer_pos);
  // Without the right to organise pages, only the plain arrow shows.
  if (!cx.pass.permissions.may_organise) return false;
  if (inside) ctx.set_cursor_icon(ui::CursorIcon::Crosshair);
  const ui::Response& r = cx.response;
  if (r.drag_started && !view.crop_drag) {
    // The corner is where the button went down, not where the pointer is once the drag is
    // reported.
    const ui::Vec2 origin = in.press_origin.value_or(in.pointer_pos.value_or(page.min));
    if (page.contains(origin)) view.crop_drag = std::pair{cx.page, origin};
  }
  if (view.crop_drag && view.crop_drag->first == cx.page) {
    const ui::Vec2 origin = view.crop_drag->second;
    const ui::Rect rect = spanned_on(origin, in.pointer_pos.value_or(origin), page);
    // A button found up also ends the drag, so crop_drag does not linger if drag_stopped is not
    // reported.
    if (r.drag_stopped || !in.button_down(ui::PointerButton::Primary)) {
      view.crop_drag.reset();
      // Both sides must reach the minimum on screen: 200 by 3 points queues nothing.
      if (rect.width() >= kMinCropSide && rect.height() >= kMinCropSide) {
        const UserRect u = crop::to_user_rect(cx.xform, cx.pass.pages, cx.page, rect);
        view.queued_edits.emplace_back(engine::Edit::SetPageBox{
            {engine::Edit::BoxGeometry::Kind::Rect, {u[0], u[1], u[2], u[3]}}, {cx.page}, kCropBox});
        return true;
      }
      // A press that did not move may be the second of a double click.
      if (!(inside && primary_double_click(in))) return true;
    }
    // Still set only while the button is held; after a release that was a double click, control
    // falls through to the test below.
    if (view.crop_drag) {
      ui::Painter p = ui.painter();
      // The bands above and below take the full width, those at the sides only the rectangle's
      // height. They must not overlap, or the translucent shade would be darker there.
      p.rect_filled({page.min, {page.max.x, rect.min.y}}, {}, kShade);
      p.rect_filled({{page.min.x, rect.max.y}, page.max}, {}, kShade);
      p.rect_filled({{page.min.x, rect.min.y}, {rect.min.x, rect.max.y}}, {}, kShade);
      p.rect_filled({{rect.max.x, rect.min.y}, {page.max.x, rect.max.y}}, {}, kShade);
      p.rect_stroke_inside(rect, {}, 1, kOutline);
      return true;
    }
  }
  if (inside && primary_double_click(in)) {
    // The request is only a flag and names no page, so the page is made current.
    view.page = cx.page;
    cx.pass.requests.open_page_boxes = true;
    return true;
  }
  return false;
}

bool area_mark_step(ui::Ui& ui, PageStepCx& cx) {
  if (!area_tool(cx.pass)) return false;
  DocView& view = *cx.pass.view;
  ui::Context& ctx = ui.ctx();
  const ui::InputState& in = ctx.input();
  const ui::Rect& page = cx.xform.rect;
  const ui::Response& r = cx.response;
  if (view.area_drag && view.area_drag->first == cx.page) {
    if (!r.drag_stopped && in.button_down(ui::PointerButton::Primary)) return true;
    // Copied before the reset, which destroys the stored pair.
    const ui::Vec2 origin = view.area_drag->second;
    view.area_drag.reset();
    const ui::Rect rect = spanned_on(origin, in.pointer_pos.value_or(origin), page);
    if (rect.width() >= kMinAreaSide && rect.height() >= kMinAreaSide) {
      const auto [x0, y0, x1, y1] = crop::to_user_rect(cx.xform, cx.pass.pages, cx.page, rect);
      // With y growing upwards, a rectangle from (10, 20) to (110, 50) gives (10, 50), (110, 50),
      // (10, 20), (110, 20).
      view.text_mark = TextMark{cx.page, {{x0, y1, x1, y1, x0, y0, x1, y0}}};
    }
    return true;
  }
  if (view.area_drag || !in.pointer_pos || !page.contains(*in.pointer_pos)) return false;
  // On a character the press is text selection's.
  if (on_text(cx, *in.pointer_pos)) return false;
  ctx.set_cursor_icon(ui::CursorIcon::Crosshair);
  if (!r.drag_started) return false;
  const ui::Vec2 origin = in.press_origin.value_or(*in.pointer_pos);
  // The press itself is tested too: the pointer may have left a character that the press was on.
  if (!page.contains(origin) || on_text(cx, origin)) return false;
  view.area_drag = std::pair{cx.page, origin};
  return true;
}

}  // namespace tavrel::desktop::canvas
