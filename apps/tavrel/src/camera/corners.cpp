/*
 * Lets the user mark a photographed sheet by four draggable corners and queues what the camera
 * bar's buttons ask for. `corner_step` turns pointer input into changes of the view's
 * `camera_edit`, and `quadrilateral_step` draws from that same state without changing it.
 * `camera_bar` writes at most one pending request into the view through `ask`, and
 * page_actions.cpp carries it out. `camera_enhanced` separates the two phases: while it is empty
 * the corners can be dragged, and once it holds a page the bar offers rotation and follow-up
 * commands instead. The corners are stored in displayed-page points and converted to screen points
 * each frame, so they stay on the same spot of the page at any zoom or scroll.
 */
#include "camera/corners.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "canvas/area/canvas.h"
#include "canvas/area/page_steps.h"
#include "canvas/view/doc_view.h"
#include "engine/commands.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop::camera {

namespace {

namespace i18n = ui::i18n;

constexpr ui::Color32 kAccent{20, 115, 230, 255};
constexpr ui::Color32 kShade{0, 0, 0, 70};
constexpr float kHandleRadius = 6;
// The bar's top-right corner stands this far inside the canvas's.
constexpr ui::Vec2 kBarInset{18, 12};
constexpr float kIcon = 28;

bool camera_tool(const canvas::PagePass& pass) { return pass.tool.kind == CanvasTool::Kind::Straighten; }

ui::Vec2 displayed(const engine::PageInfo& info) { return {info.width, info.height}; }

// State 0 means the corners are placed but none is held, 1 means `corner` is being dragged, and
// `kNoCorners` means there are none. The view holds a single set, so placing it on one page
// discards the corners of another.
void place(CameraEdit& edit, std::size_t page, ui::Vec2 size) {
  edit.state = 0;
  edit.corner = 0;
  edit.page = page;
  edit.corners = inset_corners(size);
}

std::array<ui::Vec2, 4> on_screen(const PageXform& xform, ui::Vec2 size, const std::array<ui::Vec2, 4>& corners) {
  std::array<ui::Vec2, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) out[i] = to_screen(xform, size, corners[i]);
  return out;
}

float distance(ui::Vec2 a, ui::Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Twice the signed area of the triangle.
float area2(ui::Vec2 a, ui::Vec2 b, ui::Vec2 c) { return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y); }

// A white 1 × 1 texture for the shade's mesh, kept by the context.
ui::TextureHandle white(ui::Context& ctx) {
  constexpr ui::Id kWhite{0x63616d2d77686974};  // "cam-whit"
  if (auto kept = ctx.data_get<ui::TextureHandle>(kWhite)) return *kept;
  ui::TextureHandle made = ctx.load_texture("camera-shade", ui::ColorImage::filled(1, 1, ui::Color32::white()));
  ctx.data_insert<ui::TextureHandle>(kWhite, made);
  return made;
}

// The view has one request slot, so a second call in the same frame replaces the first. Flag and
// argument are written each time, defaults included, so nothing of an earlier request lingers.
void ask(DocView& view, PageCommand command, bool flag = false, std::size_t arg = 0) {
  view.page_command = static_cast<std::uint8_t>(command);
  view.page_command_flag = flag;
  view.page_command_arg = arg;
}

// The command table's place of `id`, which `RunCommand` carries.
std::optional<std::size_t> command_index(std::string_view id) {
  const auto table = engine::commands::table();
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].id == id) return i;
  }
  return std::nullopt;
}

bool enabled_button(ui::Ui& row, bool enabled, const auto& add) {
  bool clicked = false;
  row.add_enabled(enabled, [&](ui::Ui& inner) { clicked = add(inner).clicked; });
  return clicked;
}

void bar_row(ui::Ui& row, DocView& view, bool may_modify) {
  if (!view.camera_enhanced) {
    // Enhancing needs corners to send, so the button stays disabled until `corner_step` has placed
    // a set. Cancel is never disabled, so the view can be left without the right to modify.
    const bool ready = may_modify && view.camera_edit.state != CameraEdit::kNoCorners;
    if (enabled_button(row, ready,
                       [](ui::Ui& u) { return ui::widgets::pill_button(u, i18n::t("Enhance page"), true); })) {
      ask(view, PageCommand::EnhanceCameraPage);
    }
    if (ui::widgets::pill_button(row, i18n::t("Cancel"), false).clicked) ask(view, PageCommand::LeaveCamera);
    return;
  }
  // Later buttons overwrite earlier ones: the last clicked wins.
  for (const bool clockwise : {false, true}) {
    const std::string_view icon = clockwise ? "rotate-cw" : "rotate-ccw";
    const std::string_view tip = i18n::t(clockwise ? "Rotate clockwise" : "Rotate counterclockwise");
    if (enabled_button(row, may_modify, [&](ui::Ui& u) { return ui::icons::button(u, icon, kIcon, false, tip); })) {
      // The argument's parity tells the turn's direction as well.
      ask(view, PageCommand::RotateCameraPage, clockwise, clockwise ? 1 : 2);
    }
  }
  for (const auto& [label, id] : {std::pair{"Crop pages", "page.crop"}, std::pair{"Organize pages", "page.organize"}}) {
    if (ui::widgets::pill_button(row, i18n::t(label), false).clicked) {
      // An id absent from the command table gives no index, and the click then leaves no request.
      if (const auto index = command_index(id)) ask(view, PageCommand::RunCommand, false, *index);
    }
  }
  if (ui::widgets::pill_button(row, i18n::t("Done"), true).clicked) ask(view, PageCommand::LeaveCamera);
}

}  // namespace

