// One document tab's view state, as far as the frame loop reads and writes
// it: the document, the page selection, the in-place edit not yet
// committed, the middle-button autoscroll, whether the view may take input,
// and the records one frame fills for the render queue. The canvas replaces
// this with the view it draws.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "engine/session.h"
#include "render/request.h"
#include "ui/types.h"
#include "view_defaults.h"

namespace tavrel::desktop {

// The middle-button autoscroll: it runs while its state is not idle.
struct AutoScroll {
  enum class State : std::uint8_t { Idle, Held, Latched };
  State state = State::Idle;
  std::optional<ui::Vec2> anchor;

  bool running() const { return state != State::Idle; }
  void stop() {
    state = State::Idle;
    anchor.reset();
  }
};

// An in-place edit of the view not yet committed: the inline text editor,
// an added-text draft or a form-field draft.
struct PendingEdit {
  enum class Kind : std::uint8_t { InlineText, AddedText, FieldDraft };
  Kind kind = Kind::InlineText;
};

struct DocView {
  engine::DocId id;
  std::size_t page_count = 0;
  std::size_t current_page = 0;
  PageLayout layout = PageLayout::Continuous;
  // The tab shows the page organiser.
  bool organizer = false;
  // Selected pages, 0-based.
  std::set<std::size_t> selection;
  std::optional<PendingEdit> pending_edit;
  AutoScroll auto_scroll;
  // The view ignores pointer and keys (another tab is active, or something
  // modal holds).
  bool input_suspended = false;
  // Pointer state kept while a press goes on: where it began, and how far
  // it has moved.
  std::optional<ui::Vec2> press_origin;
  float press_travel = 0;

  // Filled while the frame draws the view, emptied when the next begins.
  std::vector<render::raster::work_queue::Key> requests;
  std::set<std::size_t> visible_pages;
  // (page, urgent).
  std::set<std::pair<std::size_t, bool>> thumbs_wanted;

  explicit DocView(engine::DocId doc, std::size_t pages = 0) : id(doc), page_count(pages) {}

  // In the page organiser, every page becomes selected; elsewhere the text
  // of the current page is the canvas's to select.
  void select_all() {
    if (!organizer) return;
    selection.clear();
    for (std::size_t p = 0; p < page_count; ++p) selection.insert(selection.end(), p);
  }
  // Input goes elsewhere: the autoscroll stops and a press in progress is
  // forgotten.
  void suspend_input() {
    input_suspended = true;
    press_origin.reset();
    press_travel = 0;
    auto_scroll.stop();
  }
  void clear_frame_records() {
    requests.clear();
    visible_pages.clear();
    thumbs_wanted.clear();
  }
};

}  // namespace tavrel::desktop
