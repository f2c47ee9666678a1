// The combine page's card grid: the cards of the list laid out by the zoom,
// only the rows in view drawn, the card under the pointer kept in place when
// the zoom changes, and file and page cards dragged to a new place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "combine/cards/card.h"

namespace tavrel::ui {
class Ui;
struct Tokens;
}  // namespace tavrel::ui

namespace tavrel::desktop {

struct RoomContext;

namespace combine_ui {
struct Frame;
}

namespace combine_grid {

// What a card drag carries; the grid takes its drops.
struct GridDrag {
  CardKind kind = CardKind::File;
  std::uint64_t page_id = 0;
  std::size_t page_position = 0;
  std::uint64_t file = 0;
  std::uint64_t stamp = 0;
};

inline constexpr float kZoomMin = 0.6f;
inline constexpr float kZoomMax = 2.0f;
// The content's top margin, and the width kept free beside the columns.
inline constexpr float kGridTop = 12;
inline constexpr float kSideAllowance = 16;

// The stored zoom as used: 1 when it is no number, else held to 0.6..2.
float zoom_of(float stored);

// One card of the list: a file, or a taken page of an expanded file.
struct CardPlace {
  CardKind kind = CardKind::File;
  std::size_t file = 0;
  std::size_t position = 0;
  std::size_t page = 0;
  std::size_t count = 0;
};

// The cards of the list in order, with each file's first card and the
// output pages in front of each card (a file card counts the pages its file
// gives, at least 1).
struct GridItems {
  std::vector<CardPlace> cards;
  std::vector<std::size_t> first;
  std::vector<std::size_t> before;
  std::size_t total = 0;
};
GridItems grid_items(CombineTab& tab, std::span<const combine_ui::RangeOutcome> ranges);

// Where the cells stand: the columns across `width` centred from `left`,
// rows from `top`.
struct GridGeometry {
  ui::Vec2 cell;
  std::size_t columns = 1;
  float left = 0;
  float top = 0;
  GridGeometry(float zoom, float left, float top, float width);
  ui::Rect cell_rect(std::size_t item) const;
};

// The rows laid out for a view from `top` to `bottom` in content
// coordinates: those in view and one more on each side (first, end).
std::pair<std::size_t, std::size_t> rows_shown(float top, float bottom, float cell_height, std::size_t rows);

// How far a card drag scrolls the view this frame with the pointer at `y`
// in an area from `top` to `bottom`: 12 up near the top, 12 down near the
// bottom, else 0.
float edge_scroll(float top, float bottom, float y);

// The file a dragged file goes in front of, for the gap in front of card
// `gap` (the card count: after the last).
std::size_t file_target(const GridItems& items, std::size_t gap, std::size_t files);
// The output page a dragged page goes to, for that gap.
std::size_t page_target(const GridItems& items, std::size_t gap);
// The insertion line of a file drag to target `target`: the card it stands
// at and its x (the right edge of the card before, or the left edge of the
// target's first card, whichever is nearer the pointer; the first on a tie).
std::optional<std::pair<std::size_t, float>> file_line(const GridItems& items, const GridGeometry& geometry,
                                                       std::size_t target, ui::Vec2 pointer);
// "1 page", "3 pages", "1 file", "2 files".
std::string drag_label(CardKind kind, std::size_t n);

// The scroll offset that puts the top of card `card` `y` below the area's
// top at zoom `zoom`, within the content.
float anchored_offset(std::size_t card, float y, ui::Vec2 area, float zoom, std::size_t cards);

// The card view, once a frame in the grid view with at least one file.
void grid(RoomContext cx, ui::Ui& ui, const ui::Tokens& tokens, combine_ui::Frame& frame);

}  // namespace combine_grid
}  // namespace tavrel::desktop
