/*
 * Turns the positioned paragraphs and pictures of pages into one list in reading order, finding
 * tables by alignment on the way. items() takes the body size over the whole document, then
 * handles page by page: tables() clusters left edges into columns, groups paragraphs into rows and
 * makes tables of runs of rows that fill several columns. The consumed flags it returns tell
 * items() which paragraphs are already in a table; the others become text with a heading level.
 * Text and image items point into the given pages, so the pages must outlive the list.
 */
#include "office/items.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <optional>
#include <utility>

#include "numbers.h"
#include "platform/text.h"

namespace tavrel::office {
namespace {

using detail::total_less;

// Positions closer than this are one column.
constexpr double kNear = 4;

// The bound is inclusive: 100 and 104 are near, 100 and 104.5 are not. NaN is near nothing.
bool near(double a, double b) { return std::abs(a - b) <= kNear; }

// The size of most of the document's text, grouped by half points; 11 for a
// document without paragraphs.
double body_size(std::span<const Page> pages) {
  std::vector<std::pair<std::int64_t, std::uint64_t>> weights;  // first seen first
  for (const Page& page : pages) {
    for (const Block& b : page.blocks) {
      // Sizes that differ by a fraction share a key: 10.2 doubles to 20.4 and rounds to 20, the
      // key of an exact 10.
      const std::int64_t key = detail::half_points(b.size);
      auto it = std::find_if(weights.begin(), weights.end(), [&](const auto& w) { return w.first == key; });
      if (it == weights.end()) {
        weights.emplace_back(key, b.text.size());
      } else {
        it->second += b.text.size();
      }
    }
  }
  if (weights.empty()) return 11;
  const auto* best = &weights.front();
  for (const auto& w : weights) {
    // With >= a tie goes to the size seen last: 300 bytes at 10 points, then 300 at 12, give 12.
    if (w.second >= best->second) best = &w;
  }
  return static_cast<double>(best->first) / 2.0;
}

std::uint8_t level_of(const Block& b, double body) {
  if (b.text.size() >= 200) return 0;
  if (b.size >= 1.6 * body) return 1;
  if (b.size >= 1.25 * body) return 2;
  if (b.text.size() < 80 && b.size >= body && b.bold && !b.text.ends_with('.')) return 2;
  return 0;
}

// Top edges descending, then left edges ascending, in total order.
bool reads_before(double y1a, double x0a, double y1b, double x0b) {
  // Comparing keys instead of doubles keeps this a strict weak ordering even with NaN, as
  // std::stable_sort requires.
  if (detail::total_key(y1a) != detail::total_key(y1b)) return total_less(y1b, y1a);
  return total_less(x0a, x0b);
}

// Sorted ascending, each value dropped when within 4 of the last one kept.
std::vector<double> distinct_positions(std::vector<double> values) {
  std::stable_sort(values.begin(), values.end(), total_less);
  std::vector<double> kept;
  for (double v : values) {
    // The distance is to the last value kept, not to the neighbour: 100, 103, 106 keeps 100 and
    // 106.
    if (kept.empty() || !near(v, kept.back())) kept.push_back(v);
  }
  return kept;
}

// Whether a lone paragraph starts at some position and reaches over another.
bool spans_positions(const Block& p, const std::vector<double>& positions) {
  const bool starts = std::any_of(positions.begin(), positions.end(), [&](double v) { return near(v, p.x0); });
  // Both margins are strict: with positions 100, 200 and 300, a paragraph from 100 to 250 reaches
  // over 200, but one ending at 204 does not.
  const bool reaches =
      std::any_of(positions.begin(), positions.end(), [&](double v) { return v > p.x0 + kNear && v < p.x1 - kNear; });
  return starts && reaches;
}

// One paragraph in a row, as indices into the column means and into the page's blocks.
struct Pair {
  std::size_t column;
  std::size_t block;
};
using Row = std::vector<Pair>;

// Needs a row with at least one entry. Two paragraphs in the same column do not make it
// multi-column.
bool multi_column(const Row& row) {
  return std::any_of(row.begin(), row.end(), [&](const Pair& p) { return p.column != row.front().column; });
}

}  // namespace

PageTables tables(const Page& page) {
  const std::vector<Block>& blocks = page.blocks;
  PageTables out;
  out.consumed.assign(blocks.size(), false);

  std::vector<bool> candidate(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Block& b = blocks[i];
    // A paragraph higher than five times its font size cannot be a cell: at 10 points the limit is
    // 50.
    candidate[i] = b.size * 5 >= b.y1 - b.y0 && !platform::trim_white_space(b.text).empty();
  }

  // Columns: left edges clustered in ascending order against the running
  // mean of the cluster last started.
  std::vector<std::size_t> by_x;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (candidate[i]) by_x.push_back(i);
  }
  std::stable_sort(by_x.begin(), by_x.end(),
                   [&](std::size_t a, std::size_t b) { return total_less(blocks[a].x0, blocks[b].x0); });
  struct Cluster {
    double mean;
    std::vector<std::size_t> members;
  };
  std::vector<Cluster> clusters;
  for (std::size_t i : by_x) {
    const double x0 = blocks[i].x0;
    // Left edges 100 and 104 give the mean 102, so 107 is 5 away and starts a new cluster, though
    // it is 3 from its neighbour.
    if (!clusters.empty() && near(x0, clusters.back().mean)) {
      Cluster& c = clusters.back();
      const auto n = static_cast<double>(c.members.size());
      c.mean = (x0 + c.mean * n) / (n + 1);
      c.members.push_back(i);
    } else {
      clusters.push_back({x0, {i}});
    }
  }
  std::vector<double> means;
  std::vector<std::optional<std::size_t>> cluster_of(blocks.size());
  for (const Cluster& c : clusters) {
    // A left edge met once makes no column, and its paragraph keeps an empty cluster_of.
    if (c.members.size() < 2) continue;
    for (std::size_t i : c.members) cluster_of[i] = means.size();
    means.push_back(c.mean);
  }
  if (means.size() < 2) return out;

