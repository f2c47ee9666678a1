// How the view and the rooms name one comment of a document.
#pragma once

#include <cstddef>

namespace tavrel::desktop {

// A comment: its page and its place among the page's /Annots, both from 0.
struct CommentRef {
  std::size_t page = 0;
  std::size_t index = 0;
  friend bool operator==(const CommentRef&, const CommentRef&) = default;
};

}  // namespace tavrel::desktop
