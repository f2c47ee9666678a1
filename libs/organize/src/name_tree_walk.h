// The walk that every name-tree reader of the library shares.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "cos/document.h"

namespace tavrel::organize::detail {

// A value resolved without copying it: a reference gives the object it
// names, any other value itself, kept alive by `owner`.
cos::SharedObject resolved(const cos::Document& doc, const cos::SharedObject& owner, const cos::Object& value);

// Each (key bytes, value as stored) pair of the tree at `node` in tree order
// (a node's /Names pairs, then its kids in order), until `visit` returns
// false. Nodes deeper than 32 levels below `depth` 0 are not read; each
// reference (node, /Names or /Kids array) is read once, so a tree that
// names one node many times costs no more than one that names it once.
// With `name_keys` a name is a key too; other keys are passed over.
void for_each_name_pair(const cos::Document& doc, const cos::Object& node, std::uint8_t depth, bool name_keys,
                        const std::function<bool(std::string_view key, const cos::Object& value)>& visit);

}  // namespace tavrel::organize::detail
