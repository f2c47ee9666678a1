/*
 * Runs the armed measuring tool for one page in one frame. The pointer becomes a point in user
 * space, is snapped and then constrained, and only after that may a click store it, so stored
 * points are the ones shown. Clicks and keys change the tab's MeasureView, which is all that lasts
 * between frames; the preview and the live reading are worked out again from its points. A
 * finished measurement leaves through finish(), which is given the tab's queued edits and the
 * document as const.
 */
#include "measure/measuring.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "canvas/view/doc_view.h"
#include "comments/comment_author.h"
#include "measure/measure_view.h"
#include "ui/i18n.h"

namespace tavrel::desktop::measure_ui {
namespace {

namespace i18n = ui::i18n;
namespace snap = measure::snap;

constexpr ui::Color32 kMeasureBlue{0, 120, 214, 255};
constexpr ui::Color32 kSnapGreen{46, 158, 92, 255};
// A click this near the first point closes an area, in screen points.
constexpr float kCloseReach = 6;
// Points nearer than this (user units) count as one.
constexpr double kSamePoint = 0.000001;

float screen_distance(ui::Vec2 a, ui::Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A primary release of a double click in this frame (the pages' area takes
// its clicks on the press, so its response never reports one).
bool double_click(const ui::InputState& in) {
  // A count of 2 or more also takes the release of a triple click. The press before it has already
  // gone through the click handling in measuring_step.
  return std::ranges::any_of(in.clicks, [](const ui::PointerClick& c) {
    return c.button == ui::PointerButton::Primary && !c.pressed && c.count >= 2;
  });
}

measure::Point user_point(const canvas::PageStepCx& cx, ui::Vec2 screen) {
  const UserPoint u = crop::to_user(cx.xform, cx.pass.pages, cx.page, screen);
  return {u[0], u[1]};
}

ui::Vec2 on_screen(const canvas::PageStepCx& cx, measure::Point p) { return cx.xform.user_to_screen(cx.info, p); }

// The page's drawing, fetched again only for another page or revision; its
// limits are said in the view's message.
const snap::Geometry* drawing(MeasureView& m, const engine::Document& doc, std::size_t page) {
  // A failed fetch is cached like a good one, so an unreadable page isn't fetched again on every
  // frame, only after an edit or a change of page.
  if (!m.geometry || m.geometry->page != page || m.geometry->revision != doc.revision) {
    m.geometry = MeasureView::Drawing{page, doc.revision, doc.measurement_paths(page)};
  }
  if (!m.geometry->result) {
    m.message = m.geometry->result.error();
    return nullptr;
  }
  const snap::Geometry& g = *m.geometry->result;
  // There is one message, so the limit wins when a drawing is both truncated and partly
  // unreadable.
  if (g.truncated) {
    m.message = i18n::t("This drawing exceeds the snapping limit; only the first paths are used.");
  } else if (g.unreadable > 0) {
    m.message = i18n::t("Some page content couldn't be read; snapping uses the rest.");
  }
  return &g;
}

// The pointer moved onto what the page draws within the snapping reach.
std::optional<snap::Snap> snapped(const canvas::PageStepCx& cx, MeasureView& m, const engine::Document& doc,
                                  ui::Vec2 hover, measure::Point& p) {
  // Every return without a snap leaves p as it came, so the caller goes on with the plain pointer
  // position. As an example of the reach, a sensitivity of 6 where one user unit covers two screen
  // points gives a radius of 3.
  const snap::Geometry* g = drawing(m, doc, cx.page);
  if (g == nullptr) return std::nullopt;
  // The reach is screen points at every zoom: the user-space length of that
  // many points sideways on screen.
  const double radius = measure::distance(p, user_point(cx, hover + ui::Vec2{static_cast<float>(m.sensitivity), 0}));
  if (m.snap_intersections && g->intersection_limited(p, radius)) {
    m.message = i18n::t("This area has too many overlapping paths; intersection snapping is limited.");
  }
  // A failed search and a search that finds nothing in reach end the same way: no snap and no
  // message.
  const auto found = g->snap(p, radius, m.snap_kinds());
  if (!found || !*found) return std::nullopt;
  p = (*found)->point;
  return *found;
}

void draw(ui::Ui& ui, const canvas::PageStepCx& cx, const MeasureView& m, Tool tool,
          const std::vector<measure::Point>& preview, std::optional<measure::Point> pointer,
          std::optional<snap::Snap> target) {
  ui::Painter painter = ui.painter();
  std::vector<ui::Vec2> screen;
  screen.reserve(preview.size());
  for (const measure::Point& p : preview) screen.push_back(on_screen(cx, p));
  for (std::size_t i = 1; i < screen.size(); ++i) painter.line(screen[i - 1], screen[i], 1.5f, kMeasureBlue);
  // With two points the closing edge would only retrace the first one, so it starts at three.
  if (tool == Tool::Area && screen.size() > 2) painter.line(screen.back(), screen.front(), 1.5f, kMeasureBlue);
  for (const ui::Vec2& s : screen) painter.circle_filled(s, 3, kMeasureBlue);
  // Without the pointer on this page the lines and vertices stay, but there is no place for the
  // ring or the reading.
  if (!pointer) return;
  const ui::Vec2 at = on_screen(cx, *pointer);
  if (target) {
    // A ring: sixteen short strokes.
    constexpr int kSides = 16;
    for (int i = 0; i < kSides; ++i) {
      // The stroke i = 0 runs from (6, 0) to about (5.54, 2.30) around the point; the last one
      // ends where the first began.
      const double a0 = 2 * std::numbers::pi * i / kSides;
      const double a1 = 2 * std::numbers::pi * (i + 1) / kSides;
      painter.line(at + ui::Vec2{static_cast<float>(6 * std::cos(a0)), static_cast<float>(6 * std::sin(a0))},
                   at + ui::Vec2{static_cast<float>(6 * std::cos(a1)), static_cast<float>(6 * std::sin(a1))}, 1,
                   kSnapGreen);
    }
    const ui::FontId font{"proportional", 11};
    const std::string name(i18n::t(snap::kind_text(target->kind)));
    const ui::Vec2 size = ui.ctx().text_size(font, name);
    // Raised by its own height, the name ends 10 above the point, clear of the reading, which
    // starts 12 below it.
    const ui::Vec2 corner = at + ui::Vec2{10, -10 - size.y};
    painter.text(corner, font, name, kMeasureBlue);
    // Listed as the label it is, whatever the kind of point it names.
    ui::AccessNode& label = ui.ctx().access_node(ui.auto_id("snap-label"), ui::Role::Label);
    label.label = name;
    label.bounds = ui::Rect{corner, corner + size};
  }
  if (m.reading) painter.text(at + ui::Vec2{12, 12}, ui::FontId{"semibold", 12}, m.reading->label, kMeasureBlue);
}

}  // namespace

bool measuring_step(ui::Ui& ui, canvas::PageStepCx& cx) {
  canvas::PagePass& pass = cx.pass;
  const std::optional<Tool> armed = Tool::armed(pass.tool);
  if (!armed || !pass.permissions.may_annotate || pass.doc == nullptr || cx.page >= pass.pages.size()) return false;
  const Tool tool = *armed;
  const engine::Document& doc = *pass.doc;
  DocView& view = *pass.view;
  MeasureView& m = view.measure;
  ui::Context& ctx = ui.ctx();
  const ui::InputState& in = ctx.input();
  // While a text field has the keyboard, Backspace or Escape typed there must not touch the
  // vertices.
  const bool keys = !ctx.wants_keyboard_input();

  // Points placed for one tool must not carry on under another. An empty active_tool also differs,
  // so the first use passes through here.
  if (m.active_tool != tool) {
    m.cancel();
    m.active_tool = tool;
  }
  if (keys && in.key_pressed(ui::Key::Escape)) m.cancel();

  std::optional<ui::Vec2> hover;
  if (in.pointer_pos && cx.xform.rect.contains(*in.pointer_pos)) hover = *in.pointer_pos;
  std::optional<measure::Point> pointer;
  std::optional<snap::Snap> target;
  if (hover) {
    ctx.set_cursor_icon(ui::CursorIcon::Crosshair);
    measure::Point p = user_point(cx, *hover);
    if (m.snap) target = snapped(cx, m, doc, *hover, p);
    // Applied after snapping, so with Shift the angle wins over the snapped position. It needs a
    // last vertex on this same page to turn around.
    if (in.modifiers.shift && m.page == cx.page && !m.points.empty()) p = snap::constrain(m.points.back(), p);
    pointer = p;
  }
  const auto end = [&] {
    const std::string author = comments::author_of(pass.comment_prefs);
    finish(m, view.queued_edits, doc, cx.page, tool, author);
  };

  if (pointer && cx.response.clicked) {
    // All vertices of a measurement lie on one page, so a click on another page drops the old ones
    // and starts again there.
    if (m.page != cx.page) {
      m.cancel();
      m.page = cx.page;
    }
    bool placed = true;
    if (m.points.empty()) {
      // The scale is looked up once, at the first point, and then holds for the whole measurement.
      // If the lookup fails, no point is stored.
      auto scale = doc.measurement_scale(cx.page, *pointer);
      if (!scale) {
        m.message = std::move(scale.error());
        placed = false;
      } else {
        m.scale = std::move(*scale);
        m.message.reset();
      }
    }
    if (!placed) return true;
    // The distance is taken from the raw pointer, so snapping to something nearby can't prevent
    // closing. A click 5 screen points from the first vertex closes the area without adding a
    // vertex; one 7 away places another.
    if (tool == Tool::Area && m.points.size() >= 3 &&
        screen_distance(*hover, on_screen(cx, m.points.front())) <= kCloseReach) {
      end();
    } else {
      // The second press of a double click falls on the vertex just placed and adds nothing. At
      // kMaxPoints further clicks are ignored.
      if (m.points.size() < kMaxPoints &&
          (m.points.empty() || measure::distance(m.points.back(), *pointer) >= kSamePoint)) {
        m.points.push_back(*pointer);
      }
      if ((tool == Tool::Distance || tool == Tool::Calibrate) && m.points.size() == 2) end();
    }
  }

  if (m.page == cx.page && !m.points.empty()) {
    const bool many = tool == Tool::Perimeter || tool == Tool::Area;
    // This comes after the click handling: if that click ended the measurement, its points are
    // gone and it can't be finished twice.
    if (many && ((hover && double_click(in)) || (keys && in.key_pressed(ui::Key::Enter)))) {
      end();
    } else if (keys && in.key_pressed(ui::Key::Backspace)) {
      m.points.pop_back();
    }
  }

  if (m.page != cx.page || m.points.empty()) return hover.has_value();
  std::vector<measure::Point> preview = m.points;
  // The pointer counts as a provisional last vertex: with (0, 0) placed and the pointer at (3, 4),
  // the preview is 5 user units long before scaling.
  if (pointer && measure::distance(m.points.back(), *pointer) > kSamePoint) preview.push_back(*pointer);
  if (m.scale) {
    // A calibration has the kind of a distance, so it shows a live distance in the scale in force.
    if (auto reading = measure::reading(tool.kind(), preview, *m.scale)) {
      m.reading = std::move(*reading);
    } else {
      m.message = reading.error().display();
    }
  }
  draw(ui, cx, m, tool, preview, pointer, target);
  return hover.has_value();
}

}  // namespace tavrel::desktop::measure_ui
