// Document-level lookups that copying pages and outlines between documents
// needs: what a named destination stands for, and the entries of a name
// tree. They only read the document and never fail: whatever is missing or
// of the wrong type contributes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/document.h"

namespace tavrel::organize::import {

// Nodes below this depth (the root at 0) are not read.
inline constexpr std::uint8_t kMaxNameTreeDepth = 32;

using NameTreeEntry = std::pair<std::string, cos::Object>;

// Appends every (key bytes, value as stored) pair of the tree at `node`, in
// tree order: a node's own /Names pairs before its kids' entries. Keys that
// are not strings, and an unpaired last element, are passed over. A node
// reached twice is read once.
void name_tree_entries(const cos::Document& doc, const cos::Object& node, std::uint8_t depth,
                       std::vector<NameTreeEntry>& out);

// The value of the first pair in tree order whose key is a string with
// exactly these bytes, resolved (a reference gives the object it names).
std::optional<cos::Object> name_tree_lookup(const cos::Document& doc, const cos::Object& node, std::string_view key,
                                            std::uint8_t depth);

// What the named destination stands for, resolved: an entry of the catalog's
// /Dests dictionary, else of the /Dests name tree under /Names.
std::optional<cos::Object> named_dest(const cos::Document& doc, std::string_view name);

}  // namespace tavrel::organize::import
