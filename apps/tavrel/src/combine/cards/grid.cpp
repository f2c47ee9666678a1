/*
 * Lays the file list out as a scrolling grid of cards and handles dragging, drops and zoom over
 * it. grid_items flattens the files into one run of cards, and GridGeometry turns a card's index
 * in that run into a rectangle; the drop and zoom code works with the same index. grid() draws the
 * rows near the view through show_card, collects the action of the frame in frame.action, and
 * leaves state for the next frame in CombineTab, such as the scroll offset that a zoom change
 * calls for.
 */
#include "combine/cards/grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/room_context.h"
#include "canvas/area/canvas.h"
#include "combine/cards/card_view.h"
#include "combine/cards/thumbs.h"
#include "combine/page/look.h"
#include "combine/page/page.h"
#include "combine/page/table.h"
#include "ui/context.h"
#include "ui/drag_drop.h"
#include "ui/i18n.h"
#include "ui/theme.h"

namespace tavrel::desktop::combine_grid {

namespace i18n = ui::i18n;
namespace act = combine_ui::act;
using combine_ui::LockState;

// Infinity gives 1 as well, not the upper limit, since finiteness is tested before the clamp.
float zoom_of(float stored) { return std::isfinite(stored) ? std::clamp(stored, kZoomMin, kZoomMax) : 1.0f; }

// Take a collapsed file of 3 pages and then an expanded one with 2 taken: the cards are one file
// card and two page cards, first is 0, 1, before is 0, 3, 4 and total is 5. A file counts as
// expanded when pages_shown also yields a list; otherwise it falls back to a file card.
GridItems grid_items(CombineTab& tab, std::span<const combine_ui::RangeOutcome> ranges) {
  GridItems out;
  out.first.reserve(tab.files.size());
  const auto add = [&](CardPlace c, std::size_t pages) {
    out.cards.push_back(c);
    out.before.push_back(out.total);
    // The sum stops at the largest value instead of wrapping round, so before stays in ascending
    // order.
    out.total = pages > std::numeric_limits<std::size_t>::max() - out.total ? std::numeric_limits<std::size_t>::max()
                                                                            : out.total + pages;
  };
  for (std::size_t i = 0; i < tab.files.size(); ++i) {
    CombineFile& file = tab.files[i];
    out.first.push_back(out.cards.size());
    std::optional<combine_ui::PageList> list;
    if (tab.expanded.contains(file.id)) list = pages_shown(tab.page_lists, file);
    if (list) {
      for (std::size_t k = 0; k < list->taken->size(); ++k) {
        add({CardKind::Page, i, k, (*list->taken)[k], list->taken->size()}, 1);
      }
      continue;
    }
    // Locked files, files with a problem and files without a usable range count as one page.
    std::size_t pages = 1;
    if (file.lock == LockState::Open && !file.problem && i < ranges.size() && ranges[i] && ranges[i]->first > 0) {
      pages = ranges[i]->first;
    }
    add({CardKind::File, i, 0, 0, 0}, pages);
  }
  return out;
}

GridGeometry::GridGeometry(float zoom, float left_edge, float top_edge, float width)
    : cell(cell_size(zoom)), columns(columns_for(width, zoom)), top(top_edge) {
  // Three columns of 150 in a width of 500 leave 50, so the grid starts 25 in. When the columns
  // are wider than the area it starts at the left edge.
  left = left_edge + std::max(0.0f, (width - static_cast<float>(columns) * cell.x) / 2);
}

// Item 7 in three columns lands in column 1 of row 2, both counted from 0. Needs at least one
// column.
ui::Rect GridGeometry::cell_rect(std::size_t item) const {
  const auto col = static_cast<float>(item % columns);
  const auto row = static_cast<float>(item / columns);
  return ui::Rect::from_min_size({left + col * cell.x, top + row * cell.y}, cell);
}

// With rows 200 high and the content margin of 12, a view from 412 to 1012 shows rows 2 to 4; one
// more on each side gives first 1 and end 6.
std::pair<std::size_t, std::size_t> rows_shown(float top, float bottom, float cell_height, std::size_t rows) {
  const auto row_at = [&](float y, bool up) {
    const float r = up ? std::ceil(std::max(y - kGridTop, 0.0f) / cell_height)
                       : std::floor(std::max(y - kGridTop, 0.0f) / cell_height);
    // The cap comes before the cast because converting a float beyond the integer's range is
    // undefined. A row height of 0 ends in infinity or NaN and gives rows + 1.
    return std::isfinite(r) ? static_cast<std::size_t>(std::min(r, static_cast<float>(rows) + 1)) : rows + 1;
  };
  const std::size_t first = row_at(top, false);
  const std::size_t last = std::min(rows, row_at(bottom, true) + 1);
  // For a view past the end, first is held to last, so the range is empty and not reversed.
  return {std::min(first > 0 ? first - 1 : 0, last), last};
}

// The top is tested first, so it wins in an area too short to keep the two zones apart.
float edge_scroll(float top, float bottom, float y) {
  if (y - top < 40) return -12;
  if (bottom - y < 40) return 12;
  return 0;
}

// A file can't land among another file's pages, so a gap inside them goes to the nearer end. With
// 5 pages, the gap before position 2 goes in front of the file (4 < 5) and the one before position
// 3 behind it (6 > 5); an exact half goes behind.
std::size_t file_target(const GridItems& items, std::size_t gap, std::size_t files) {
  if (gap >= items.cards.size()) return files;
  const CardPlace& c = items.cards[gap];
  if (c.kind == CardKind::Page && c.position != 0) return 2 * c.position < c.count ? c.file : c.file + 1;
  return c.file;
}

std::size_t page_target(const GridItems& items, std::size_t gap) {
  return gap < items.before.size() ? items.before[gap] : items.total;
}

// The end of one row and the start of the next are the same gap, so both places are weighed by
// squared distance from the pointer to the middle of the cell's edge. Target 0 has just the
// right-hand place, the target after the last file just the left-hand one.
std::optional<std::pair<std::size_t, float>> file_line(const GridItems& items, const GridGeometry& geometry,
                                                       std::size_t target, ui::Vec2 pointer) {
  if (items.cards.empty()) return std::nullopt;
  std::optional<std::pair<std::size_t, float>> best;
  float best_distance = std::numeric_limits<float>::infinity();
  const auto consider = [&](std::size_t card, float x) {
    const ui::Rect r = geometry.cell_rect(card);
    const float dx = x - pointer.x;
    const float dy = r.center().y - pointer.y;
    const float d = dx * dx + dy * dy;
    if (!best || d < best_distance) {
      best = {card, x};
      best_distance = d;
    }
  };
  const std::size_t files = items.first.size();
  if (target > 0) {
    // Needs at least one card in front of the target, or the subtraction would wrap.
    const std::size_t before = target >= files ? items.cards.size() - 1 : items.first[target] - 1;
    consider(before, geometry.cell_rect(before).max.x - 2);
  }
  if (target < files) consider(items.first[target], geometry.cell_rect(items.first[target]).min.x + 2);
  return best;
}

std::string drag_label(CardKind kind, std::size_t n) {
  if (kind == CardKind::Page) {
    if (n == 1) return std::string(i18n::t("1 page"));
    return i18n::fmt(i18n::t("{n} pages"), {{"n", std::to_string(n)}});
  }
  if (n == 1) return std::string(i18n::t("1 file"));
  return i18n::fmt(i18n::t("{n} files"), {{"n", std::to_string(n)}});
}

// With rows 200 high in three columns, card 7 is in row 2, so for y = 50 the offset is 400 + 12 -
// 50 = 362. The end of the content limits it, and the outer max comes last because content shorter
// than the area makes that limit negative.
float anchored_offset(std::size_t card, float y, ui::Vec2 area, float zoom, std::size_t cards) {
  const std::size_t columns = columns_for(area.x, zoom);
  const float h = cell_size(zoom).y;
  const auto rows = static_cast<float>((cards + columns - 1) / columns);
  const float at = static_cast<float>(card / columns) * h + kGridTop - y;
  return std::max(0.0f, std::min(at, rows * h + kGridTop - area.y));
}

namespace {

// Each of the colour's premultiplied channels scaled by `by`.
ui::Color32 faded(ui::Color32 c, float by) {
  // Alpha shrinks with the colours, as premultiplied channels must. The factor has to lie in 0..1
  // for the result to fit a byte.
  const auto scale = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * by)); };
  return {scale(c.r), scale(c.g), scale(c.b), scale(c.a)};
}

