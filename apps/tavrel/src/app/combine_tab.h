// The combine page's state as far as the frame loop reads it: whether the
// page is open and in front, whether a page preview is open on it, and how
// many steps its undo and redo lists hold. The combine page replaces this
// with its own state.
#pragma once

#include <cstddef>

namespace tavrel::desktop {

struct CombineTab {
  bool open = false;
  // The page is the one in front (no document tab is).
  bool shown = false;
  bool preview_open = false;
  std::size_t undo_steps = 0;
  std::size_t redo_steps = 0;
};

}  // namespace tavrel::desktop
