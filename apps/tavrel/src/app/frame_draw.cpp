// The drawing step: once a frame, after the logic step, the window is laid
// out from its edges inwards (tab strip, mode bar, right rail, the Read-mode
// inspector, then the central region), the palette floats above it, and the
// dialog, progress notice and toast follow; the window title follows the
// active document.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/tavrel_app.h"
#include "chrome/palette.h"
#include "combine/plug_in.h"
#include "home/home.h"
#include "panels/workspace/regions.h"
#include "platform/memory.h"
#include "render/request.h"
#include "ui/i18n.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop {
namespace {

namespace i18n = ui::i18n;

const ui::Id kTabStrip = ui::Id::from("tavrel-tab-strip");
const ui::Id kModeBar = ui::Id::from("tavrel-mode-bar");
const ui::Id kRightRail = ui::Id::from("tavrel-right-rail");
const ui::Id kInspector = ui::Id::from("tavrel-inspector");
const ui::Id kPalette = ui::Id::from("tavrel-palette");
// The palette's rectangle in the frame before, for clicks outside it.
const ui::Id kPaletteRect = ui::Id::from("tavrel-palette-rect");
// The query as the palette's field left it in the frame before.
const ui::Id kPaletteShown = ui::Id::from("tavrel-palette-shown");
// The palette's inner width.
constexpr float kPaletteWidth = 560;

ui::FrameStyle bar_frame(ui::Color32 fill, ui::Margin margin, std::optional<ui::Color32> outline = std::nullopt) {
  ui::FrameStyle f;
  f.fill = fill;
  f.inner_margin = margin;
  if (outline) f.stroke = {1, *outline};
  return f;
}

}  // namespace

void TavrelApp::ui(ui::Context& c) {
  i18n::set_current(i18n::frame_lang(language));
  // The first frame only installs the fonts and the look.
  if (!can_draw) {
    c.request_repaint();
    return;
  }
  for (DocView& view : tabs) view.clear_frame_records();
  update_title(c);
  if (full_screen && active_doc()) {
    full_screen_layout(c);
  } else {
    normal_layout(c);
  }
  modals_step(c);
  combine_ui::close_prompt(room(), c);
  pickers.in_window->show(c);
  show_progress(c);
  ui::widgets::toast(*this, c);
  // What the dialogs and the commands run since asked for.
  requests.drain();
  finish_render_frame(c);
}

// "Report.pdf — Tavrel", "Combine files — Tavrel" or "Tavrel", sent only
// when it changes.
void TavrelApp::update_title(ui::Context& c) {
  std::string title = "Tavrel";
  if (const auto doc_id = active_doc()) {
    if (const engine::Document* doc = session.get(*doc_id)) title = fmt::format("{} — Tavrel", doc->display_name());
  } else if (combine_ui::in_front(room())) {
    title = fmt::format("{} — Tavrel", i18n::t("Combine files"));
  }
  if (title == window_title) return;
  window_title = title;
  c.send_viewport_cmd(ui::viewport::Title{std::move(title)});
}

// Only the active tab's pages, on a dark ground in the light theme.
void TavrelApp::full_screen_layout(ui::Context& c) {
  const ui::Tokens t = ui::Tokens::get(c);
  c.central_panel(bar_frame(t.dark ? t.sunken : ui::Color32::rgb(32, 32, 32), {}),
                  [&](ui::Ui& ui) { canvas::document_area(canvas_area(), *active, ui); });
  requests.drain();
  c.data_remove<ui::Rect>(kPaletteRect);
}

void TavrelApp::normal_layout(ui::Context& c) {
  const ui::Tokens t = ui::Tokens::get(c);
  ui::PanelOptions strip{ui::PanelSide::Top, 38, std::nullopt, bar_frame(t.bg, {8, 10, 0, 0})};
  c.side_panel(kTabStrip, strip, [&](ui::Ui& ui) { chrome::tab_strip(*this, ui); });
  ui::PanelOptions bar{ui::PanelSide::Top, 48, std::nullopt, bar_frame(t.panel, {10, 10, 0, 0}, t.divider)};
  c.side_panel(kModeBar, bar, [&](ui::Ui& ui) { chrome::mode_bar(*this, ui); });
  const std::optional<engine::DocId> doc = active_doc();
  if (doc && session.get(*doc) != nullptr) {
    ui::PanelOptions rail{ui::PanelSide::Right, 48, std::nullopt, bar_frame(t.panel, {6, 6, 8, 8}, t.divider)};
    c.side_panel(kRightRail, rail, [&](ui::Ui& ui) { chrome::right_rail(*this, ui); });
  }
  if (doc && mode == Mode::Read && right_panel) {
    ui::PanelOptions inspector{ui::PanelSide::Right, 330, std::pair(260.0f, 520.0f), {}};
    c.side_panel(kInspector, inspector, [&](ui::Ui& ui) { panels::right_panel(panel_context(), ui); });
  }
  c.central_panel(bar_frame(t.sunken, {}), [&](ui::Ui& ui) {
    if (mode != Mode::Read) {
      docking::show(panel_context(), ui);
    } else if (doc) {
      canvas::document_area(canvas_area(), *active, ui);
    } else if (combine_ui::in_front(room())) {
      combine_ui::page(room(), ui);
    } else {
      home::page(room(), recent, ui);
    }
  });
  // What the pages and panels asked for, before their queued edits are
  // applied: a handler may queue edits of its own.
  requests.drain();
  (void)process_pending_edits();
  if (palette_open) {
    palette_step(c);
  } else {
    c.data_remove<ui::Rect>(kPaletteRect);
  }
}

