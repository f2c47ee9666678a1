// The document report of doc_info and the pieces of it that other answers
// share: the security description, the nested outline, and the nesting of
// the bookmark listing's rows.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/session.h"
#include "json/value.h"

namespace tavrel::automation {

// Everything the overview and the engine know of an open document, as one
// object; nothing is read from the file. Numbers that are not finite are
// null.
json::Value info(const engine::Document& doc);
// {"protected": false}, or the method, whether the change is pending, and
// what the permissions allow.
json::Value security(const engine::Document& doc);
// The outline as nested {"title", "page" (1-based or null), "children"}.
json::Value outline(const std::vector<inspect::OutlineItem>& items);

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
