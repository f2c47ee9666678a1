// A table of rows under a header row: columns with a first and a least
// width, resized by dragging the right edge of their heading (or from the
// keyboard and assistive technology), their widths remembered under the
// table's identifier; cells clipped to their column; striped rows that sense
// clicks; the laid-out widths handed back. It fills the available width,
// shrinks in height to its rows, scrolls sideways when the columns are wider
// and downwards under a header that stays in view.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ui/context.h"
#include "ui/types.h"

namespace tavrel::ui::table {

struct Column {
  // The column's heading text, naming its resize edge for accessibility.
  std::string name;
  // Its width the first time the table is shown under its identifier.
  float initial_width = 100;
  float min_width = 0;
  bool resizable = true;
};

struct Look {
  Color32 header_fill;
  Color32 stripe;
  Color32 hover;
  Color32 selected;
  // A resize edge while hovered, dragged or focused.
  Color32 edge;
};

struct Spec {
  std::vector<Column> columns;
  std::size_t rows = 0;
  float row_height = 24;
  float header_height = 24;
  bool striped = true;
  // The rows sense clicks from this column on; the cells before it (a drag
  // grip) sense for themselves.
  std::size_t row_sense_from = 0;
  // Whether a row is drawn selected (none: no row is).
  std::function<bool(std::size_t)> selected;
  Look look;
};

// One row while its cells are drawn.
class Row {
 public:
  std::size_t index = 0;
  Rect rect;
  // The row's own use: hovered, clicked (by the pointer, by Enter or Space
  // when focused, or by assistive technology), its context menu's owner.
  Response response;

  // The rectangle of the cell of `column` (table order).
  Rect cell_rect(std::size_t column) const;
  // Draws `add` in that cell, clipped to it, its widgets side by side and
  // centred on the row's middle.
  void cell(std::size_t column, const std::function<void(Ui&)>& add);

 private:
  friend struct Access;
  Ui* ui_ = nullptr;
  const std::vector<float>* lefts_ = nullptr;
  const std::vector<float>* widths_ = nullptr;
  float inset_ = 0;
};

// Draws the table `id` in the available rectangle: `heading` draws each
// header cell (in the table's own region, not clipped; the cell's rectangle
// given), then `row` each row in view (those scrolled away are not built).
// Returns the widths laid out in this frame, by column.
std::vector<float> show(Ui& ui, Id id, const Spec& spec,
                        const std::function<void(Ui&, std::size_t column, Rect cell)>& heading,
                        const std::function<void(Ui&, Row&)>& row);

// The widths the table `id` remembers (none before its first frame).
std::optional<std::vector<float>> remembered_widths(const Context& ctx, Id id);

// The width of the resize grab on a heading's right edge.
inline constexpr float kEdgeGrab = 6;

}  // namespace tavrel::ui::table
