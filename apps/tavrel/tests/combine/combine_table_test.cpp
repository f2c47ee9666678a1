// The combine page's file table: widths fitted to the window or kept as the
// user sized them, moving and resetting columns, the cells' texts, and the
// table drawn on the headless harness (rows, sorting by a heading, the
// unlock link and range fields).
#include <gtest/gtest.h>

#include <chrono>

#include "combine/list/list.h"
#include "combine/page/look.h"
#include "combine/page/page.h"
#include "combine/page/table.h"
#include "combine/plug_in.h"
#include "combine_entries.h"
#include "engine_fixture.h"
#include "files/files.h"
#include "recording_app.h"
#include "ui/drag_drop.h"
#include "ui/harness.h"

namespace tavrel::desktop {
namespace {

using namespace combine_ui;
using testing::entry;
using testing::names;
using testing::RecordingApp;

constexpr std::uint8_t k(SortKey key) { return static_cast<std::uint8_t>(key); }

TEST(CombineTable, WidthsFitTheWindowUntilTheUserSizesThem) {
  struct Case {
    float x;
    float name;
    float warnings;
  };
  // Below 624 the columns keep their least widths and the table scrolls.
  for (const Case c : {Case{1000, 349.8f, 286.2f}, Case{624, 143, 120}, Case{300, 143, 120}}) {
    const auto w = fitted_widths(c.x);
    EXPECT_NEAR(w[k(SortKey::Name)], c.name, 0.01) << c.x;
    EXPECT_NEAR(w[k(SortKey::Warnings)], c.warnings, 0.01) << c.x;
    EXPECT_EQ(w[k(SortKey::Pages)], 170);
  }
  EXPECT_GT(fitted_widths(624)[0] + 170 + 84 + 110 + fitted_widths(624)[4], 624);

  CombineColumns columns;
  CombineTab tab;
  (void)frame_widths(columns, tab, 1000);
  EXPECT_EQ(tab.table_generation, 1u);
  // A resize of a point refits nothing; more, and the table starts afresh.
  EXPECT_NEAR(frame_widths(columns, tab, 1001)[0], 349.8f, 0.01);
  EXPECT_EQ(tab.table_generation, 1u);
  EXPECT_NEAR(frame_widths(columns, tab, 1002)[0], 0.55f * 638, 0.01);
  EXPECT_EQ(tab.table_generation, 2u);

  // A laid-out width within half a point is not the user's doing.
  const auto given = frame_widths(columns, tab, 1002);
  auto laid = given;
  laid[2] += 0.4f;
  keep_widths(columns, given, laid);
  EXPECT_FALSE(columns.widths);
  laid[2] += 30;
  keep_widths(columns, given, laid);
  ASSERT_TRUE(columns.widths);
  EXPECT_EQ(frame_widths(columns, tab, 500), laid);
  EXPECT_EQ(tab.table_generation, 2u);

  // Reset brings back fitted widths and the order, and keeps the sort.
  columns.order = {4, 3, 2, 1, 0};
  tab.sort = std::pair{SortKey::Size, false};
  reset_columns(columns, tab);
  EXPECT_EQ(columns, CombineColumns{});
  EXPECT_NEAR(frame_widths(columns, tab, 1000)[4], 286.2f, 0.01);
  EXPECT_EQ(tab.table_generation, 3u);
  EXPECT_EQ(tab.sort, (std::pair{SortKey::Size, false}));
}

TEST(CombineTable, AHeadingDroppedOnAnotherMovesItsColumn) {
  using enum SortKey;
  struct Case {
    SortKey from;
    SortKey to;
    bool after;
    std::array<std::uint8_t, 5> order;
  };
  const Case cases[] = {
      {Size, Name, true, {0, 2, 1, 3, 4}},
      {Size, Pages, false, {0, 2, 1, 3, 4}},
      {Name, Warnings, true, {1, 2, 3, 4, 0}},
      {Warnings, Name, false, {4, 0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    CombineColumns columns;
    columns.widths = std::array<float, 5>{200, 150, 90, 100, 130};
    CombineTab tab;
    EXPECT_TRUE(move_column(columns, tab, c.from, c.to, c.after));
    EXPECT_EQ(columns.order, c.order) << static_cast<int>(c.from);
    EXPECT_EQ(tab.table_generation, 1u);
    // Widths are kept by column, not by place.
    EXPECT_EQ(columns.widths, (std::array<float, 5>{200, 150, 90, 100, 130}));
  }
}

TEST(CombineTable, HeadingsNameTheirSortForScreenReaders) {
  EXPECT_EQ(heading_name(SortKey::Name, std::nullopt), "File name");
  EXPECT_EQ(heading_name(SortKey::Name, std::pair{SortKey::Pages, true}), "File name");
  EXPECT_EQ(heading_name(SortKey::Name, std::pair{SortKey::Name, true}), "File name, sorted ascending");
  EXPECT_EQ(heading_name(SortKey::Size, std::pair{SortKey::Size, false}), "Size, sorted descending");
}

TEST(CombineRows, CellTexts) {
  for (const auto& [bytes, text] : std::initializer_list<std::pair<std::uint64_t, std::string>>{
           {1023, "1023 bytes"}, {1024, "1.0 KB"}, {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}}) {
    EXPECT_EQ(files::size_text(bytes), text);
  }

  CombineFile f = entry(0, "a.pdf", 10);
  f.range = "1-3";
  EXPECT_EQ(count_text(f, f.checked_range()), "3 of 10");
  f.range = "12";
  EXPECT_EQ(count_text(f, f.checked_range()), "? of 10");
  f.problem = "Can't be read";
  EXPECT_EQ(count_text(f, f.checked_range()), "\u2014");

  using namespace std::chrono;
  const auto at = [](sys_seconds t) { return file_clock::from_sys(t); };
  EXPECT_EQ(utc_text(at(sys_days{2024y / March / 7} + 9h + 5min + 59s)), "2024-03-07 09:05 UTC");
  EXPECT_EQ(utc_text(at(sys_days{1969y / December / 31} + 23h)), "1970-01-01 00:00 UTC");
}

TEST(CombineRows, WarningsListErrorsFirstAndDuplicatesLast) {
  CombineFile f = entry(0, "a.pdf", 4);
  f.notes = {"Has forms"};
  RowMessages m = row_messages(f, f.checked_range(), true);
  EXPECT_EQ(m.joined(), "Has forms\nAdded more than once");
  EXPECT_EQ(m.icon(), "triangle-alert");
  f.range = "9";
  m = row_messages(f, f.checked_range(), true);
  ASSERT_EQ(m.errors.size(), 1u);
  EXPECT_EQ(m.icon(), "circle-x");
  EXPECT_TRUE(m.joined().starts_with(m.errors[0] + "\nHas forms"));
  EXPECT_TRUE(row_messages(entry(1, "b.pdf"), entry(1, "b.pdf").checked_range(), false).empty());

  // Same name and size from another added file; pieces of one file are not.
  std::vector<CombineFile> files = {entry(0, "a.pdf"), entry(1, "a.pdf"), entry(2, "b.pdf"), entry(3, "b.pdf"),
                                    entry(4, "c.pdf")};
  files[3].origin = 2;
  files[4].bytes = engine::testing::bytes_of(std::string(10, 'x'));
  files[4].name = "a.pdf";
  EXPECT_EQ(duplicate_flags(files), (std::vector<bool>{true, true, false, false, false}));
}

struct TablePage {
  RecordingApp app;
  ui::Harness h{{1100, 800}};
  TablePage() {
    app.room().state<CombineLook>().view = 1;
    combine_ui::show_page(app.room());
  }
  void frame() { (void)frame_out(); }
  ui::FrameOutput frame_out() {
    return h.frame([&](ui::Ui& ui) { page(app.room(), ui); });
  }
  void click_at(ui::Vec2 at) {
    h.move_pointer(at);
    frame();
    h.press();
    frame();
    h.release();
    frame();
  }
};

TEST(CombineTable, AHeadingClickSortsBothWaysAndADragNever) {
  TablePage p;
  p.app.combine->files = {entry(0, "b.pdf", 3), entry(1, "a.pdf", 1), entry(2, "c.pdf", 2)};
  p.app.combine->next_id = 3;
  p.frame();
  p.frame();
  const auto pages = p.h.rect_of("Pages");
  ASSERT_TRUE(pages);
  const ui::Vec2 at = pages->center();
  p.h.move_pointer(at);
  EXPECT_EQ(p.frame_out().cursor, ui::CursorIcon::PointingHand);
  for (const bool ascending : {true, false, true}) {
    p.click_at(at);
    EXPECT_EQ(p.app.combine->sort, (std::pair{SortKey::Pages, ascending}));
  }
  EXPECT_EQ(names(p.app), (std::vector<std::string>{"a.pdf", "c.pdf", "b.pdf"}));
  p.frame();
  EXPECT_NE(p.h.node("Pages, sorted ascending"), nullptr);

  // Dragged onto "File name"'s right half: moved after it, not sorted.
  const auto name = p.h.rect_of("File name");
  const auto size = p.h.rect_of("Size");
  ASSERT_TRUE(name && size);
  const ui::Vec2 target{name->max.x - 4, name->center().y};
  p.h.move_pointer(size->center());
  p.frame();
  p.h.press();
  p.frame();
  for (int i = 0; i < 4; ++i) {
    p.h.move_pointer({target.x + static_cast<float>(40 * (3 - i)), target.y});
    p.frame();
  }
  // The dragged heading's name follows the pointer in a box of its own, and
  // the hand is closed.
  EXPECT_EQ(p.frame_out().cursor, ui::CursorIcon::Grabbing);
  const auto ghost = std::ranges::find_if(p.h.shapes(), [&](const ui::PaintedShape& s) {
    return s.kind == ui::PaintedShape::Kind::Text && s.text == "Size" && s.rect.min.x > target.x;
  });
  ASSERT_NE(ghost, p.h.shapes().end());
  EXPECT_NEAR(ghost->rect.min.x, target.x + 18, 0.5);
  p.h.release();
  p.frame();
  EXPECT_EQ(p.app.combine_columns->order, (std::array<std::uint8_t, 5>{0, 2, 1, 3, 4}));
  EXPECT_EQ(p.app.combine->sort, (std::pair{SortKey::Pages, true}));
}

TEST(CombineTable, AHeadingEdgeDraggedSizesTheColumnsUntilReset) {
  TablePage p;
  p.app.combine->files = {entry(0, "a.pdf", 3), entry(1, "b.pdf", 1)};
  p.app.combine->next_id = 2;
  p.frame();
  p.frame();
  const auto size = p.h.rect_of("Size");
  ASSERT_TRUE(size);
  // The heading's node spans its cell: the edge is just right of it.
  const ui::Vec2 edge{size->max.x + 2, size->center().y};
  p.h.move_pointer(edge);
  EXPECT_EQ(p.frame_out().cursor, ui::CursorIcon::ResizeHorizontal);
  p.h.press();
  p.frame();
  for (const float dx : {20.0f, 40.0f}) {
    p.h.move_pointer({edge.x + dx, edge.y});
    p.frame();
  }
  p.h.release();
  p.frame();
  ASSERT_TRUE(p.app.combine_columns->widths);
  const auto widths = *p.app.combine_columns->widths;
  EXPECT_NEAR(widths[k(SortKey::Size)], 84 + 40, 0.5);
  EXPECT_NEAR(widths[k(SortKey::Pages)], 170, 0.01);
  // Sized now: a new generation of the table takes the user's widths.
  ++p.app.combine->table_generation;
  p.frame();
  p.frame();
  EXPECT_EQ(p.app.combine_columns->widths, widths);
  EXPECT_NEAR(p.h.rect_of("Size")->width(), 124, 0.5);
  EXPECT_FALSE(p.app.combine->sort);
}

TEST(CombineRows, TheTableShowsEachFileWithItsControls) {
  TablePage p;
  p.app.combine->files = {entry(0, "a.pdf", 10), entry(1, "b.pdf", 2)};
  p.app.combine->files[1].lock = LockState::Locked;
  p.app.combine->files[1].problem = "Needs a password";
  p.app.combine->next_id = 2;
  p.frame();
  p.frame();
  // Only the protected file offers "Unlock…".
  const auto unlock = p.h.rect_of("Unlock\u2026");
  const auto first = p.h.rect_of("a.pdf");
  ASSERT_TRUE(unlock && first);
  EXPECT_GT(unlock->min.y, first->max.y);

  // Focusing an unselected row's range field selects that row alone.
  p.app.combine->selected = {1};
  const auto range = p.h.rect_of("All pages");
  ASSERT_TRUE(range);
  p.click_at(range->center());
  EXPECT_EQ(p.app.combine->selected, std::set<std::uint64_t>{0});
}

// A range typed into a field is one undo step, whether the field took the
// keyboard from a click or from a focus request (the control channel's), and
// each step undoes to the text from before it.
TEST(CombineRows, EachTypedRangeIsOneUndoStep) {
  TablePage p;
  p.app.combine->files = {entry(0, "a.pdf", 10), entry(1, "b.pdf", 10)};
  p.app.combine->next_id = 2;
  p.frame();
  p.frame();
  std::vector<std::uint64_t> fields;
  for (const ui::AccessNode& n : p.h.access_tree().nodes)
    if (n.role == ui::Role::TextInput && n.label == "All pages") fields.push_back(n.id);
  ASSERT_EQ(fields.size(), 2u);
  const auto type = [&](std::string_view text) {
    for (const char c : text) {
      p.h.type(std::string(1, c));
      p.frame();
    }
  };
  const auto erase = [&](int n) {
    for (int i = 0; i < n; ++i) {
      p.h.key(ui::Key::Backspace);
      p.frame();
    }
  };

  p.click_at(p.h.access_tree().find(fields[0])->bounds->center());
  type("1-3");
  EXPECT_EQ(p.app.combine->files[0].range, "1-3");
  EXPECT_EQ(p.app.combine->undo.size(), 1u);
  erase(3);
  EXPECT_EQ(p.app.combine->undo.size(), 1u) << "one step for the whole edit";

  p.h.access_request(ui::Id{fields[1]}, ui::AccessAction::Focus);
  p.frame();
  p.frame();
  type("2");
  EXPECT_EQ(p.app.combine->files[1].range, "2");
  ASSERT_EQ(p.app.combine->undo.size(), 2u);

  history_step(p.app.room(), true);
  EXPECT_EQ(p.app.combine->files[1].range, "");
  EXPECT_EQ(p.app.combine->files.size(), 2u);
  history_step(p.app.room(), true);
  EXPECT_EQ(p.app.combine->files[0].range, "");
  EXPECT_TRUE(p.app.combine->undo.empty());
}

TEST(CombineRows, AGripDraggedOntoARowMovesTheFileThere) {
  struct Case {
    std::size_t from;
    std::size_t onto;
    std::vector<std::string> order;
  };
  // Down: after the row under the pointer; up: before it; onto itself: stays.
  const Case cases[] = {{0, 2, {"b", "c", "a", "d"}}, {3, 1, {"a", "d", "b", "c"}}, {1, 1, {"a", "b", "c", "d"}}};
  for (const Case& c : cases) {
    TablePage p;
    for (std::uint64_t i = 0; i < 4; ++i) p.app.combine->files.push_back(entry(i, std::string(1, 'a' + i)));
    p.app.combine->next_id = 4;
    p.frame();
    p.frame();
    const auto from = p.h.rect_of(std::string(1, 'a' + c.from));
    const auto onto = p.h.rect_of(std::string(1, 'a' + c.onto));
    ASSERT_TRUE(from && onto);
    // The grip sits in the leading column, left of the file icon, centred in
    // the row, whose top the name shares.
    const float grip_x = from->min.x - 41;
    const float row_y = from->min.y + kRowHeight / 2;
    p.h.move_pointer({grip_x, row_y});
    p.frame();
    p.h.press();
    p.frame();
    for (const float step : {0.3f, 0.7f, 1.0f}) {
      p.h.move_pointer({grip_x + 200 * step, row_y + (onto->min.y - from->min.y) * step});
      p.frame();
    }
    EXPECT_NE(ui::drag_drop::peek<RowDrag>(p.h.ctx()), nullptr) << c.from;
    p.h.release();
    p.frame();
    EXPECT_EQ(names(p.app), c.order) << c.from << " onto " << c.onto;
    EXPECT_FALSE(ui::drag_drop::active(p.h.ctx()));
  }
}

}  // namespace
}  // namespace tavrel::desktop
