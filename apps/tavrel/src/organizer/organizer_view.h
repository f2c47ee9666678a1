// The page organiser as the document area draws it when a tab's `organize`
// is set: the toolbar across the top, then the scrolling grid of page
// thumbnails, the files dragged over it, its zoom and its render planning.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "canvas/render/render_queue.h"
#include "canvas/view/doc_view.h"
#include "engine/session.h"
#include "ui/context.h"
#include "ui/theme.h"

namespace tavrel::desktop {
struct RoomContext;
}

namespace tavrel::desktop::canvas {

// The organiser branch of the document area for tab `tab` of `doc`;
// `canvas_input`: nothing modal holds the window.
void organize_frame(RoomContext room, std::size_t tab, ui::Ui& ui, engine::Document& doc, bool canvas_input);

// What the grid is drawn with for one frame.
struct GridCx {
  DocView* view = nullptr;
  std::span<const engine::PageInfo> pages;
  bool may_organise = false;
  ui::Vec2 cell;
  // Middle-button autoscroll runs: the grid takes no input.
  bool input_blocked = false;
  float pixels_per_point = 1;
  ui::Tokens tokens;
  // The pages being dragged are dropped in this frame.
  bool drop_now = false;
};

// What the grid leaves for the rest of the organiser's frame.
struct GridResult {
  // The cells laid out, in layout order: page and screen rectangle.
  std::vector<std::pair<std::size_t, ui::Rect>> cells;
  // Visible cells whose thumbnail is not sharp enough: page, pixels wide.
  std::vector<std::pair<std::size_t, std::uint32_t>> wanted;
  std::vector<RenderRequest> grid_requests;
  // A double click asks to leave the organiser on this page.
  std::optional<std::size_t> opened;
};

// The grid inside the organiser's scroll area.
GridResult organize_grid(ui::Ui& ui, const ui::ScrollViewFrame& frame, const GridCx& cx);

// The toolbar's row: status, page tools (enabled when `may_organise`), and
// at the right Close, Save pages and the thumbnail size.
void organize_toolbar(ui::Ui& ui, DocView& view, const engine::DocInfo& overview, std::span<const std::size_t> pick,
                      bool may_organise, bool modified, const ui::Tokens& tokens);

}  // namespace tavrel::desktop::canvas
