// A small XFA form for the tests of SOM resolution, FormCalc references and
// instance operations, built the way the engine's form tree names nodes.
#pragma once

#include <fmt/format.h>

#include <string>
#include <vector>

#include "js/xfa_host.h"

namespace tavrel::js::xfa::testing {

inline XfaNode node(std::string name, std::string som, std::uint8_t kind, std::string value = {},
                    std::vector<XfaNode> children = {}) {
  XfaNode n;
  n.name = std::move(name);
  n.som = std::move(som);
  n.kind = kind;
  n.value = std::move(value);
  n.children = std::move(children);
  return n;
}

inline XfaNode field(std::string parent_som, std::string name, std::string value = {}, bool numeric = true) {
  XfaNode f = node(name, fmt::format("{}.{}[0]", parent_som, name), 2, std::move(value));
  f.numeric = numeric;
  return f;
}

// form1
//   total (10), $formal, label (a draw)
//   row[0..2], repeatable: amount (1, 2, empty), note (text)
//   sub: code (text 007), total (a subform holding a field total)
inline XfaNode small_form() {
  XfaNode root = node("form1", "form1[0]", 1);
  root.children.push_back(field("form1[0]", "total", "10"));
  root.children.push_back(field("form1[0]", "$formal", "f"));
  root.children.push_back(node("label", "form1[0].label[0]", 4, "Label"));
  const char* amounts[] = {"1", "2", ""};
  for (int i = 0; i < 3; ++i) {
    const std::string som = fmt::format("form1[0].row[{}]", i);
    XfaNode row = node("row", som, 1);
    row.repeatable = true;
    row.min = 1;
    row.index = static_cast<std::uint64_t>(i);
    row.children.push_back(field(som, "amount", amounts[i]));
    row.children.push_back(field(som, "note", "n", false));
    root.children.push_back(std::move(row));
  }
  XfaNode inner_total = node("total", "form1[0].sub[0].total[0]", 1);
  inner_total.children.push_back(field("form1[0].sub[0].total[0]", "total", "3"));
  root.children.push_back(
      node("sub", "form1[0].sub[0]", 1, {}, {field("form1[0].sub[0]", "code", "007", false), std::move(inner_total)}));
  return root;
}

// form1 holding `count` instances of a repeatable subform "item" with the
// given minimum and maximum, each with a field "v" valued "x".
inline XfaNode items_form(int count, std::uint64_t min, std::optional<std::uint64_t> max) {
  XfaNode root = node("form1", "form1[0]", 1);
  for (int i = 0; i < count; ++i) {
    const std::string som = fmt::format("form1[0].item[{}]", i);
    XfaNode item = node("item", som, 1, {}, {field(som, "v", "x", false)});
    item.repeatable = true;
    item.min = min;
    item.max = max;
    item.index = static_cast<std::uint64_t>(i);
    root.children.push_back(std::move(item));
  }
  return root;
}

// The SOM expressions of nodes, joined by spaces; node 0 shows as "(form)".
inline std::string soms(const XHost& host, const std::vector<std::size_t>& found) {
  std::string out;
  for (const std::size_t i : found) {
    if (!out.empty()) out += ' ';
    out += i < host.nodes.size() && !host.nodes[i].som.empty() ? host.nodes[i].som : "(form)";
  }
  return out;
}

inline std::size_t index_of(const XHost& host, std::string_view som) {
  for (std::size_t i = 0; i < host.nodes.size(); ++i)
    if (host.nodes[i].som == som) return i;
  return host.nodes.size();
}

}  // namespace tavrel::js::xfa::testing
