// Pieces of the document report that other answers share: the nesting of
// the bookmark listing's rows.
#pragma once

#include <cstddef>
#include <vector>

#include "json/value.h"

namespace tavrel::automation {

// A bookmark object of a listing under construction: its nesting level and
// the children collected under it so far.
struct OpenRow {
  json::Object row;
  std::size_t level = 0;
  json::Array children;
};

// Takes the innermost open row off the stack, stores its children under
// "children" and appends it to the children of the row now innermost, or to
// `top` when the stack is then empty. An empty stack stays as it is.
void close_row(std::vector<OpenRow>& stack, json::Array& top);

}  // namespace tavrel::automation