  // Rows: candidates top to bottom, each joining the last row while it
  // overlaps that row's first paragraph by more than half the smaller height.
  std::vector<std::size_t> by_y(blocks.size());
  std::iota(by_y.begin(), by_y.end(), std::size_t{0});
  std::stable_sort(by_y.begin(), by_y.end(), [&](std::size_t a, std::size_t b) {
    return reads_before(blocks[a].y1, blocks[a].x0, blocks[b].y1, blocks[b].x0);
  });
  std::vector<Row> rows;
  for (std::size_t i : by_y) {
    if (!candidate[i]) continue;
    const Block& b = blocks[i];
    // The means ascend because the clusters were started in order of x0, and the binary search
    // relies on that. It finds the first mean not below x0 - 4; near() then checks the other side.
    const auto at = std::lower_bound(means.begin(), means.end(), b.x0 - kNear,
                                     [](double mean, double x) { return total_less(mean, x); });
    if (at == means.end() || !near(*at, b.x0)) continue;
    const Pair pair{static_cast<std::size_t>(at - means.begin()), i};
    if (!rows.empty()) {
      const Block& first = blocks[rows.back().front().block];
      // Negative when the two do not meet. Heights of 12 and 10 need an overlap above 5.
      const double overlap = std::min(b.y1, first.y1) - std::max(b.y0, first.y0);
      if (overlap > std::min(b.y1 - b.y0, first.y1 - first.y0) / 2) {
        rows.back().push_back(pair);
        continue;
      }
    }
    rows.push_back({pair});
  }

