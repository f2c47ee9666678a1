// The combine page's state as far as the frame loop reads it: whether the
// page is open and in front, whether a page preview is open on it, and how
// many steps its undo and redo lists hold. The combine page replaces this
// with its own state. And the layout of its table, which the settings keep.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tavrel::desktop {

struct CombineTab {
  bool open = false;
  // The page is the one in front (no document tab is).
  bool shown = false;
  bool preview_open = false;
  std::size_t undo_steps = 0;
  std::size_t redo_steps = 0;
};

// The column order and widths of the combine page's table. Columns: name,
// pages, size, modified, warnings.
struct CombineColumns {
  std::array<std::uint8_t, 5> order{0, 1, 2, 3, 4};
  // In the fixed column order, not the display order.
  std::optional<std::array<float, 5>> widths;

  friend bool operator==(const CombineColumns&, const CombineColumns&) = default;
};

}  // namespace tavrel::desktop
