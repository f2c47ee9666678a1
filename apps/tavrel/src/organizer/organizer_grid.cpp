// The page organiser's frame and grid: the toolbar, the keys, the grid of
// thumbnails in a vertical scroll area (only the rows near the visible part
// laid out), dragging pages between cells, the gap buttons, the files
// dragged over it, its zoom, and its render planning.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <variant>

#include "app/room_context.h"
#include "canvas/area/canvas.h"
#include "organizer/organizer.h"
#include "organizer/organizer_view.h"
#include "ui/i18n.h"
#include "ui/theme.h"

namespace tavrel::desktop::canvas {
namespace {

namespace i18n = ui::i18n;
using organizer::kGridTop;

// Half a gap button's side.
constexpr float kGapStrip = 11;

bool meets(const ui::Rect& a, const ui::Rect& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

bool primary_released(const ui::InputState& in) {
  return std::ranges::any_of(in.events(), [](const ui::Event& e) {
    const auto* b = std::get_if<ui::event::PointerButton>(&e);
    return b != nullptr && b->button == ui::PointerButton::Primary && !b->pressed;
  });
}

bool double_click_released(const ui::InputState& in) {
  return std::ranges::any_of(in.clicks, [](const ui::PointerClick& c) {
    return !c.pressed && c.button == ui::PointerButton::Primary && c.count == 2;
  });
}

std::string pages_text(std::size_t n) {
  return n == 1 ? std::string(i18n::t("1 page")) : i18n::fmt(i18n::t("{n} pages"), {{"n", std::to_string(n)}});
}

void set_page(DocView& view, std::size_t p) {
  view.page = p;
  view.page_input = std::to_string(p + 1);
}

void cell_menu(ui::Ui& menu, DocView& view, std::size_t p, bool may_organise) {
  if (!view.selected_pages.contains(p)) {
    view.selected_pages = {p};
    set_page(view, p);
  }
  const auto entry = [&](std::string_view text, bool enabled, PageCommand command, bool flag) {
    menu.add_enabled(enabled, [&](ui::Ui& u) {
      if (u.menu_button(text, text).clicked) {
        view.page_command = static_cast<std::uint8_t>(command);
        view.page_command_flag = flag;
        u.close_menu();
      }
    });
  };
  entry(i18n::t("Cut"), may_organise, PageCommand::CopyPages, true);
  entry(i18n::t("Copy"), true, PageCommand::CopyPages, false);
  entry(i18n::t("Paste after"), may_organise, PageCommand::PastePages, false);
}

// One cell: its interaction, accessibility node, painting and image.
void grid_cell(ui::Ui& ui, const GridCx& cx, std::size_t p, const ui::Rect& r, bool dragging, bool gaps_shown,
               GridResult& out) {
  DocView& view = *cx.view;
  ui::Context& ctx = ui.ctx();
  const ui::InputState& in = ctx.input();
  const ui::Tokens& t = cx.tokens;
  const engine::PageInfo& info = cx.pages[p];
  const bool on_screen = meets(r, ui.clip_rect());
  view.need_thumbnail(p, on_screen);
  // The gap buttons on the cells' edges come later in the frame; the cell
  // leaves them the strip they stand in, or they could never be hovered.
  const float strip = gaps_shown ? kGapStrip : 0;
  const ui::Rect sensed{{r.min.x + strip, r.min.y}, {r.max.x - strip, r.max.y}};
  const ui::Response resp =
      ui.interact(sensed, ui.make_id("organizer-cell").with(static_cast<std::uint64_t>(p)), ui::Sense::clickable());
  out.cells.emplace_back(p, r);

  // A press that travels far enough drags the page, or the selection it
  // belongs to.
  if (cx.may_organise && !view.grid_drag && resp.is_pointer_button_down_on && in.press_origin && in.pointer_pos) {
    const ui::Vec2 moved = *in.pointer_pos - *in.press_origin;
    if (std::hypot(moved.x, moved.y) >= organizer::kDragStart) {
      if (!view.selected_pages.contains(p)) {
        view.selected_pages = {p};
        view.page_anchor = p;
      }
      view.grid_drag = std::vector<std::size_t>(view.selected_pages.begin(), view.selected_pages.end());
    }
  }

  const bool selected = view.selected_pages.contains(p);
  ui::AccessNode& node = ctx.access_node(resp.id, ui::Role::ListItem);
  node.label = i18n::fmt(i18n::t("Page {label}"), {{"label", info.label}});
  node.bounds = r;
  node.selected = selected;
  node.actions = {ui::AccessAction::Click, ui::AccessAction::Focus};

  ui::Painter paint = ui.painter();
  const ui::Rect inner = r.shrink(6);
  const ui::CornerRadius round = ui::CornerRadius::same(8);
  if (selected || (view.selected_pages.empty() && p == view.page)) {
    paint.rect_filled(inner, round, t.accent_tint);
  } else if (resp.hovered) {
    paint.rect_filled(inner, round, t.hover);
  }
  if (selected) paint.rect_stroke_inside(inner, round, 1.5f, t.accent);

  const ui::Vec2 box = cx.cell - organizer::kCellExtra;
  const float w = std::isfinite(info.width) ? info.width : 0;
  const float h = std::isfinite(info.height) ? info.height : 0;
  const float s = box.x / std::max(w, 1.0f);
  const float dw = std::min(w * s, box.x);
  const float dh = std::min(h * s, box.y);
  const ui::Rect sheet = ui::Rect::from_min_size({r.center().x - dw / 2, r.min.y + 16}, {dw, dh});
  paint.rect_filled(ui::Rect{sheet.min + ui::Vec2{0, 1.5f}, sheet.max + ui::Vec2{0, 1.5f}}, ui::CornerRadius::same(1),
                    t.shadow);
  paint.rect_filled(sheet, {}, ui::Color32::white());

  const float wanted = dw * cx.pixels_per_point;
  const organizer::CellImage image = organizer::cell_image(view, p, wanted, on_screen);
  using Draw = organizer::CellImage::Draw;
  if (image.draw == Draw::Thumbnail) paint.image(view.thumbnails.at(p).texture, sheet, ui::Color32::white());
  if (image.draw == Draw::Grid) paint.image(view.grid_images.at(p).texture, sheet, ui::Color32::white());
  if (image.wanted) {
    const float px = std::isfinite(wanted) ? std::clamp(std::ceil(wanted), 1.0f, 65536.0f) : 1.0f;
    out.wanted.emplace_back(p, static_cast<std::uint32_t>(px));
  }
  if (image.request) {
    const float scale = wanted / std::max(w, 1.0f);
    out.grid_requests.push_back(request(p, render_key::kGrid | render_key::of_scale(scale), scale));
  }
  paint.rect_stroke_inside(sheet, {}, 1, t.border);

  const ui::FontId font = ui::theme::medium(12);
  const std::string caption = ctx.elided(font, info.label, r.width());
  const ui::Vec2 size = ctx.text_size(font, caption);
  paint.text({r.center().x - size.x / 2, sheet.max.y + 16 - size.y / 2}, font, caption, t.text_muted);

  if (resp.clicked && !dragging) {
    view.click_page(p, in.modifiers, false);
    set_page(view, p);
    if (double_click_released(in)) out.opened = p;
  }
  ui.context_menu(resp, [&](ui::Ui& menu) { cell_menu(menu, view, p, cx.may_organise); });
}

}  // namespace

GridResult organize_grid(ui::Ui& ui, const ui::ScrollViewFrame& frame, const GridCx& cx) {
  GridResult out;
  DocView& view = *cx.view;
  ui::Context& ctx = ui.ctx();
  const ui::Tokens& t = cx.tokens;
  const std::size_t n = cx.pages.size();
  const bool dragging = view.grid_drag.has_value();
  const bool gaps_shown = !cx.input_blocked && cx.may_organise && !dragging;

  ui.add_enabled(!cx.input_blocked, [&](ui::Ui& ui) {
    const organizer::GridRows g =
        organizer::grid_rows(n, ui.available_rect().width(), cx.cell, frame.viewport.min.y, frame.viewport.max.y);
    const ui::Rect content =
        ui.allocate_exact_size({ui.available_rect().width(), kGridTop + static_cast<float>(g.rows) * cx.cell.y});
    const ui::Vec2 origin{content.min.x + g.left, content.min.y + kGridTop};
    for (std::size_t row = g.first; row < g.end; ++row) {
      for (std::size_t col = 0; col < g.cols; ++col) {
        const std::size_t p = row * g.cols + col;
        if (p >= n) break;
        const ui::Vec2 at{origin.x + static_cast<float>(col) * cx.cell.x,
                          origin.y + static_cast<float>(row) * cx.cell.y};
        grid_cell(ui, cx, p, ui::Rect::from_min_size(at, cx.cell), dragging, gaps_shown, out);
      }
    }

    // Gap buttons, while pages may be organised and none are dragged.
    if (gaps_shown && !view.grid_drag && !out.cells.empty()) {
      const float height = cx.cell.y - organizer::kCellExtra.y;
      const auto gap = [&](std::size_t position, float x, float top, std::string_view tip) {
        if (gap_button(ui, position, x, top + 16 + height / 2, height, tip, t)) {
          view.page_command = static_cast<std::uint8_t>(PageCommand::InsertFileAt);
          view.page_command_at = position;
        }
      };
      for (const auto& [p, r] : out.cells) {
        gap(p, r.min.x, r.min.y,
            i18n::fmt(i18n::t("Insert a file before page {label}"), {{"label", cx.pages[p].label}}));
      }
      const auto& [last, r] = out.cells.back();
      if (last + 1 == n) gap(n, r.max.x, r.min.y, i18n::t("Insert a file at the end"));
    }
  });

  const ui::InputState& in = ctx.input();
  if (view.grid_drag && in.pointer_pos && !out.cells.empty()) {
    const ui::Vec2 pointer = *in.pointer_pos;
    if (const auto g = drop_gap(out.cells, pointer.x, pointer.y)) {
      const auto before = std::ranges::find(out.cells, *g, &std::pair<std::size_t, ui::Rect>::first);
      const bool inside = before != out.cells.end();
      const ui::Rect& r = inside ? before->second : out.cells.back().second;
      const float x = inside ? r.min.x + 3 : r.max.x - 3;
      ui.painter().line({x, r.min.y + 10}, {x, r.max.y - 10}, 3, t.accent);
    }
    const std::string count = pages_text(view.grid_drag->size());
    ctx.foreground_layer(ui::Id::from("tavrel-organizer-drag-count"), [&](ui::Ui& top) {
      top.painter().text(pointer + ui::Vec2{14, 14}, ui::theme::medium(12), count, t.accent_strong);
    });
    ctx.request_repaint();
  }
  if (cx.drop_now && view.grid_drag) {
    const std::vector<std::size_t> dragged = std::move(*view.grid_drag);
    view.grid_drag.reset();
    if (in.pointer_pos && !out.cells.empty()) {
      if (const auto g = drop_gap(out.cells, in.pointer_pos->x, in.pointer_pos->y)) {
        organizer::drop_pages(view, dragged, *g);
      }
    }
  } else if (view.grid_drag && !in.button_down(ui::PointerButton::Primary)) {
    // The release was never seen: the drag ends without a move.
    view.grid_drag.reset();
  }
  return out;
}

void organize_frame(RoomContext room, std::size_t tab, ui::Ui& ui, engine::Document& doc, bool canvas_input) {
  ui::Context& ctx = ui.ctx();
  const ui::Tokens tokens = ui::Tokens::get(ctx);
  DocView& view = room.tabs[tab];
  const std::span<const engine::PageInfo> pages = doc.info.pages;
  const bool may = permissions_of(doc).may_organise;
  const ui::Vec2 cell = organizer::cell_size(view.grid_zoom);
  const std::optional<std::pair<std::size_t, float>> anchor = std::exchange(view.grid_scroll_to, std::nullopt);
  const std::vector<std::size_t> picked = organizer::pick(view);

  ui::FrameStyle bar;
  bar.inner_margin = ui::Margin{16, 16, 8, 8};
  bar.fill = tokens.surface;
  ui.frame(bar, std::max(ui.available_rect().width() - 32, 0.0f),
           [&](ui::Ui& row) { organize_toolbar(row, view, doc.info, picked, may, doc.modified, tokens); });
  if (may && canvas_input && !ctx.text_field_focused()) {
    organizer::apply_keys(view, organizer::read_keys(ctx.input_mut()), pages.size());
  }

  const ui::Rect area = ui.available_rect();
  view.viewport = area;
  view.viewport_size = area.size();
  ui::Vec2 autoscroll_step{};
  if (canvas_input) {
    autoscroll_step = view.auto_scroll.update(ui, area);
  } else {
    view.auto_scroll.stop();
  }
  const ui::InputState& in = ctx.input();

  GridCx cx;
  cx.view = &view;
  cx.pages = pages;
  cx.may_organise = may;
  cx.cell = cell;
  cx.input_blocked = view.auto_scroll.dragging;
  cx.pixels_per_point = in.pixels_per_point;
  cx.tokens = tokens;
  cx.drop_now = view.grid_drag.has_value() && primary_released(in);

  const organizer::GridRows whole = organizer::grid_rows(pages.size(), area.width(), cell, 0, 0);
  ui::ScrollViewOptions options;
  options.content_size = {std::max(area.width(), 64.0f),
                          std::max(kGridTop + static_cast<float>(whole.rows) * cell.y, 64.0f)};
  if (anchor && anchor->first < pages.size()) {
    // The anchor cell comes back to where it stood before the zoom changed.
    const float top = kGridTop + static_cast<float>(anchor->first / whole.cols) * cell.y;
    options.offset_y = std::max(top - anchor->second, 0.0f);
  }
  options.scroll_delta = autoscroll_step;
  options.bars = cx.input_blocked ? ui::ScrollBars::Hidden : ui::ScrollBars::Auto;
  GridResult result;
  ui.scroll_view(ui::Id::from("tavrel-organizer").with(view.doc_id.value), options,
                 [&](ui::Ui& content, ui::ScrollViewFrame& frame) { result = organize_grid(content, frame, cx); });

  file_drop_feedback(ui, view, result.cells, area, may, view.grid_drag.has_value(), tokens);
  view.auto_scroll.paint(ui);

  // The grid's zoom: a pinch or Ctrl with the wheel over the grid, else the
  // toolbar's or the keys' request.
  const bool pointer_over = in.pointer_pos && area.contains(*in.pointer_pos);
  const float factor = in.zoom_delta();
  std::optional<float> gesture;
  if (pointer_over && std::abs(factor - 1) > kPinchThreshold && !cx.input_blocked) {
    gesture = factor;
    view.grid_zoom_request.reset();
  }
  const std::optional<float> request = std::exchange(view.grid_zoom_request, std::nullopt);
  if (const auto zoom = organizer::next_grid_zoom(view.grid_zoom, gesture, request); zoom && *zoom != view.grid_zoom) {
    view.grid_zoom = *zoom;
    view.grid_scroll_to = organizer::zoom_anchor(result.cells, pointer_over ? in.pointer_pos : std::nullopt, area);
    ctx.request_repaint();
  }

  view.plan_grid_requests(result.wanted, result.grid_requests, pages, in.pixels_per_point);
  if (result.opened) {
    view.organize = false;
    view.go_to_page(*result.opened);
  }
}

}  // namespace tavrel::desktop::canvas
