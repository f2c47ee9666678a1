// The comments panel's state of one document view: the selected comment,
// the drafts, the filters, the search, the in-place edit and the order.
// Each tab keeps its own; nothing of it is saved.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "canvas/view/comment_ref.h"

namespace tavrel::desktop {
namespace comments {

// The list orders, in the menu's order.
enum class CommentSort : std::uint8_t { Page, Author, Date, Type, Colour };

// A click of a stamp tool on a page: the page and the click in user space,
// and a standard stamp's box there (x0, y0, x1, y1).
struct StampClick {
  std::size_t page = 0;
  std::array<double, 2> at{};
  std::array<double, 4> box{};
};

struct CommentView {
  std::optional<CommentRef> selected;
  // The reply typed on the selected card; the "Add a comment" box.
  std::string reply_draft;
  std::string draft;
  // Keys the filter menu hides.
  std::vector<std::string> hidden_types;
  std::vector<std::string> hidden_authors;
  std::vector<std::string> hidden_statuses;
  std::vector<std::string> hidden_colours;
  std::vector<std::string> hidden_checks;
  // Absent while the search field is closed.
  std::optional<std::string> search;
  // The comment whose text is edited in place, while `edit_text` is there.
  CommentRef editing;
  std::optional<std::string> edit_text;
  // One-shot: scroll the selected card into view; focus the search field.
  bool scroll_to_selected = false;
  bool focus_search = false;
  CommentSort sort = CommentSort::Page;
  // The card menu's wishes, which the panel's host takes each frame: the
  // properties of a comment, its look as its tool's default.
  std::optional<CommentRef> props_request;
  std::optional<CommentRef> default_request;
  // The stamp tools' click of this frame, made into its edit after the pages.
  std::optional<StampClick> stamp_click;

  // Whether any filter hides something.
  bool filtered() const {
    return !hidden_types.empty() || !hidden_authors.empty() || !hidden_statuses.empty() || !hidden_colours.empty() ||
           !hidden_checks.empty();
  }
};

}  // namespace comments
}  // namespace tavrel::desktop
