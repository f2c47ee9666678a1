// The combine page's one pending action of a frame: written by its keys,
// toolbar, rows and cards while they draw, applied once after drawing
// (TavrelApp::combine_apply, combine/list/actions.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "combine/list/combine_tab.h"
#include "ui/input.h"
#include "ui/types.h"

namespace tavrel::desktop::combine_ui {

namespace act {
struct SelectRow {
  ui::Modifiers modifiers;
  std::size_t row = 0;
};
struct SelectAll {};
struct Step {
  bool forward = false;
  bool extend = false;
  std::size_t count = 1;
};
struct MoveEarlier {};
struct MoveLater {};
struct Remove {};
struct RemoveFile {
  std::uint64_t id = 0;
};
struct PreviewFile {
  std::uint64_t id = 0;
};
struct ShowPreview {};
struct PreviewPage {
  std::uint64_t id = 0;
  std::size_t position = 0;
};
struct SetExpanded {
  bool expanded = false;
  std::uint64_t id = 0;
};
struct SetAllExpanded {
  bool expanded = false;
};
struct ClickPage {
  ui::Modifiers modifiers;
  std::uint64_t id = 0;
  std::size_t position = 0;
};
// `stamp` is the tab's edit count when the drag began; `target` an index
// into the page-level view.
struct DropPages {
  std::uint64_t stamp = 0;
  std::size_t target = 0;
  std::uint64_t id = 0;
  std::size_t position = 0;
};
// None: the picked page cards.
struct RemovePages {
  std::optional<std::pair<std::uint64_t, std::size_t>> page;
};
struct DropRow {
  std::size_t from = 0;
  std::size_t onto = 0;
};
struct DropFiles {
  std::uint64_t id = 0;
  std::uint64_t stamp = 0;
  std::size_t target = 0;
};
struct Sort {
  SortKey key = SortKey::Name;
};
// `row` none: the selected protected files.
struct AskUnlock {
  ui::Vec2 at;
  std::optional<std::size_t> row;
};
}  // namespace act

// A type of its own rather than an alias, so that the application can name
// it without this header.
struct CombineAction : std::variant<act::SelectRow, act::SelectAll, act::Step, act::MoveEarlier, act::MoveLater,
                                    act::Remove, act::RemoveFile, act::PreviewFile, act::ShowPreview, act::PreviewPage,
                                    act::SetExpanded, act::SetAllExpanded, act::ClickPage, act::DropPages,
                                    act::RemovePages, act::DropRow, act::DropFiles, act::Sort, act::AskUnlock> {
  using variant::variant;
};

// Files that can show as page cards take this many pages.
inline constexpr std::size_t kMinExpandPages = 2;
inline constexpr std::size_t kMaxExpandPages = 2000;

// Whether the file can show as page cards: readable, and its range takes
// 2 to 2,000 pages.
bool expandable(CombineFile& file);
// The same with the range already checked.
bool expandable(const CombineFile& file, const RangeOutcome& range);

// The title of a file's pages in the combined document: the name less a
// known extension ("scan.TIFF" gives "scan"; ".pdf" and "report.final" stay).
std::string source_title(std::string_view name);

}  // namespace tavrel::desktop::combine_ui
