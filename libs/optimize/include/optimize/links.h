// Links and bookmark targets that lead nowhere, and named destinations that
// nothing names.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cos/document.h"

namespace tavrel::optimize::links {

// Name-tree nodes deeper than this are not read; outline items handled at
// most.
inline constexpr std::uint32_t kMaxTreeDepth = 64;
inline constexpr std::size_t kMaxOutlineItems = 100'000;

using Names = std::unordered_set<std::string>;

// The Dests entry of the catalog's Names dictionary, as stored.
std::optional<cos::Object> names_tree(const cos::Document& doc, const cos::Dict& catalog);
// The name tree's (key, value as stored) pairs, breadth first.
std::vector<std::pair<std::string, cos::Object>> tree_entries(const cos::Document& doc, const cos::Object& root);
// The destination of a link annotation or outline item, resolved.
cos::SharedObject destination(const cos::Document& doc, const cos::Dict& item);
// A string's or a name's bytes.
std::optional<std::string> dest_name(const cos::Object& value);
// Whether the destination can be reached.
bool valid(const cos::Object& dest, const std::unordered_set<cos::ObjRef>& page_set, std::uint64_t page_count,
           const Names& defined);

// (link annotations removed, outline items that lost their target).
std::expected<std::pair<std::uint64_t, std::uint64_t>, cos::CosError> remove_invalid(
    cos::Document& doc, std::span<const cos::ObjRef> pages);
// The named destinations removed.
std::expected<std::uint64_t, cos::CosError> remove_unreferenced_dests(cos::Document& doc);

}  // namespace tavrel::optimize::links
