// One document tab's view state, as far as the frame loop reads and writes
// it: the document, the page selection, the in-place edit not yet
// committed, the middle-button autoscroll, whether the view may take input,
// and the records one frame fills for the render queue. The canvas replaces
// this with the view it draws.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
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

// The find bar: its query, whether the bar is open, and whether the
// inspector's Search page holds it (the canvas then draws no bar of its own).
// The search itself comes with the canvas.
struct Find {
  std::string query;
  bool bar_open = false;
  bool in_search_panel = false;
};

// A page brought into view: this fraction of its height at the top.
struct ScrollTarget {
  std::size_t page = 0;
  float fraction = 0;
  friend bool operator==(const ScrollTarget&, const ScrollTarget&) = default;
};

// The selected comment: its page and its place among the page's comments,
// both from 0.
struct CommentRef {
  std::size_t page = 0;
  std::size_t index = 0;
  friend bool operator==(const CommentRef&, const CommentRef&) = default;
};

struct DocView {
  engine::DocId id;
  std::size_t page_count = 0;
  std::size_t current_page = 0;
  PageLayout layout = PageLayout::Continuous;
  // The zoom factor (1.0 shows a page at 100 %) and the fit that decides it.
  float zoom = 1.0f;
  Fit fit = Fit::Width;
  // In the two-page layout the first page stands alone.
  bool two_up_cover = false;
  // Degrees added to every page's own rotation: 0, 90, 180 or 270.
  std::uint16_t rotation = 0;
  bool highlight_fields = false;
  // The notice bar of the tab (such as the dynamic-XFA notice) is hidden.
  bool notices_hidden = false;
  // The tab shows the page organiser, with this thumbnail zoom.
  bool organizer = false;
  float grid_zoom = 1.0f;
  // Selected pages, 0-based, and the anchor of range selection.
  std::set<std::size_t> selection;
  std::optional<std::size_t> page_anchor;
  // Absent while the find bar is closed.
  std::optional<Find> find;
  // Carried out by the next frame of the document area.
  std::optional<ScrollTarget> scroll_to;
  // Pages left by going to another one, latest last.
  std::vector<std::size_t> back_history;
  std::optional<CommentRef> selected_comment;
  // The comments panel is to scroll to the selected comment once.
  bool reveal_selected_comment = false;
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

  // Makes the page current (the last one when past it) and brings it into
  // view; the page left is kept for going back.
  void go_to_page(std::size_t page) {
    if (page_count == 0) return;
    page = std::min(page, page_count - 1);
    if (back_history.size() == kBackHistory) back_history.erase(back_history.begin());
    back_history.push_back(current_page);
    current_page = page;
    scroll_to = ScrollTarget{page, 0};
  }
  // Brings the current page back into view after the layout changed.
  void scroll_to_current() { scroll_to = ScrollTarget{current_page, 0}; }
  // An explicit zoom, within 8 % and 6400 %; the fit is off. A zoom that is
  // not a number changes nothing.
  void set_zoom(float factor) {
    if (std::isnan(factor)) return;
    zoom = std::clamp(factor, kMinZoom, kMaxZoom);
    fit = Fit::None;
  }
  // The pages below the page count become the selection; the lowest is the
  // anchor and becomes current.
  void select_pages(std::span<const std::size_t> pages) {
    std::set<std::size_t> kept;
    for (std::size_t p : pages) {
      if (p < page_count) kept.insert(p);
    }
    selection = std::move(kept);
    if (selection.empty()) return;
    page_anchor = *selection.begin();
    current_page = *selection.begin();
  }
  // Runs the find query again over every page; the search comes with the
  // canvas.
  void rerun_find() {}
  // Drops every image rendered from the document, so that every page
  // renders again; the caches come with the canvas.
  void invalidate_content() { requests.clear(); }

  static constexpr float kMinZoom = 0.08f;
  static constexpr float kMaxZoom = 64.0f;
  static constexpr std::size_t kBackHistory = 200;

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
