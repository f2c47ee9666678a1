// Rectangles dragged on one page: the band's gesture that the Marquee zoom,
// Snapshot and Sign tools share, and the marquee's own step.
#include <algorithm>

#include "canvas/area/canvas.h"

namespace tavrel::desktop::canvas {
namespace {

constexpr ui::Color32 kOutline{20, 115, 230, 255};

}  // namespace

// The slot keeps the page and the press point from frame to frame, so the band grows from where
// the button went down, not from where the drag was recognised. A slot shared by several pages
// answers only for the page that holds the start.
std::optional<PageBand> page_band(ui::Ui& ui, PageStepCx& cx, std::optional<std::pair<std::size_t, ui::Vec2>>& slot) {
  ui::Context& ctx = ui.ctx();
  const ui::InputState& in = ctx.input();
  const ui::Rect& page = cx.xform.rect;
  const ui::Response& r = cx.response;
  if (r.drag_started && in.press_origin && page.contains(*in.press_origin)) slot = std::pair{cx.page, *in.press_origin};
  if (!slot || slot->first != cx.page || !in.pointer_pos) return std::nullopt;
  const PageBand band{spanned_on(slot->second, *in.pointer_pos, page), r.drag_stopped};
  // Cleared only after the band was built, so the frame of the release still returns its
  // rectangle.
  if (band.done) slot.reset();
  return band;
}

bool marquee_step(ui::Ui& ui, PageStepCx& cx) {
  const CanvasTool::Kind kind = cx.pass.tool.kind;
  if (kind != CanvasTool::Kind::MarqueeZoom && kind != CanvasTool::Kind::Snapshot) return false;
  DocView& view = *cx.pass.view;
  // Sorts the mapped corners on each axis, so the minimum comes first however the mapping turns
  // them: (300, 40) and (100, 200) give 100, 40, 300, 200.
  const auto displayed = [&](const ui::Rect& r) {
    const ui::Vec2 a = cx.xform.screen_to_view(r.min);
    const ui::Vec2 b = cx.xform.screen_to_view(r.max);
    return std::array<float, 4>{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  };
  if (const auto band = page_band(ui, cx, view.marquee)) {
    if (band->done) {
      view.marquee_done = MarqueeDone{band->rect, cx.page, displayed(band->rect)};
    } else {
      // A 1-point outline centred on the band's edge.
      ui.painter().rect_stroke_inside(band->rect.expand2({0.5f, 0.5f}), {}, 1, kOutline);
    }
    return true;
  }
  // A click without a drag also finishes the marquee, with an empty rectangle at the pointer.
  const std::optional<ui::Vec2> pointer = ui.ctx().input().pointer_pos;
  if (!cx.response.clicked || !pointer || !cx.xform.rect.contains(*pointer)) return false;
  const ui::Rect point{*pointer, *pointer};
  view.marquee_done = MarqueeDone{point, cx.page, displayed(point)};
  return true;
}

}  // namespace tavrel::desktop::canvas
