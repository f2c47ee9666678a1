// The page-tree walk with its node bound as a parameter, so tests can reach
// the bound without building a million objects.
#pragma once

#include "model/page.h"

namespace tavrel::model::detail {

std::vector<Page> pages_within(const cos::Document& doc, std::size_t max_nodes);

}  // namespace tavrel::model::detail
