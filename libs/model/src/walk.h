// The page-tree walk with its node bound as a parameter, so tests can reach
// the bound without building a million objects; the walk that can stop.
#pragma once

#include "model/page.h"

namespace tavrel::model::detail {

std::vector<Page> pages_within(const cos::Document& doc, std::size_t max_nodes);

// The walk of walk_pages, ended early when `visit` returns false.
using Visit = std::function<bool(cos::ObjRef ref, const cos::Dict& page, const cos::Dict& attributes)>;
// With `brief`, nodes not in memory already are read with only the entries
// it takes, and not kept (see walk_pages_brief).
bool walk_until(const cos::Document& doc, const Visit& visit, const NodeVisit& nodes, std::size_t max_nodes,
                bool (*brief)(std::string_view) = nullptr);

}  // namespace tavrel::model::detail
