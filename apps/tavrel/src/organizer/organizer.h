// The page organiser of a tab: a grid of page thumbnails with its toolbar.
// This header is its logic apart from drawing: the cell size, the pages the
// commands act on, which rows are laid out, what a drop, the keys, the zoom
// and the toolbar's buttons ask for, and which image a cell shows. None of
// it changes a document: moves, deletions, rotations and blank pages join
// the view's queued edits, and the rest waits in its page command for the
// application (`TavrelApp::organizer_page_command`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "canvas/view/doc_view.h"
#include "engine/overview.h"
#include "ui/context.h"
#include "ui/types.h"

namespace tavrel::desktop::organizer {

// The thumbnails keep within 50 % .. 300 % of their size; a step is 1.25×.
inline constexpr float kMinGridZoom = 0.5f;
inline constexpr float kMaxGridZoom = 3.0f;
inline constexpr float kGridZoomStep = 1.25f;
// Empty space above the first row, and the least margin beside the grid.
inline constexpr float kGridTop = 20;
inline constexpr float kGridSideMargin = 40;
// A cell is its thumbnail box and this much around it.
inline constexpr ui::Vec2 kCellExtra{44, 56};
inline constexpr ui::Vec2 kThumbnailBox{146, 194};
// How far a press travels on a cell before it drags the pages.
inline constexpr float kDragStart = 6;

// The size of one cell at a thumbnail zoom.
ui::Vec2 cell_size(float grid_zoom);

// The pages the commands act on: the selection ascending, or the current
// page when nothing is selected (nothing without pages).
std::vector<std::size_t> pick(const DocView& view);

// The grid's columns and rows for `page_count` pages in `width` points, and
// the rows laid out for the visible part from `top` to `bottom` (content
// points, the grid's top space included): `first` .. `end` − 1.
struct GridRows {
  std::size_t cols = 1;
  std::size_t rows = 0;
  std::size_t first = 0;
  std::size_t end = 0;
  // The grid's left edge from the content's left edge.
  float left = 0;
};
GridRows grid_rows(std::size_t page_count, float width, ui::Vec2 cell, float top, float bottom);

// Dragged pages dropped at a gap: the move (pages ascending, the index the
// first has afterwards), none when the order would not change.
std::optional<engine::Edit::MovePages> drop_move(std::span<const std::size_t> dragged, std::size_t gap);
// Queues the move of a drop and selects the moved pages at their new place.
void drop_pages(DocView& view, std::span<const std::size_t> dragged, std::size_t gap);

// The organiser's keys and clipboard events of a frame.
struct KeyInput {
  bool delete_asked = false;
  bool escape = false;
  bool copy = false;
  bool cut = false;
  bool paste = false;
};
// Consumes Delete and Backspace (without Ctrl) and Escape, and finds the
// frame's copy, cut and paste events; a Ctrl+C, X or V key press counts as
// its event, once a frame.
KeyInput read_keys(ui::InputState& in);
// What they ask: a copy or cut (a paste of the same frame replaces it), the
// deletion of the picked pages unless they are every page, and an empty
// selection for Escape.
void apply_keys(DocView& view, const KeyInput& keys, std::size_t page_count);

// The grid's new zoom for the frame: a gesture's factor (when it applies)
// times the zoom, else the request; none for neither, or for a value that is
// not a finite number. Clamped to 0.5 .. 3.
std::optional<float> next_grid_zoom(float zoom, std::optional<float> factor, std::optional<float> request);
// The cell whose place a zoom change keeps: the one under the pointer, else
// the first that reaches below the grid area's top; (page, its top less the
// area's top).
std::optional<std::pair<std::size_t, float>> zoom_anchor(std::span<const std::pair<std::size_t, ui::Rect>> cells,
                                                         std::optional<ui::Vec2> pointer, ui::Rect area);

// What a cell shows and asks for, its page image being `wanted` pixels wide.
struct CellImage {
  enum class Draw : std::uint8_t { None, Thumbnail, Grid };
  Draw draw = Draw::None;
  // The cell wants a sharper image than its thumbnail.
  bool wanted = false;
  // A grid image is to be rendered.
  bool request = false;
};
CellImage cell_image(const DocView& view, std::size_t page, float wanted, bool visible);

// The toolbar's status: "Page {p} of {n}", "1 page selected" or "{n} pages
// selected"; and the zoom as "125%".
std::string status_text(const DocView& view, std::size_t page_count);
std::string percent_text(float grid_zoom);

// The toolbar's buttons, left to right, then the right group.
enum class Tool : std::uint8_t {
  RotateLeft,
  RotateRight,
  Delete,
  InsertBlank,
  InsertFile,
  Extract,
  Split,
  MoveEarlier,
  MoveLater,
  Close,
  SavePages,
  Larger,
  ResetZoom,
  Smaller,
};
// What the toolbar's enablement reads.
struct ToolFacts {
  std::span<const std::size_t> pick;
  std::size_t page_count = 0;
  bool may_organise = false;
  bool modified = false;
  float grid_zoom = 1;
};
bool tool_enabled(Tool tool, const ToolFacts& facts);
// A click on an enabled button: its edit, page command, zoom request or the
// end of the organiser.
void run_tool(Tool tool, DocView& view, std::span<const engine::PageInfo> pages, std::span<const std::size_t> pick);

// The rules of "Select pages".
enum class SelectRule : std::uint8_t { All, Odd, Even, Landscape, Portrait, None };
void select_by_rule(DocView& view, const inspect::DocInfo& overview, SelectRule rule);

}  // namespace tavrel::desktop::organizer