std::array<ui::Vec2, 4> inset_corners(ui::Vec2 size) {
  const float x0 = kInset * size.x;
  const float y0 = kInset * size.y;
  const float x1 = (1 - kInset) * size.x;
  const float y1 = (1 - kInset) * size.y;
  return {ui::Vec2{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

ui::Vec2 to_screen(const PageXform& xform, ui::Vec2 size, ui::Vec2 corner) {
  // Goes through the share of the page: with a 600-point width and a `view_size.x` of 1200, a
  // corner at x = 30 is at 0.05 and lands at view x = 60. The lower bound keeps an empty page from
  // dividing by zero.
  const ui::Vec2 f{corner.x / std::max(size.x, 0.001f), corner.y / std::max(size.y, 0.001f)};
  return xform.view_to_screen({f.x * xform.view_size.x, f.y * xform.view_size.y});
}

ui::Vec2 from_screen(const PageXform& xform, ui::Vec2 size, ui::Vec2 point) {
  const ui::Vec2 v = xform.screen_to_view(point);
  const float fx = v.x / std::max(xform.view_size.x, 0.001f);
  const float fy = v.y / std::max(xform.view_size.y, 0.001f);
  // A non-finite share becomes 0 first, because `std::clamp` would pass a NaN through into the
  // stored corner.
  const float x = std::isfinite(fx) ? fx * size.x : 0;
  const float y = std::isfinite(fy) ? fy * size.y : 0;
  // The upper bounds are held at 0 or more since `std::clamp` is undefined when its upper limit
  // lies below the lower one.
  return {std::clamp(x, 0.0f, std::max(size.x, 0.0f)), std::clamp(y, 0.0f, std::max(size.y, 0.0f))};
}

std::optional<std::size_t> grab(const std::array<ui::Vec2, 4>& screen, ui::Vec2 at) {
  std::optional<std::size_t> best;
  float nearest = std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < screen.size(); ++i) {
    const float d = distance(screen[i], at);
    if (d <= kGrab && d < nearest) {
      best = i;
      nearest = d;
    }
  }
  return best;
}

Shade shade(const ui::Rect& page, const std::array<ui::Vec2, 4>& quad) {
  const std::array<ui::Vec2, 4> edge{page.min, ui::Vec2{page.max.x, page.min.y}, page.max,
                                     ui::Vec2{page.min.x, page.max.y}};
  // Finds the page corner nearest to `quad[0]`, because the first corner need not be at the top
  // left on screen. If it lies nearest the top right, `first` is 1, and the quadrilateral's edge
  // 0–1 is paired with the page's right side. Without this offset the bands would cross over the
  // sheet.
  std::size_t first = 0;
  float nearest = std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < 4; ++i) {
    const ui::Vec2 d = edge[i] - quad[0];
    const float squared = d.x * d.x + d.y * d.y;
    if (squared < nearest) {
      nearest = squared;
      first = i;
    }
  }
  Shade out;
  const auto triangle = [&](ui::Vec2 a, ui::Vec2 b, ui::Vec2 c) {
    // The negated comparison also drops triangles whose area is NaN, which `<=` would let through.
    if (!(std::abs(area2(a, b, c)) > 1e-3f)) return;
    for (const ui::Vec2 v : {a, b, c}) {
      // The index is taken before the push, so it names the vertex about to be added. Vertices are
      // not shared: four full bands give 8 triangles and 24 vertices.
      out.indices.push_back(static_cast<std::uint32_t>(out.vertices.size()));
      out.vertices.push_back({v, {0, 0}, kShade});
    }
  };
  for (std::size_t i = 0; i < 4; ++i) {
    const ui::Vec2 q0 = quad[i];
    const ui::Vec2 q1 = quad[(i + 1) % 4];
    const ui::Vec2 p0 = edge[(first + i) % 4];
    const ui::Vec2 p1 = edge[(first + i + 1) % 4];
    // The band q0, q1, p1, p0 is split along the diagonal from q0 to p1.
    triangle(q0, q1, p1);
    triangle(q0, p1, p0);
  }
  return out;
}

bool corner_step(ui::Ui& ui, canvas::PageStepCx& cx) {
  canvas::PagePass& pass = cx.pass;
  if (!camera_tool(pass)) return false;
  ui::Context& ctx = ui.ctx();
  const ui::InputState& input = ctx.input();
  const std::optional<ui::Vec2> pointer = input.pointer_pos;
  if (!pass.permissions.may_modify) {
    if (pointer && cx.xform.rect.contains(*pointer)) ctx.set_cursor_icon(ui::CursorIcon::NotAllowed);
    return false;
  }
  DocView& view = *pass.view;
  if (view.camera_enhanced) return false;
  CameraEdit& edit = view.camera_edit;
  const ui::Vec2 size = displayed(cx.info);
  // Shows corners on the current page as soon as the tool is active, before any click.
  if (edit.state == CameraEdit::kNoCorners && cx.page == view.page) place(edit, cx.page, size);

  const std::optional<ui::Vec2> press = input.press_origin;
  // Tests where the button went down, not where the pointer is now, since a drag may be recognised
  // only after the pointer has moved away from the handle.
  if (!cx.taken && (cx.response.drag_started || cx.response.clicked) && press && cx.xform.rect.contains(*press)) {
    // Pressing on another page moves the set there with fresh inset corners. This comes before
    // `grab`, so the same press can already pick up one of them.
    if (edit.state == CameraEdit::kNoCorners || edit.page != cx.page) place(edit, cx.page, size);
    if (cx.response.drag_started) {
      const auto picked = grab(on_screen(cx.xform, size, edit.corners), *press);
      edit.state = picked ? 1 : 0;
      edit.corner = picked.value_or(0);
    }
  }
  if (edit.state == CameraEdit::kNoCorners || edit.page != cx.page) return false;
  // Read before the state is reset below, so the frame of the release still moves the corner and
  // still returns true.
  const bool dragging = edit.state == 1 && edit.corner < 4;
  if (pointer) {
    if (dragging) {
      ctx.set_cursor_icon(ui::CursorIcon::Grabbing);
      edit.corners[edit.corner] = from_screen(cx.xform, size, *pointer);
    } else if (grab(on_screen(cx.xform, size, edit.corners), *pointer)) {
      ctx.set_cursor_icon(ui::CursorIcon::Grab);
    }
  }
  // The button check ends the drag even when no `drag_stopped` arrives on this page, so a corner
  // cannot stay stuck to the pointer.
  if (dragging && (cx.response.drag_stopped || !input.button_down(ui::PointerButton::Primary))) edit.state = 0;
  return dragging;
}

bool quadrilateral_step(ui::Ui& ui, canvas::PageStepCx& cx) {
  const canvas::PagePass& pass = cx.pass;
  const CameraEdit& edit = pass.view->camera_edit;
  if (!camera_tool(pass) || edit.state == CameraEdit::kNoCorners || edit.page != cx.page) return false;
  const std::array<ui::Vec2, 4> quad = on_screen(cx.xform, displayed(cx.info), edit.corners);
  ui::Painter p = ui.painter();
  const Shade band = shade(cx.xform.rect, quad);
  // The shade goes down first, then the outline, then the handles over both. With the corners
  // exactly on the page's own corners every triangle is degenerate, and no mesh is drawn.
  if (!band.indices.empty()) p.mesh(white(ui.ctx()), band.vertices, band.indices);
  for (std::size_t i = 0; i < 4; ++i) p.line(quad[i], quad[(i + 1) % 4], 1.5f, kAccent);
  for (const ui::Vec2 c : quad) {
    // A 2-point stroke centred on the handle's edge, around a white fill.
    p.circle_filled(c, kHandleRadius + 1, kAccent);
    p.circle_filled(c, kHandleRadius - 1, ui::Color32::white());
  }
  // This step only draws, so it never claims the pointer.
  return false;
}

void camera_bar(ui::Ui& ui, canvas::AreaCx& cx) {
  if (cx.tool.kind != CanvasTool::Kind::Straighten || !cx.canvas.is_finite()) return;
  const ui::Tokens tokens = ui::Tokens::get(ui.ctx());
  const bool may_modify = cx.pass.permissions.may_modify;
  // The pivot {1, 0} below makes this the bar's top-right corner, so the right edge stays put when
  // the row changes width between phases. A canvas with its right edge at 1000 and top at 50 gives
  // (982, 62).
  const ui::Vec2 at{cx.canvas.max.x - kBarInset.x, cx.canvas.min.y + kBarInset.y};
  ui.ctx().top_layer_area(ui::Id::from("tavrel-camera-bar"), at, {1, 0}, [&](ui::Ui& area) {
    ui::FrameStyle style;
    style.inner_margin = ui::Margin::same(6);
    style.fill = tokens.panel;
    style.stroke = ui::Stroke{1, tokens.border};
    style.corner_radius = ui::CornerRadius::same(10);
    area.frame(style, std::nullopt,
               [&](ui::Ui& inner) { inner.horizontal([&](ui::Ui& row) { bar_row(row, cx.view, may_modify); }); });
  });
}

}  // namespace tavrel::desktop::camera
