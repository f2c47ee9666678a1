// The Sign tool on a page: the rectangle of a new signature field, dragged
// and shown filled while it grows, handed to the signing dialog at its
// stop (the document area takes the view's `sign_rect`).
#include "canvas/area/canvas.h"
#include "signing/signing.h"

namespace tavrel::desktop::sign_ui {
namespace {

constexpr ui::Color32 kOutline{20, 115, 230, 255};
constexpr ui::Color32 kFill{20, 115, 230, 28};
// Smaller rectangles on screen are slips, not fields.
constexpr float kMinSide = 8;

}  // namespace

bool sign_rect_step(ui::Ui& ui, canvas::PageStepCx& cx) {
  if (cx.pass.tool.kind != CanvasTool::Kind::Sign) return false;
  DocView& view = *cx.pass.view;
  const auto band = canvas::page_band(ui, cx, view.sign_drag);
  if (!band) return false;
  const ui::Rect& r = band->rect;
  if (!band->done) {
    ui::Painter p = ui.painter();
    p.rect_filled(r, {}, kFill);
    p.rect_stroke_inside(r.expand2({0.5f, 0.5f}), {}, 1, kOutline);
  } else if (r.width() >= kMinSide && r.height() >= kMinSide) {
    view.sign_rect = PageRect{cx.page, crop::to_user_rect(cx.xform, cx.pass.pages, cx.page, r)};
  }
  return true;
}

}  // namespace tavrel::desktop::sign_ui
