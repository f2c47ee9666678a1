// Reading a document member by member, so that one hostile member does not
// cost the others.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/error.h"
#include "json/value.h"

namespace tavrel::json {

// The members of the document's top-level object, except those whose value
// nests deeper than kMaxDepth (json/read.h): those are read through without
// recursion and listed with their "recursion limit exceeded" fault instead.
// Any other fault fails the whole text as parse does; a top-level value other
// than an object gives no members.
struct Members {
  Object read;
  std::vector<std::pair<std::string, Error>> too_deep;
};
Result<Members> parse_members(std::string_view text);

}  // namespace tavrel::json