  std::size_t v = 0;
  while (v < rows.size()) {
    if (!multi_column(rows[v])) {
      ++v;
      continue;
    }
    std::size_t w = v;
    while (w < rows.size() && multi_column(rows[w])) ++w;

    std::vector<double> run_values;
    for (std::size_t r = v; r < w; ++r) {
      for (const Pair& p : rows[r]) {
        if (cluster_of[p.block]) run_values.push_back(means[*cluster_of[p.block]]);
      }
    }
    const std::vector<double> run_positions = distinct_positions(std::move(run_values));
    // A lone paragraph that an earlier table already took stays there.
    auto spanning = [&](std::size_t r) {
      return rows[r].size() == 1 && !out.consumed[rows[r].front().block] &&
             spans_positions(blocks[rows[r].front().block], run_positions);
    };
    std::vector<const Row*> table_rows;
    // One single row directly above the run and one directly below may join it, such as a title or
    // a total.
    if (v > 0 && spanning(v - 1)) table_rows.push_back(&rows[v - 1]);
    for (std::size_t r = v; r < w; ++r) table_rows.push_back(&rows[r]);
    if (w < rows.size() && spanning(w)) table_rows.push_back(&rows[w]);
    // Advancing before the checks below lets the loop end even when a run is refused. A refused
    // run consumes nothing, so the row at w can still head the next table.
    v = w;
    if (table_rows.size() < 2) continue;

    std::vector<std::size_t> members;
    for (const Row* row : table_rows) {
      for (const Pair& p : *row) members.push_back(p.block);
    }
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    std::vector<double> values;
    for (std::size_t i : members) {
      if (cluster_of[i]) values.push_back(means[*cluster_of[i]]);
    }
    std::vector<double> positions = distinct_positions(std::move(values));
    const std::size_t columns = positions.size();
    // Two columns need three rows, since two aligned pairs are weak evidence of a table; from
    // three columns on, two rows are enough.
    if (!((columns == 2 && table_rows.size() >= 3) || (columns >= 3 && columns <= 63))) continue;

    Table table;
    for (const Row* row : table_rows) {
      std::vector<std::optional<Cell>> slots(columns);
      for (const Pair& p : *row) {
        const Block& b = blocks[p.block];
        const auto slot = std::find_if(positions.begin(), positions.end(), [&](double x) { return near(x, b.x0); });
        // A paragraph skipped here stays unconsumed, so items() still emits it as text.
        if (slot == positions.end()) continue;
        const auto s = static_cast<std::size_t>(slot - positions.begin());
        // Columns to the right that the paragraph reaches over: from 100 to 250 across 100, 200,
        // 300 this is 1, a span of 2.
        const auto covered =
            std::count_if(slot + 1, positions.end(), [&](double x) { return x > b.x0 + kNear && x < b.x1 - kNear; });
        const std::string_view text = platform::trim_white_space(b.text);
        // A second paragraph in the same slot adds its text; the style and span stay those of the
        // first.
        if (!slots[s]) {
          slots[s] =
              Cell{std::string(text), b.size, b.color, b.bold, b.italic, static_cast<std::uint32_t>(1 + covered)};
        } else {
          slots[s]->text += ' ';
          slots[s]->text += text;
        }
        out.consumed[p.block] = true;
      }
      std::vector<Cell> cells;
      std::size_t s = 0;
      while (s < columns) {
        if (!slots[s]) {
          cells.emplace_back();
          ++s;
          continue;
        }
        Cell cell = std::move(*slots[s]);
        // The span must end inside the row, or the loop below would read past the slots.
        cell.span = static_cast<std::uint32_t>(std::clamp<std::size_t>(cell.span, 1, columns - s));
        // Text of a slot under the span belongs to the cell that covers it,
        // so that no paragraph of the table is lost.
        for (std::size_t t = s + 1; t < s + cell.span; ++t) {
          if (slots[t] && !slots[t]->text.empty()) {
            cell.text += ' ';
            cell.text += slots[t]->text;
          }
        }
        s += cell.span;
        cells.push_back(std::move(cell));
      }
      // A row with a span loses its empty cells at the end, so it may cover fewer columns than the
      // table has.
      const bool has_span = std::any_of(cells.begin(), cells.end(), [](const Cell& c) { return c.span >= 2; });
      while (has_span && !cells.empty() && cells.back().text.empty()) cells.pop_back();
      table.rows.push_back(std::move(cells));
    }
    table.columns = std::move(positions);
    table.x0 = table.columns.front();
    const Block& first = blocks[members.front()];
    double x1 = first.x1, y0 = first.y0, y1 = first.y1;
    for (std::size_t i : members) {
      x1 = std::max(x1, blocks[i].x1);
      y0 = std::min(y0, blocks[i].y0);
      y1 = std::max(y1, blocks[i].y1);
    }
    // This is the right edge of the last column, which has no following position to end it.
    table.x1 = x1 + kNear;
    table.y0 = y0;
    table.y1 = y1;
    out.tables.push_back(std::move(table));
  }
  return out;
}

std::vector<Item> items(std::span<const Page> pages) {
  const double body = body_size(pages);
  std::vector<Item> out;
  for (std::size_t n = 0; n < pages.size(); ++n) {
    const Page& page = pages[n];
    // Breaks stand between pages, also around an empty one, and not before the first.
    if (n > 0) out.push_back({Item::PageBreak{}});
    PageTables found = tables(page);
    struct Placed {
      double y1, x0;
      Item item;
    };
    std::vector<Placed> placed;
    for (std::size_t i = 0; i < page.blocks.size(); ++i) {
      if (found.consumed[i]) continue;
      const Block& b = page.blocks[i];
      placed.push_back({b.y1, b.x0, {Item::Text{&b, level_of(b, body)}}});
    }
    for (Table& t : found.tables) {
      // Read before the move below, which hands the table over.
      const double y1 = t.y1, x0 = t.x0;
      placed.push_back({y1, x0, {Item::Table{std::move(t)}}});
    }
    for (const Image& image : page.images) placed.push_back({image.y1, image.x0, {Item::Image{&image}}});
    // Being stable, the sort keeps paragraphs before tables before pictures where both edges are
    // equal.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return reads_before(a.y1, a.x0, b.y1, b.x0); });
    for (Placed& p : placed) out.push_back(std::move(p.item));
  }
  return out;
}

}  // namespace tavrel::office