// The placed cell nearest the pointer and whether the pointer lies left of
// its centre. Cells go in as twice their item so that the gap the rule
// gives names both the cell (half of it) and the side (even: left).
std::optional<std::pair<std::size_t, bool>> nearest(std::span<const std::pair<std::size_t, ui::Rect>> placed,
                                                    ui::Vec2 pointer) {
  // Card 5 goes in as 10: gap 10 means its left side and gap 11 its right, and halving either
  // gives 5 again.
  std::vector<std::pair<std::size_t, ui::Rect>> doubled(placed.begin(), placed.end());
  for (auto& [item, rect] : doubled) item *= 2;
  const std::optional<std::size_t> gap = canvas::drop_gap(doubled, pointer.x, pointer.y);
  if (!gap) return std::nullopt;
  return std::pair{*gap / 2, *gap % 2 == 0};
}

void insertion_line(ui::Painter& p, ui::Rect cell, float x, const ui::Tokens& tokens) {
  p.line({x, cell.min.y + 10}, {x, cell.max.y - 30}, 3, tokens.accent);
}

}  // namespace

// The drag is copied before the cards are drawn, so one that starts in this frame is first handled
// in the next. Zoom comes last, because it picks its anchor from the cells just placed; the new
// zoom therefore shows a frame later.
void grid(RoomContext cx, ui::Ui& ui, const ui::Tokens& tokens, combine_ui::Frame& frame) {
  ui::Context& ctx = ui.ctx();
  CombineTab& tab = cx.state<CombineTab>();
  Thumbs& thumbs = cx.state<Thumbs>();
  CombineLook& look = cx.state<CombineLook>();
  const ui::InputState& in = ctx.input();

  std::optional<GridDrag> drag;
  if (const GridDrag* d = ui::drag_drop::peek<GridDrag>(ctx)) drag = *d;
  bool released = false;
  if (drag) {
    for (int b = 0; b < ui::kPointerButtonCount; ++b) released |= in.button_released(static_cast<ui::PointerButton>(b));
  }
  const std::vector<bool> duplicates = combine_ui::duplicate_flags(tab.files);
  const GridItems items = grid_items(tab, frame.ranges);
  tab.card_files.clear();
  tab.card_files.reserve(items.cards.size());
  for (const CardPlace& c : items.cards) tab.card_files.push_back(c.file);
  const auto picked = tab.picked;
  // Taken out of the tab, so a request scrolls once and lapses if its file is gone.
  const std::optional<std::uint64_t> reveal = std::exchange(tab.reveal, std::nullopt);
  const float z = zoom_of(look.zoom);

  const ui::Rect area = ui.available_rect();
  const std::optional<ui::Vec2> pointer = in.pointer_pos;
  const bool inside = pointer && area.contains(*pointer);
  const std::size_t columns = columns_for(area.width(), z);
  tab.grid_columns = columns;
  const std::size_t rows = (items.cards.size() + columns - 1) / columns;
  const ui::Vec2 cell = cell_size(z);

  ui::ScrollViewOptions options;
  options.content_size = {area.width(), kGridTop + static_cast<float>(rows) * cell.y};
  options.offset_y = std::exchange(tab.grid_offset, std::nullopt);
  if (drag && inside) {
    // The repaint keeps the scrolling going while the pointer rests near the edge.
    if (const float by = edge_scroll(area.min.y, area.max.y, pointer->y); by != 0) {
      options.scroll_delta.y = -by;
      ctx.request_repaint();
    }
  }
  std::vector<std::pair<std::size_t, ui::Rect>> placed;
  std::optional<std::pair<std::uint64_t, std::size_t>> current;
  std::optional<ui::Id> current_id;
  const std::optional<ui::Id> focused = ctx.focused();
  ui.scroll_view(ui::Id::from("combine-grid"), options, [&](ui::Ui& body, ui::ScrollViewFrame& f) {
    // Content coordinates plus origin give screen coordinates: a view at 100 on screen, scrolled
    // by 300, has its origin at -200.
    const ui::Vec2 origin = f.screen.min - f.viewport.min;
    const GridGeometry g(z, origin.x, origin.y + kGridTop, area.width());
    ui::Painter p = body.painter();

    if (reveal) {
      const auto it = std::ranges::find(tab.files, *reveal, &CombineFile::id);
      if (it != tab.files.end()) {
        const ui::Rect r = g.cell_rect(items.first[static_cast<std::size_t>(it - tab.files.begin())]);
        // The least movement that shows the cell.
        if (r.min.y < f.screen.min.y) {
          f.scroll_after.y = f.screen.min.y - r.min.y;
        } else if (r.max.y > f.screen.max.y) {
          // The second term stops a cell taller than the view from losing its top: with 80 hidden
          // below and the top 50 under the view's edge, the content moves by 50.
          f.scroll_after.y = -std::min(r.max.y - f.screen.max.y, r.min.y - f.screen.min.y);
        }
      }
    }

    const auto [first_row, end_row] = rows_shown(f.viewport.min.y, f.viewport.max.y, cell.y, rows);
    for (std::size_t row = first_row; row < end_row; ++row) {
      const std::size_t begin = row * columns;
      const std::size_t end = std::min(items.cards.size(), begin + columns);
      // A band under each run of one file's page cards in this row.
      for (std::size_t i = begin; i < end;) {
        if (items.cards[i].kind != CardKind::Page) {
          ++i;
          continue;
        }
        // A file that runs over several rows gets a band in each, since a run ends with its row.
        // The bands are painted before the row's cards and so lie under them.
        std::size_t j = i;
        while (j + 1 < end && items.cards[j + 1].kind == CardKind::Page &&
               items.cards[j + 1].file == items.cards[i].file)
          ++j;
        const ui::Rect band{{g.cell_rect(i).min.x + 2, g.cell_rect(i).min.y + 4},
                            {g.cell_rect(j).max.x - 2, g.cell_rect(j).max.y - 4}};
        p.rect_filled(band, ui::CornerRadius::same(10), faded(tokens.accent_tint, 0.45f));
        i = j + 1;
      }
      for (std::size_t i = begin; i < end; ++i) {
        const CardPlace& place = items.cards[i];
        CombineFile& file = tab.files[place.file];
        Card card;
        card.kind = place.kind;
        card.position = place.position;
        card.page = place.page;
        card.count = place.count;
        card.range = place.file < frame.ranges.size() ? frame.ranges[place.file]
                                                      : combine_ui::RangeOutcome{std::pair{file.pages, std::size_t{0}}};
        card.file = place.file;
        card.rect = g.cell_rect(i);
        // Travels through GridDrag into the drop action, which thus carries the value of tab.edits
        // from when the drag began.
        card.stamp = tab.edits;
        card.thumb_box = {132 * z, 172 * z};
        card.pixels_per_point = in.pixels_per_point;
        card.selected = place.kind == CardKind::File
                            ? place.file < frame.selected_flags.size() && frame.selected_flags[place.file]
                            : picked.contains({file.id, place.position});
        card.duplicate = duplicates[place.file];
        placed.emplace_back(i, card.rect);
        if (auto a = show_card(card, body, tokens, file, thumbs)) frame.action = std::move(a);
        const ui::Id id = card_id(place.kind, file.id, place.position);
        if (focused && *focused == id) {
          current = {file.id, place.kind == CardKind::Page ? place.position : 0};
          current_id = id;
        }
      }
    }

    // Leaves just the scroll view's body; the focus and zoom steps after it still run.
    if (!drag || !pointer) return;
    const std::optional<std::pair<std::size_t, bool>> near = nearest(placed, *pointer);
    // The right half of card 5 means the gap before card 6.
    const std::optional<std::size_t> gap =
        near ? std::optional{near->second ? near->first : near->first + 1} : std::nullopt;
    std::string label;
    if (drag->kind == CardKind::Page) {
      if (near) {
        const ui::Rect r = g.cell_rect(near->first);
        insertion_line(p, r, near->second ? r.min.x + 2 : r.max.x - 2, tokens);
      }
      // Dragging a page outside the picked ones moves that page alone, so the label says 1.
      label = drag_label(CardKind::Page,
                         picked.contains({drag->page_id, drag->page_position}) ? picked.size() : std::size_t{1});
      if (released && inside && gap) {
        frame.action = act::DropPages{drag->stamp, page_target(items, *gap), drag->page_id, drag->page_position};
      }
    } else {
      const std::size_t target = gap ? file_target(items, *gap, tab.files.size()) : 0;
      if (gap) {
        if (const auto line = file_line(items, g, target, *pointer)) {
          insertion_line(p, g.cell_rect(line->first), line->second, tokens);
        }
      }
      label = drag_label(CardKind::File, tab.selected.contains(drag->file) ? frame.selected_count : std::size_t{1});
      if (released && inside && gap) frame.action = act::DropFiles{drag->file, drag->stamp, target};
    }
    const ui::FontId font{"medium", 12};
    p.text({pointer->x + 14, pointer->y + 14}, font, label, tokens.accent_strong);
    ui::AccessNode& node = ctx.access_node(ui::Id::from("combine-grid-drag"), ui::Role::Label);
    node.label = label;
    node.bounds = ui::Rect::from_min_size({pointer->x + 14, pointer->y + 14}, ctx.text_size(font, label));
  });
  // Becomes empty when the focused card isn't among those drawn, for example after scrolling away.
  tab.current_card = current;
  tab.current_card_id = current_id;

  // The zoom: a pinch or Ctrl with the wheel over the grid, else a request
  // of the keys or the toolbar; none while cards are dragged.
  const ui::Rect clipped{{std::max(area.min.x, ui.clip_rect().min.x), std::max(area.min.y, ui.clip_rect().min.y)},
                         {std::min(area.max.x, ui.clip_rect().max.x), std::min(area.max.y, ui.clip_rect().max.y)}};
  const float factor = in.zoom_delta();
  std::optional<float> target;
  if (pointer && clipped.contains(*pointer) && std::abs(factor - 1) > 0.001f) {
    target = z * factor;
    tab.zoom_request.reset();
  } else {
    // Taken even when a drag or an unusable value turns it down below, so it doesn't come back
    // later.
    target = std::exchange(tab.zoom_request, std::nullopt);
  }
  if (!target || drag || !std::isfinite(*target)) return;
  const float before = look.zoom;
  look.zoom = std::clamp(*target, kZoomMin, kZoomMax);
  if (look.zoom == before) return;

  // The card kept in place: the last anchor within half a second, else the
  // card under the pointer, else the first one showing.
  std::optional<std::pair<std::size_t, float>> anchor;
  // Each step of a zoom renews the time, so a long pinch holds on to its first card instead of
  // choosing anew and drifting. The offset is cut to the last card in case the list has become
  // shorter.
  if (tab.zoom_anchor && in.time - tab.zoom_anchor->time < 0.5) {
    const auto it = std::ranges::find(tab.files, tab.zoom_anchor->file, &CombineFile::id);
    if (it != tab.files.end() && !items.cards.empty()) {
      const std::size_t card =
          std::min(items.first[static_cast<std::size_t>(it - tab.files.begin())] + tab.zoom_anchor->offset,
                   items.cards.size() - 1);
      anchor = {card, tab.zoom_anchor->y};
    }
  }
  if (!anchor) {
    auto at = placed.end();
    if (inside) at = std::ranges::find_if(placed, [&](const auto& c) { return c.second.contains(*pointer); });
    // placed also holds the row above the view, which this test passes over.
    if (at == placed.end())
      at = std::ranges::find_if(placed, [&](const auto& c) { return c.second.max.y > area.min.y; });
    if (at != placed.end()) anchor = {at->first, at->second.min.y - area.min.y};
  }
  ctx.request_repaint();
  if (!anchor) {
    tab.zoom_anchor.reset();
    return;
  }
  const CardPlace& card = items.cards[anchor->first];
  // Stored as file id and offset, not as a card index, so it still finds its card after files are
  // added or moved.
  tab.zoom_anchor = combine_ui::ZoomAnchor{tab.files[card.file].id, card.kind == CardKind::Page ? card.position : 0,
                                           anchor->second, in.time};
  // Worked out with the new zoom and used up by the scroll view in the next frame.
  tab.grid_offset = anchored_offset(anchor->first, anchor->second, area.size(), look.zoom, items.cards.size());
}

}  // namespace tavrel::desktop::combine_grid