// Escape closes the palette and keeps the query; a press outside it closes
// it and forgets the query; choosing a row closes it, shows the row's tool
// and runs its command.
void TavrelApp::palette_step(ui::Context& c) {
  ui::InputState& in = c.input_mut();
  if (in.consume_key_any(ui::Key::Escape) > 0) {
    palette_open = false;
    c.data_remove<ui::Rect>(kPaletteRect);
    return;
  }
  const std::vector<palette::Candidate> hits = palette::candidates(*this, palette_query);
  const std::optional<ui::Rect> before = c.data_get<ui::Rect>(kPaletteRect);
  if (before) {
    for (const ui::PointerClick& click : in.clicks) {
      if (!click.pressed || click.button != ui::PointerButton::Primary || before->contains(click.pos)) continue;
      palette_open = false;
      palette_query.clear();
      c.data_remove<ui::Rect>(kPaletteRect);
      return;
    }
  }
  const ui::Rect content = c.content_rect();
  const ui::Visuals& v = c.style().visuals;
  ui::FrameStyle frame;
  frame.inner_margin = ui::Margin::same(10);
  frame.fill = v.window_fill;
  frame.stroke = v.window_stroke;
  frame.shadow = v.window_shadow;
  frame.corner_radius = ui::CornerRadius::same(12);
  std::optional<std::size_t> chosen;
  // A query set from outside while the field is being edited: the field's
  // own copy would write the old one back, so its editing starts afresh
  // from the new query.
  bool focus = !before.has_value();
  if (const std::optional<std::string> shown = c.data_get<std::string>(kPaletteShown);
      before && shown && *shown != palette_query) {
    c.forget_text_editing();
    focus = true;
  }
  const ui::Rect area =
      c.top_layer_area(kPalette, {content.center().x, content.min.y + 96}, {0.5f, 0}, [&](ui::Ui& ui) {
        // The search field takes the keys from the palette's first frame.
        ui.frame(frame, kPaletteWidth,
                 [&](ui::Ui& inner) { chosen = palette::show(inner, palette_query, hits, focus, kPaletteWidth); });
      });
  c.data_insert(kPaletteRect, area);
  c.data_insert(kPaletteShown, palette_query);
  if (!chosen) return;
  const palette::Hit& hit = hits[*chosen].second;
  palette_open = false;
  palette_query.clear();
  c.data_remove<ui::Rect>(kPaletteRect);
  if (hit.tool) {
    docking_left_open = true;
    selected_tool = LeftPanel{std::string(*hit.tool)};
  }
  if (hit.command) run_command(*hit.command);
}

RenderSource* TavrelApp::render_source(engine::Document& doc) {
  if (!doc.pool) return nullptr;
  pool_source_.reset(doc.pool.get());
  return &pool_source_;
}

// The released rasters kept for the next renders are pages already on their
// way to the screen twice over: an idle window holds none of them. The
// render workers let go of the fonts, images and glyphs their pages used
// once they have nothing to draw; the pages in view are drawn already.
void TavrelApp::idle() {
  render::set_recycled_raster_bytes(0);
  render::set_recycled_raster_bytes(recycled_raster_bytes);
  for (const auto& doc : session.documents()) {
    if (doc->pool) doc->pool->trim();
  }
  // Starting, opening a document and most commands run code once: an idle
  // window lets go of the program's pages (the next frames map back what
  // they run, from the file cache).
  platform::let_go_of_program_pages();
}

// The frame's render requests become the active view's work list, handed to
// its pool only when it changed; finished renders come in. Views of other
// tabs give up their images and queued work.
void TavrelApp::finish_render_frame(ui::Context& c) {
  combine_ui::thumbs_frame(room(), c);
  // Released rasters are kept for reuse up to two windows of pixels: a
  // window's rasters change size with every zoom and resize, and the bin's
  // batch-rendering default (128 MiB) would hold stale sizes.
  const ui::Rect shown = c.input().screen_rect;
  const double ppp = c.input().pixels_per_point;
  const double pixels = std::max(0.0, shown.width() * ppp) * std::max(0.0, shown.height() * ppp);
  const std::size_t bytes = std::isfinite(pixels) ? static_cast<std::size_t>(std::min(2 * 4 * pixels, 1e12)) : 0;
  if (bytes != recycled_raster_bytes) {
    render::set_recycled_raster_bytes(bytes);
    recycled_raster_bytes = bytes;
  }
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    if (active && *active == i) continue;
    DocView& view = tabs[i];
    engine::Document* doc = session.get(view.doc_id);
    if (doc == nullptr) continue;
    const bool had_queue = view.strip_images();
    RenderSource* pool = render_source(*doc);
    if (pool == nullptr) continue;
    if (had_queue) pool->set_queue({});
    // Results of a pool rendering on this thread are only made when asked.
    if (pool->renders_inline()) continue;
    while (pool->try_recv()) {
    }
  }
  if (!active || *active >= tabs.size()) return;
  DocView& view = tabs[*active];
  engine::Document* doc = session.get(view.doc_id);
  if (doc == nullptr) return;
  std::vector<RenderRequest> work = view.prepare_render_queue(doc->info.pages, c.input().pixels_per_point);
  RenderSource* pool = render_source(*doc);
  if (pool == nullptr) return;
  if (!same_requests(work, view.pending_requests)) {
    pool->set_queue(work);
    view.pending_requests = std::move(work);
  }
  view.receive(c, *pool);
  if (!view.pending_requests.empty()) c.request_repaint_after(0.030);
}

}  // namespace tavrel::desktop
