// The combine page's file table in list view: the column widths fitted to
// the window or kept as the user sized them, moving and resetting columns,
// the texts of a row's cells, and the table itself.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "combine/list/actions.h"
#include "combine/list/combine_tab.h"
#include "ui/types.h"

namespace tavrel::ui {
class Ui;
struct Tokens;
}  // namespace tavrel::ui

namespace tavrel::desktop {

struct RoomContext;

namespace combine_ui {

struct Frame;

// The leading column with the grips, and the data columns' minimum widths by
// SortKey.
inline constexpr float kGripColumn = 18;
inline constexpr std::array<float, 5> kMinColumnWidths = {120, 110, 60, 80, 100};
inline constexpr float kRowHeight = 32;
inline constexpr float kHeaderHeight = 26;

// The widths by SortKey fitted to `x`, the width left for the data columns.
std::array<float, 5> fitted_widths(float x);
// This frame's widths: the user's, else fitted to `x`; a change of `x` by
// more than a point refits and makes the table take the new widths.
std::array<float, 5> frame_widths(const CombineColumns& columns, CombineTab& tab, float x);
// The widths the table laid out become the user's when one moved by more
// than half a point from those it was given.
void keep_widths(CombineColumns& columns, const std::array<float, 5>& given, const std::array<float, 5>& laid_out);
// The column `from` dropped on `to` (on its right half: `after`); false when
// the order would not hold all five columns.
bool move_column(CombineColumns& columns, CombineTab& tab, SortKey from, SortKey to, bool after);
// Fitted widths and the default order; the sort stays.
void reset_columns(CombineColumns& columns, CombineTab& tab);

// "File name", and for a screen reader "File name, sorted ascending".
std::string_view heading_text(SortKey key);
std::string heading_name(SortKey key, const std::optional<std::pair<SortKey, bool>>& sort);

// The Pages cell's count: "3 of 10", "? of 10", or "—" for a file with a problem.
std::string count_text(const CombineFile& file, const RangeOutcome& range);
// "2024-03-07 09:05 UTC"; times before 1970 read as 1970-01-01 00:00 UTC.
std::string utc_text(std::filesystem::file_time_type time);

// The Warnings cell: errors first, then notes.
struct RowMessages {
  std::vector<std::string> errors;
  std::vector<std::string> notes;
  bool empty() const { return errors.empty() && notes.empty(); }
  // "circle-x" with an error, else "triangle-alert".
  std::string_view icon() const { return errors.empty() ? "triangle-alert" : "circle-x"; }
  // Every message, one a line.
  std::string joined() const;
};
RowMessages row_messages(const CombineFile& file, const RangeOutcome& range, bool duplicate);
// Per file: another file from a different added file has the same name and
// size.
std::vector<bool> duplicate_flags(std::span<const CombineFile> files);

// What the table's drags carry: a row's grip, a column's heading.
struct RowDrag {
  std::size_t row = 0;
};
struct HeadingDrag {
  SortKey key = SortKey::Name;
};

// What one heading asks for in a frame: a sort (clicked), a move (another
// heading dropped on it, on its right half: `after`), or "Reset columns".
struct MoveColumn {
  SortKey from = SortKey::Name;
  SortKey to = SortKey::Name;
  bool after = false;
};
struct ResetColumns {};
using HeadingAction = std::variant<act::Sort, MoveColumn, ResetColumns>;

// One heading cell of column `key`, under the current sort.
std::optional<HeadingAction> heading(ui::Ui& ui, ui::Rect cell, const ui::Tokens& tokens, SortKey key,
                                     const std::optional<std::pair<SortKey, bool>>& sort);

// The table, once a frame in list view with at least one file.
void table(RoomContext cx, ui::Ui& ui, const ui::Tokens& tokens, Frame& frame);

}  // namespace combine_ui
}  // namespace tavrel::desktop
