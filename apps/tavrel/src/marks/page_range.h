// The page choice of the page-marks dialog, which the export dialog shares:
// all pages or a span of 1-based page numbers, narrowed to even or odd
// numbers, and its one-row chooser. Kept light so that another room's
// dialog can draw the row.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/queries.h"

namespace tavrel::ui {
class Ui;
}

namespace tavrel::desktop::marks_ui {

struct PageRange {
  std::size_t from = 1;
  std::size_t to = 1;
  engine::PageParity parity = engine::PageParity::Both;
  bool all = true;

  // The chosen 0-based page indexes, ascending; the span is clamped to the
  // document each time, and one that ends before it starts chooses none.
  static std::vector<std::size_t> pages(const PageRange& range, std::size_t page_count);
  // The row: "All pages" or "Pages from" [from] "to" [to], then the subset
  // list. Drawing it pulls a stored span into the document's pages, and a
  // fresh 1 to 1 becomes the whole document.
  static void ui(PageRange& range, ui::Ui& ui, std::size_t page_count);
};

}  // namespace tavrel::desktop::marks_ui
