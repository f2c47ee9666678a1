// SOM expressions over the host's flat form tree ("$form.page1.row[*]",
// "..total", "this.parent") and the name lookups and instance copies that
// XFA scripts of either language use. Needs no script engine.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "js/xfa_host.h"

namespace tavrel::js::xfa {

// Steps of one expression that are followed; the rest is ignored.
inline constexpr std::size_t kMaxSomSteps = 64;

// The nodes `expression` designates from `start`, in order, without
// duplicates; empty when it designates none. Never fails.
std::vector<std::size_t> resolve_som(const XHost& host, std::size_t start, std::string_view expression);

// The live children of `parent` named exactly `name`, in child order.
std::vector<std::size_t> instances(const std::vector<HNode>& nodes, std::size_t parent, std::string_view name);
// The first of them.
std::optional<std::size_t> child_named(const std::vector<HNode>& nodes, std::size_t node, std::string_view name);
// Live descendants named `name`, depth first; a found node is not searched
// further. Callers pass depth 0; the search stops 64 levels down.
std::vector<std::size_t> descendants_named(const std::vector<HNode>& nodes, std::size_t node, std::string_view name,
                                           std::size_t depth);

// Whether a node name can become a global script variable: ASCII letters,
// digits, "_" and "$", not starting with a digit, and no reserved word.
bool is_identifier(std::string_view text);

// Appends a copy of `source` below `parent`: names and settings, no values
// and no SOM; of repeated children only the first instance. Callers pass
// depth 0; none below 64 levels or past the node limit.
std::optional<std::size_t> clone_subtree(XHost& host, std::size_t source, std::size_t parent, std::size_t depth);
// Rewrites the SOM expressions of `node` and its subtree from their parents'
// and their indexes. Callers pass depth 0.
void renumber(XHost& host, std::size_t node, std::size_t depth);

}  // namespace tavrel::js::xfa
