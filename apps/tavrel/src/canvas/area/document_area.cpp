// The document area of a tab, once a frame: the fit zoom, the placement of
// the pages in their layout, wheel and zoom gestures, the tab's pending
// jumps turned into scroll offsets, the page pass inside the scroll area,
// and the render planning of what it drew.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "canvas/area/area_context.h"
#include "canvas/area/canvas.h"
#include "canvas/area/page_steps.h"
#include "ui/i18n.h"
#include "ui/theme.h"

namespace tavrel::desktop {
namespace canvas {
namespace {

// The view's rotation turns the page a quarter.
bool quarter_turn(std::uint16_t rotation) { return rotation == 90 || rotation == 270; }

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// The frame's row of the two-up layout: its first and last page.
struct Row {
  std::size_t first = 0;
  std::size_t last = 0;
};

std::vector<Row> two_up_rows(std::size_t count, bool cover) {
  std::vector<Row> rows;
  std::size_t p = 0;
  if (cover && count > 0) {
    rows.push_back({0, 0});
    p = 1;
  }
  for (; p < count; p += 2) rows.push_back({p, std::min(p + 1, count - 1)});
  return rows;
}

// Whether `point` lies over the canvas: its rectangle within the region's clip.
bool over_canvas(const ui::Rect& available, const ui::Rect& clip, const std::optional<ui::Vec2>& point) {
  if (!point) return false;
  const ui::Rect over{{std::max(available.min.x, clip.min.x), std::max(available.min.y, clip.min.y)},
                      {std::min(available.max.x, clip.max.x), std::min(available.max.y, clip.max.y)}};
  return over.contains(*point);
}

}  // namespace

ui::Vec2 shown_size(const engine::PageInfo& page, std::uint16_t view_rotation) {
  const ui::Vec2 size{finite_or(page.width, 0), finite_or(page.height, 0)};
  return quarter_turn(view_rotation) ? ui::Vec2{size.y, size.x} : size;
}

std::optional<float> fit_zoom(std::span<const engine::PageInfo> pages, const DocView& view, ui::Vec2 available) {
  if (view.fit == Fit::None) return std::nullopt;
  double w = 1;
  double h = 1;
  if (view.layout == PageLayout::Single && view.page < pages.size()) {
    // The shown page alone: a page of no size fits at the largest zoom.
    const ui::Vec2 s = shown_size(pages[view.page], view.rotation);
    w = s.x;
    h = s.y;
  } else {
    for (const engine::PageInfo& p : pages) {
      const ui::Vec2 s = shown_size(p, view.rotation);
      w = std::max<double>(w, s.x);
      h = std::max<double>(h, s.y);
    }
  }
  const double columns = view.layout == PageLayout::TwoUp ? 2 : 1;
  const double per_point = kPointsPerPdfPoint;
  const double width_zoom =
      (std::max<double>(available.x - kHorizontalMargin, kMinFitWidth) - (columns - 1) * kPageGap) /
      (columns * w * per_point);
  const double height_zoom = (static_cast<double>(available.y) - kVerticalMargin) / (h * per_point);
  double zoom = 1;
  switch (view.fit) {
    case Fit::Width: zoom = width_zoom; break;
    case Fit::Height: zoom = height_zoom; break;
    case Fit::Page: zoom = std::min(width_zoom, height_zoom); break;
    case Fit::None: break;
  }
  // A division by a zero size is unbounded: the largest zoom.
  if (std::isnan(zoom)) zoom = kMaxZoom;
  return static_cast<float>(std::clamp<double>(zoom, kMinZoom, kMaxZoom));
}

Placement place_pages(std::span<const engine::PageInfo> pages, const DocView& view, float available_width) {
  Placement out;
  const std::size_t n = pages.size();
  if (n == 0) return out;
  const float scale = view.zoom * kPointsPerPdfPoint;
  const bool single = view.layout == PageLayout::Single;
  const std::size_t shown = std::min(view.page, n - 1);
  auto size_of = [&](std::size_t p) { return shown_size(pages[p], view.rotation) * scale; };

  float widest = 0;
  if (single) {
    widest = size_of(shown).x;
  } else {
    for (std::size_t p = 0; p < n; ++p) widest = std::max(widest, size_of(p).x);
  }
  // Two pages side by side; the gap between them comes out of the margins,
  // so that the centre line (and the cover beside it) stays where the
  // content's width puts it.
  if (view.layout == PageLayout::TwoUp) widest *= 2;
  const float width = std::max(available_width, widest + kHorizontalMargin);

  out.layout_rects.resize(n);
  if (view.layout == PageLayout::TwoUp) {
    float top = kTopMargin;
    bool first_row = true;
    for (const Row& row : two_up_rows(n, view.two_up_cover)) {
      float row_height = 0;
      for (std::size_t p = row.first; p <= row.last; ++p) row_height = std::max(row_height, size_of(p).y);
      // A pair is placed from the centre line, so that right-hand pages of
      // one width share one x with each other and with the cover, which
      // stands where a right-hand page would; a lone last page is centred.
      // At the narrowest content a pair keeps half a gap less than the
      // margin on either side rather than leave the cover's column.
      const float right_page = width / 2 + kPageGap / 2;
      std::array<float, 2> xs{};
      if (row.last > row.first) {
        xs[1] = right_page + (size_of(row.first).x - size_of(row.last).x) / 2;
        xs[0] = xs[1] - kPageGap - size_of(row.first).x;
      } else {
        xs[0] = first_row && view.two_up_cover ? right_page : (width - size_of(row.first).x) / 2;
        xs[0] = std::max(xs[0], kMinLeft);
      }
      for (std::size_t p = row.first; p <= row.last; ++p) {
        const ui::Vec2 s = size_of(p);
        out.layout_rects[p] = ui::Rect::from_min_size({xs[p - row.first], top + (row_height - s.y) / 2}, s);
      }
      top += row_height + kPageGap;
      first_row = false;
    }
  } else {
    float top = kTopMargin;
    for (std::size_t p = 0; p < n; ++p) {
      const ui::Vec2 s = size_of(p);
      out.layout_rects[p] = ui::Rect::from_min_size({std::max((width - s.x) / 2, kMinLeft), top}, s);
      top += s.y + kPageGap;
    }
  }

  if (single) {
    out.page_order = {shown};
    const ui::Rect& r = out.layout_rects[shown];
    out.content_top = r.min.y - kTopMargin;
    out.content_size = {width, r.height() + 2 * kTopMargin};
  } else {
    out.page_order.resize(n);
    for (std::size_t p = 0; p < n; ++p) out.page_order[p] = p;
    out.content_size = {width, out.layout_rects[n - 1].max.y + kTopMargin};
  }
  return out;
}

Permissions permissions_from(std::optional<std::int32_t> bits) {
  if (!bits) return {true, true, true, true};
  const auto p = static_cast<std::uint32_t>(*bits);
  Permissions out;
  out.may_annotate = (p & 32) != 0;
  out.may_fill = (p & 32) != 0 || (p & 256) != 0;
  out.may_modify = (p & 8) != 0;
  out.may_organise = (p & 1024) != 0 || out.may_modify;
  return out;
}

Permissions permissions_of(const engine::Document& doc) {
  if (doc.unreadable || !doc.editor) return {};
  const std::optional<engine::SecuritySummary> security = doc.security_summary();
  if (!security || security->owner) return permissions_from(std::nullopt);
  return permissions_from(static_cast<std::int32_t>(security->in_effect()));
}

ui::Id page_input_id() { return ui::Id::from("tavrel-page-input"); }

ui::Vec2 scroll_step(const PagePass& cx) {
  return cx.autoscroll_step + cx.wheel_delta - ui::Vec2{0, cx.scroll_correction};
}

void document_area(const AreaContext& area_cx, std::size_t tab, ui::Ui& ui) {
  const RoomContext& room = area_cx.room;
  AreaHost& host = area_cx.host;
  if (tab >= room.tabs.size()) return;
  ui::Context& ctx = ui.ctx();
  const ui::Tokens tokens = ui::Tokens::get(ctx);
  DocView& view = room.tabs[tab];
  const float scroll_correction = std::exchange(view.scroll_delta, 0.0f);
  if (view.find && !host.search_page_shown()) view.find->shown_in_panel = false;
  engine::Document* doc = room.session.get(view.doc_id);
  if (doc == nullptr) return;
  const std::span<const engine::PageInfo> pages = doc->info.pages;
  ui::Rect available = ui.available_rect();

  if (pages.empty()) {
    view.auto_scroll.stop();
    const std::string_view text = ui::i18n::t("This document has no pages.");
    const ui::FontId font = ctx.style().text_style(ui::TextStyle::Body);
    const ui::Vec2 size = ctx.text_size(font, text);
    ui.painter().text(available.center() - size * 0.5f, font, text, tokens.text);
    return;
  }
  if (!(room.dialog && room.dialog->kind == Dialog::Kind::Print)) view.print_previews.clear();

  const bool form_prep_active = host.preparing();
  const bool content_edit_active = host.editing_tools_shown() || area_cx.tool.kind == CanvasTool::Kind::AddText;
  if (const auto notice = choose_notice(notice_facts(*doc, signature_states(*doc)), view.notices_hidden)) {
    if (notice_bar(view, area_cx.view_defaults, room.dialog, ui, *notice)) host.show_signatures_page();
    // The pages take what the bar leaves.
    available = ui.available_rect();
  }
  const bool canvas_input = host.takes_input();
  if (view.organize) {
    if (const OrganizerFrame organizer = plugged_organizer()) organizer(room, tab, ui, *doc, canvas_input);
    return;
  }

  const ui::InputState& in = ctx.input();
  view.viewport_size = available.size();
  if (const auto z = fit_zoom(pages, view, available.size())) view.zoom = *z;

  const bool pointer_over = over_canvas(available, ui.clip_rect(), in.pointer_pos);
  const float factor = in.zoom_delta();
  if (std::abs(factor - 1) > kPinchThreshold && pointer_over) {
    view.zoom_at(view.zoom * factor, in.pointer_pos.value_or(view.viewport.center()));
  }

  view.viewport = available;
  // Middle-button panning never runs while something else holds the input.
  ui::Vec2 autoscroll_step{};
  if (canvas_input) {
    autoscroll_step = view.auto_scroll.update(ui, available);
  } else {
    view.auto_scroll.stop();
  }
  const bool input_blocked = view.auto_scroll.dragging;

  const Placement placement = place_pages(pages, view, available.width());

  // In the single layout a page that fits the canvas turns with the wheel
  // instead of scrolling.
  bool paging = false;
  if (view.layout == PageLayout::Single) {
    const float shown_height = placement.layout_rects[placement.page_order.front()].height();
    paging = shown_height + 2 * kTopMargin <= available.height() + 1 && !input_blocked && canvas_input && pointer_over;
    for (const ui::Event& e : in.events()) {
      const auto* w = std::get_if<ui::event::Wheel>(&e);
      if (w == nullptr) continue;
      const bool held = w->modifiers.ctrl || w->modifiers.shift || w->modifiers.command || w->modifiers.mac_cmd;
      view.single_page_wheel(w->unit, held ? 0.0f : w->delta.y, WheelPhase::Move, in.time, paging);
    }
  }

  // Trackpads and smooth wheels scroll the view itself for a moment after
  // each event; wheels that click by lines leave it to the scroll area.
  ui::Vec2 wheel_delta{};
  if (pointer_over) {
    bool stepped = false;
    for (const ui::Event& e : in.events()) {
      const auto* w = std::get_if<ui::event::Wheel>(&e);
      if (w == nullptr || w->modifiers.command || w->modifiers.ctrl || w->modifiers.mac_cmd) continue;
      if (w->unit != ui::WheelUnit::Point) {
        view.wheel_until = 0;
        stepped = true;
        if (paging) {
          const ui::Vec2 p = in.wheel_points(*w);
          wheel_delta.x += w->modifiers.shift ? p.x + p.y : p.x;
        }
        continue;
      }
      if (!w->delta.is_finite()) continue;
      if (w->modifiers.shift) {
        wheel_delta.x += w->delta.x + w->delta.y;
      } else {
        wheel_delta = wheel_delta + w->delta;
      }
    }
    if (!stepped && !(wheel_delta == ui::Vec2{})) view.wheel_until = in.time + kWheelHold;
  }
  bool own_wheel = view.wheel_until > in.time;
  if (paging) {
    // The wheel turns pages: the scroll area takes none, and only the
    // sideways part scrolls.
    wheel_delta.y = 0;
    own_wheel = true;
  } else if (!own_wheel) {
    wheel_delta = {};
  }

  // Pending jumps of the tab become offsets, each taken once.
  std::optional<float> offset_x;
  std::optional<float> offset_y;
  if (!view.scroll_ready) {
    offset_x = 0;
    offset_y = 0;
    view.scroll_ready = true;
  }
  const std::size_t last = pages.size() - 1;
  auto rect_of = [&](std::size_t p) { return placement.layout_rects[std::min(p, last)]; };
  const float top = placement.content_top;
  if (const auto anchor = std::exchange(view.zoom_anchor, std::nullopt)) {
    const ui::Rect r = rect_of(anchor->page);
    offset_x = std::max(r.min.x + anchor->fraction.x * r.width() - anchor->offset.x, 0.0f);
    offset_y = std::max(r.min.y - top + anchor->fraction.y * r.height() - anchor->offset.y, 0.0f);
  } else if (const auto target = std::exchange(view.scroll_to, std::nullopt)) {
    const ui::Rect r = rect_of(target->page);
    offset_y = std::max(r.min.y - top - kPageGap + target->fraction * r.height(), 0.0f);
  }
  if (const auto dest = std::exchange(view.dest_target, std::nullopt)) {
    const ui::Rect r = rect_of(dest->page);
    if (dest->x) {
      offset_x = std::min(std::max(placement.content_size.x - available.width(), 0.0f),
                          std::max(r.min.x + *dest->x * r.width() - dest->offset.x, 0.0f));
    }
    if (dest->y) {
      offset_y = std::min(std::max(placement.content_size.y - available.height(), 0.0f),
                          std::max(r.min.y - top + *dest->y * r.height() - dest->offset.y, 0.0f));
    }
  }

  PagePass cx;
  cx.view = &view;
  cx.doc = doc;
  cx.pages = pages;
  cx.page_order = placement.page_order;
  cx.layout_rects = placement.layout_rects;
  cx.content_size = placement.content_size;
  cx.content_top = placement.content_top;
  cx.input_blocked = input_blocked;
  cx.autoscroll_step = autoscroll_step;
  cx.scroll_correction = scroll_correction;
  cx.wheel_delta = wheel_delta;
  cx.hand_tool = area_cx.tool.kind == CanvasTool::Kind::Hand;
  cx.pixels_per_point = in.pixels_per_point;
  cx.border = tokens.border;
  cx.text_secondary = tokens.text_faint;
  cx.page_shadow = tokens.shadow;
  cx.render_scale = in.pixels_per_point * view.zoom * kPointsPerPdfPoint;
  cx.render_key = render_key::of_scale(cx.render_scale);
  cx.tool = area_cx.tool;
  cx.permissions = permissions_of(*doc);
  const CanvasTool::Kind kind = area_cx.tool.kind;
  const PageTool& active_tool = page_tool(kind);
  const bool marks_text = active_tool.marks_text != nullptr && active_tool.marks_text(area_cx.tool.choice);
  cx.text_tool = (kind == CanvasTool::Kind::Select && !form_prep_active) || kind == CanvasTool::Kind::Redact ||
                 kind == CanvasTool::Kind::ColumnSelect || marks_text;
  cx.links = doc->info.links;
  std::vector<ToolLink> tool_link_list;
  if (kind == CanvasTool::Kind::Link) tool_link_list = tool_links(doc->links.get());
  cx.tool_links = tool_link_list;
  cx.form_prep_active = form_prep_active;
  cx.area_mark_drag = view.area_drag.has_value();
  cx.content_edit_active = content_edit_active;
  cx.max_texture_side = ctx.max_texture_side();
  cx.time = in.time;
  cx.annotations = doc->info.annotations;
  cx.comment_prefs = &area_cx.comment_prefs;
  cx.hide_comments = doc->render_config.hide_comments;
  if (doc->fields) cx.fields = *doc->fields;
  const std::vector<PageMenu> menus = plugged_page_menus();
  cx.menus = menus;
  cx.room = &area_cx.room;
  AreaCx area{area_cx, room, area_cx.tool, area_cx.comment_prefs, area_cx.keep_tool_selected, room.session, tab, view,
              *doc,    cx,   available,    canvas_input};
  run_area_steps(ui, area, true);

  ui::ScrollViewOptions options;
  options.content_size = placement.content_size;
  options.offset_x = offset_x;
  options.offset_y = offset_y;
  options.scroll_delta = scroll_step(cx);
  options.wheel = !own_wheel;
  options.bars = input_blocked ? ui::ScrollBars::Hidden : cx.hand_tool ? ui::ScrollBars::Always : ui::ScrollBars::Auto;
  PagePassResult result;
  const ui::Vec2 offset =
      ui.scroll_view(ui::Id::from("tavrel-document").with(view.doc_id.value), options,
                     [&](ui::Ui& content, ui::ScrollViewFrame& frame) { result = page_pass(content, frame, cx); });

  if (view.layout == PageLayout::Single) {
    view.first_shown = placement.page_order.front();
    view.at_top_bottom =
        std::pair{offset.y <= 15, offset.y >= std::max(placement.content_size.y - available.height(), 0.0f) - 1};
  } else {
    view.first_shown = placement.page_order.front();
    view.at_top_bottom.reset();
  }
  view.plan_page_requests(std::move(result.requests), result.visible, cx.render_scale, cx.render_key, cx.hand_tool);
  view.auto_scroll.paint(ui);
  hover_tip(ui, cx.requests);
  // The editors and bars over the pages, the keys and the requests the
  // pages left come with their tools.
  run_area_steps(ui, area, false);
}

}  // namespace canvas
}  // namespace tavrel::desktop
