/*
 * Draws a scrolling table whose column widths outlast the frame. show() takes the widths kept
 * under the table's id, bounds them, allocates the area, builds the rows in view through the row
 * callback, then draws the header with its resize edges and headings, and stores the widths again
 * at its end. Rows are laid out before the edges are read, so a drag changes the rows one frame
 * later. A Row only points at show()'s working data and is of use only inside the callback that
 * receives it.
 */
#include "ui/table.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "ui/i18n.h"
#include "ui/resize.h"

namespace tavrel::ui::table {

namespace {

// The widths a table remembers, by column.
struct Kept {
  // One entry per column in the order of the spec. A count that differs from the spec's makes
  // show() ignore them all.
  std::vector<float> widths;
};

// Reading and storing must go through the same key, or show() would start from the initial widths
// in every frame.
Id kept_key(Id id) { return id.with("##table-widths"); }

// No maximum width, but a bound that keeps the sums finite.
constexpr float kWidest = 100000;

// The minimum is itself bounded to 0..kWidest first, because std::clamp needs its low bound not
// above its high one. With a min_width of 40, a width of 10 gives 40, a NaN or infinite one gives
// 40, and 200000 gives 100000.
float sound_width(float w, const Column& c) {
  const float least = std::isfinite(c.min_width) ? std::clamp(c.min_width, 0.0f, kWidest) : 0.0f;
  return std::isfinite(w) ? std::clamp(w, least, kWidest) : least;
}

}  // namespace

// Lets show() fill a row's private parts.
struct Access {
  static void bind(Row& r, Ui& ui, const std::vector<float>& lefts, const std::vector<float>& widths, float inset) {
    // Pointers, not copies: lefts and widths must live as long as the row is used.
    r.ui_ = &ui;
    r.lefts_ = &lefts;
    r.widths_ = &widths;
    r.inset_ = inset;
  }
};

Rect Row::cell_rect(std::size_t column) const {
  // An unbound row or a column past the end gives a rectangle of no width at the row's left edge.
  if (lefts_ == nullptr || column >= lefts_->size()) return {rect.min, {rect.min.x, rect.max.y}};
  const float left = (*lefts_)[column];
  return {{left, rect.min.y}, {left + (*widths_)[column], rect.max.y}};
}

void Row::cell(std::size_t column, const std::function<void(Ui&)>& add) {
  if (ui_ == nullptr || column >= lefts_->size()) return;
  const Rect r = cell_rect(column);
  // The column added to the row's id keeps the cells' ids apart. Only the top moves down by the
  // inset; the bottom stays at the row's edge.
  ui_->child(response.id.with(static_cast<std::uint64_t>(column)), {{r.min.x, r.min.y + inset_}, r.max},
             [&](Ui& c) { c.horizontal(add); });
}

// Gives the widths as last stored, without checking them against the present columns; none when
// nothing is stored under the id.
std::optional<std::vector<float>> remembered_widths(const Context& ctx, Id id) {
  const std::optional<Kept> kept = ctx.data_get<Kept>(kept_key(id));
  if (!kept) return std::nullopt;
  return kept->widths;
}

std::vector<float> show(Ui& ui, Id id, const Spec& spec,
                        const std::function<void(Ui&, std::size_t column, Rect cell)>& heading,
                        const std::function<void(Ui&, Row&)>& row) {
  Context& ctx = ui.ctx();
  const std::size_t n = spec.columns.size();
  std::vector<float> widths;
  // After a column is added or removed the counts differ, and the table starts again from the
  // initial widths.
  if (std::optional<Kept> kept = ctx.data_get<Kept>(kept_key(id)); kept && kept->widths.size() == n) {
    widths = std::move(kept->widths);
  } else {
    for (const Column& c : spec.columns) widths.push_back(c.initial_width);
  }
  for (std::size_t j = 0; j < n; ++j) widths[j] = sound_width(widths[j], spec.columns[j]);

  const float gap = ctx.style().spacing.item_spacing.x;
  // The scroll position is divided by row_h below, so it must stay well above zero.
  const float row_h = std::isfinite(spec.row_height) ? std::max(spec.row_height, 1.0f) : 24.0f;
  const float head_h = std::isfinite(spec.header_height) ? std::max(spec.header_height, 0.0f) : 0.0f;
  float content_w = 0;
  for (const float w : widths) content_w += w + gap;
  const float rows_h = static_cast<float>(spec.rows) * row_h;
  const Rect avail = ui.available_rect();
  // The table asks for no more than its content needs: a header of 30 and 3 rows of 24 take 102
  // even where 500 are free.
  const float height = std::min(std::max(avail.height(), 0.0f), head_h + rows_h);
  const Rect area = ui.allocate_exact_size({std::max(avail.width(), 0.0f), height});
  // Widgets inside a row line up on its middle.
  const float inset = std::max(0.0f, (row_h - ImGui::GetFrameHeight()) / 2);

  ScrollViewOptions options;
  options.content_size = {std::max(content_w, area.width()), head_h + rows_h};
  ui.child(id, area, [&](Ui& box) {
    box.scroll_view(id.with("##scroll"), options, [&](Ui& body, ScrollViewFrame& f) {
      // Where the content's own zero point lies on the screen. With viewport.min.y at 50 it is 50
      // above the top of the view.
      const Vec2 origin{f.screen.min.x - f.viewport.min.x, f.screen.min.y - f.viewport.min.y};
      std::vector<float> lefts(n);
      float at = origin.x;
      for (std::size_t j = 0; j < n; ++j) {
        lefts[j] = at;
        at += widths[j] + gap;
      }
      // Row backgrounds reach the view's right edge even when the columns end before it.
      const float right = std::max(at, f.screen.max.x);
      Painter p = body.painter();

      // The rows, clipped below the header so that none shows or senses
      // under it.
      const Rect rows_clip{{f.screen.min.x, f.screen.min.y + head_h}, f.screen.max};
      body.child(id.with("##rows"), rows_clip, [&](Ui& rows) {
        Painter rp = rows.painter();
        // Only the rows in view are built: a row is a dozen widgets, and a
        // list of a thousand would cost several frames' time.
        const float first_y = f.viewport.min.y / row_h;
        // The header hides head_h of the view, so the rows end that much earlier. With row_h 24,
        // head_h 30 and a viewport from 50 to 350, first is floor(2.08) = 2 and last is
        // ceil(13.33) = 14, which builds rows 2 to 13.
        const float last_y = (f.viewport.max.y - head_h) / row_h;
        // Clamped while still a float, since casting a negative or too large float to an integer
        // is undefined.
        const auto first =
            static_cast<std::size_t>(std::clamp(std::floor(first_y), 0.0f, static_cast<float>(spec.rows)));
        const auto last = static_cast<std::size_t>(std::clamp(std::ceil(last_y), 0.0f, static_cast<float>(spec.rows)));
        for (std::size_t i = first; i < last; ++i) {
          const float y = origin.y + head_h + static_cast<float>(i) * row_h;
          Row r;
          r.index = i;
          r.rect = {{origin.x, y}, {right, y + row_h}};
          // Columns before row_sense_from do not sense for the row; an index past the last column
          // makes the whole row sense.
          const float sense_left = spec.row_sense_from < n ? lefts[spec.row_sense_from] : r.rect.min.x;
          r.response =
              rows.interact({{sense_left, y}, r.rect.max}, id.with("##row").with(static_cast<std::uint64_t>(i)),
                            Sense{.click = true, .focusable = true, .under_others = true});
          const bool selected = spec.selected && spec.selected(i);
          if (selected) {
            rp.rect_filled(r.rect, {}, spec.look.selected);
          } else if (r.response.hovered) {
            rp.rect_filled(r.rect, {}, spec.look.hover);
          } else if (spec.striped && i % 2 == 1) {
            // Stripes go by the row's index, not its place in the view, so they travel with the
            // rows when scrolling.
            rp.rect_filled(r.rect, {}, spec.look.stripe);
          }
          if (ctx.accessibility_active()) {
            AccessNode& node = ctx.access_node(r.response.id, Role::ListItem);
            node.selected = selected;
            node.bounds = r.rect;
            node.actions = {AccessAction::Click, AccessAction::Focus};
          }
          // The response must be set by now, because cell() derives its ids from it.
          Access::bind(r, rows, lefts, widths, inset);
          row(rows, r);
        }
      });

      // The header, kept at the top of the view.
      const float top = f.screen.min.y;
      if (head_h > 0) {
        p.rect_filled({{f.screen.min.x, top}, {f.screen.max.x, top + head_h}}, {}, spec.look.header_fill);
        // The edges sense before the headings, so that a press on an edge
        // resizes rather than drags its heading.
        for (std::size_t j = 0; j < n; ++j) {
          const Column& c = spec.columns[j];
          if (!c.resizable) continue;
          // The middle of the gap after the column: left 100, width 80 and gap 8 give 184.
          const float x = lefts[j] + widths[j] + gap / 2;
          resize::ResizeHandle edge;
          edge.value = widths[j];
          edge.range = {sound_width(0, c), kWidest};
          edge.id = id.with("##edge").with(static_cast<std::uint64_t>(j));
          edge.label = i18n::fmt(i18n::t("Width of {name}"), {{"name", c.name}});
          edge.rect = {{x - 1, top}, {x + 1, top + head_h}};
          edge.hover_color = spec.look.edge;
          edge.drag_color = spec.look.edge;
          edge.focus_color = spec.look.edge;
          edge.grab_margin = kEdgeGrab / 2 - 1;
          const resize::ResizeHandle::Result moved = edge.show(body);
          // The headings below already get the new width, but lefts stays as it was, so the
          // columns to the right move in the next frame.
          if (moved.delta != 0) widths[j] = sound_width(widths[j] + moved.delta, c);
        }
        for (std::size_t j = 0; j < n; ++j) {
          heading(body, j, {{lefts[j], top}, {lefts[j] + widths[j], top + head_h}});
        }
      }
    });
  });
  ctx.data_insert(kept_key(id), Kept{widths});
  return widths;
}

}  // namespace tavrel::ui::table
