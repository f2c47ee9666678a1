// The table widget: first and least widths, resizing by a heading's edge and
// the widths kept under the table's identifier, rows that sense clicks and
// show stripes and selection, cells clipped to their columns.
#include <gtest/gtest.h>

#include <algorithm>

#include "ui/harness.h"
#include "ui/table.h"

namespace tavrel::ui {
namespace {

constexpr Color32 kStripe = Color32::rgb(1, 2, 3);
constexpr Color32 kSelected = Color32::rgb(4, 5, 6);
constexpr Color32 kHeader = Color32::rgb(7, 8, 9);

table::Spec spec(std::size_t rows) {
  table::Spec s;
  // The second column's first width is below its least.
  s.columns = {{"Name", 150, 60, true}, {"Size", 40, 90, true}, {"Fixed", 70, 70, false}};
  s.rows = rows;
  s.row_height = 30;
  s.header_height = 26;
  s.look = {kHeader, kStripe, Color32::rgb(10, 11, 12), kSelected, Color32::rgb(13, 14, 15)};
  return s;
}

struct Table {
  Harness h{{700, 500}};
  Id id = Id::from("files");
  table::Spec s = spec(4);
  std::vector<float> widths;
  std::vector<Rect> headings;
  std::vector<std::size_t> clicked;
  std::size_t rows_built = 0;
  std::vector<Rect> cell_clips;
  FrameOutput frame() {
    headings.assign(s.columns.size(), {});
    rows_built = 0;
    cell_clips.clear();
    return h.frame([&](Ui& ui) {
      widths = table::show(
          ui, id, s, [&](Ui&, std::size_t column, Rect cell) { headings[column] = cell; },
          [&](Ui&, table::Row& row) {
            ++rows_built;
            if (row.response.clicked) clicked.push_back(row.index);
            row.cell(0, [&](Ui& c) {
              c.label(row.index == 0 ? "a name far too long for its narrow column" : "short");
              cell_clips.push_back(c.clip_rect());
            });
          });
    });
  }
  void drag(Vec2 from, float by) {
    h.move_pointer(from);
    frame();
    h.press();
    frame();
    for (const float step : {0.5f, 1.0f}) {
      h.move_pointer({from.x + by * step, from.y});
      frame();
    }
    h.release();
    frame();
  }
  Vec2 edge_of(std::size_t column) const { return {headings[column].max.x + 2, headings[column].center().y}; }
};

TEST(Table, WidthsStartAtTheFirstAndStayAsTheEdgeLeavesThemUnderTheTableId) {
  Table t;
  t.frame();
  EXPECT_EQ(t.widths, (std::vector<float>{150, 90, 70}));
  EXPECT_EQ(t.headings[1].width(), 90);

  // Over an edge the pointer shows the resize arrows.
  t.h.move_pointer(t.edge_of(0));
  EXPECT_EQ(t.frame().cursor, CursorIcon::ResizeHorizontal);

  t.drag(t.edge_of(0), 40);
  EXPECT_EQ(t.widths[0], 190);
  EXPECT_EQ(t.headings[1].min.x - t.headings[0].min.x, 190 + t.h.ctx().style().spacing.item_spacing.x);
  // Never below the least width.
  t.drag(t.edge_of(1), -200);
  EXPECT_EQ(t.widths[1], 90);
  // A column that is not resizable has no edge to drag.
  t.drag(t.edge_of(2), 50);
  EXPECT_EQ(t.widths[2], 70);

  // The same identifier keeps the widths whatever the first ones now say; a
  // new one takes the first widths.
  t.s.columns[0].initial_width = 100;
  t.frame();
  EXPECT_EQ(t.widths[0], 190);
  EXPECT_EQ(table::remembered_widths(t.h.ctx(), t.id), t.widths);
  t.id = Id::from("files").with(2);
  EXPECT_FALSE(table::remembered_widths(t.h.ctx(), t.id));
  t.frame();
  EXPECT_EQ(t.widths[0], 100);
}

TEST(Table, AnEdgeIsASplitterForAssistiveTechnology) {
  Table t;
  t.frame();
  const AccessNode* edge = t.h.node("Width of Name");
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(edge->role, Role::Splitter);
  EXPECT_EQ(edge->numeric_value, 150);
  EXPECT_EQ(edge->min_value, 60);
  t.h.access_request(Id{edge->id}, AccessAction::SetValue, 20);
  t.frame();
  EXPECT_EQ(t.widths[0], 60);
  EXPECT_EQ(t.h.node("Width of Fixed"), nullptr);
}

TEST(Table, RowsAreStripedSelectedSensedAndClippedToTheirCells) {
  struct Case {
    std::size_t rows;
    std::size_t click;
  };
  // Few rows: the table is only as high as they are; many: those in view
  // are built, and the header covers those scrolled under it.
  for (const Case c : {Case{3, 1}, Case{40, 2}}) {
    Table t;
    t.s = spec(c.rows);
    t.s.selected = [](std::size_t i) { return i == 2; };
    t.frame();
    // The harness's 500 points hold about 15 rows of 30 under the header.
    if (c.rows == 3) {
      EXPECT_EQ(t.rows_built, 3u);
    } else {
      EXPECT_GE(t.rows_built, 14u);
      EXPECT_LE(t.rows_built, 17u);
    }
    const Rect head = t.headings[0];
    const float row_y = head.max.y + 30 * static_cast<float>(c.click) + 15;
    t.h.move_pointer({head.min.x + 20, row_y});
    t.frame();
    t.h.press();
    t.frame();
    t.h.release();
    t.frame();
    EXPECT_EQ(t.clicked, std::vector<std::size_t>{c.click}) << c.rows;

    std::size_t stripes = 0;
    std::size_t selected = 0;
    for (const PaintedShape& s : t.h.shapes()) {
      stripes += s.kind == PaintedShape::Kind::FilledRect && s.color == kStripe ? 1 : 0;
      selected += s.kind == PaintedShape::Kind::FilledRect && s.color == kSelected ? 1 : 0;
    }
    // Odd rows striped, but the selected one and the hovered one not.
    EXPECT_EQ(selected, 1u);
    EXPECT_EQ(stripes, t.rows_built / 2 - (c.click % 2 == 1 ? 1 : 0)) << c.rows;
    for (const Rect& clip : t.cell_clips) {
      EXPECT_LE(clip.max.x, head.max.x + 0.01f);
      EXPECT_GE(clip.min.y, head.max.y - 0.01f);
    }
  }
}

}  // namespace
}  // namespace tavrel::ui
