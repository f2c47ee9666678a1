// A form tree read from JSON: an object per node with the node's fields as
// keys ("name", "som", "value", "kind", "children", …), missing ones at
// their defaults, "max" null or absent for unlimited. Shared by the test
// program xfa-script and bench_formcalc.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "js/xfa_host.h"
#include "json/value.h"

namespace tavrel::js::xfa {

inline xfa::XfaNode node_of(const tavrel::json::Value& value) {
  xfa::XfaNode node;
  const auto* object = value.as_object();
  if (!object) return node;
  const auto text = [object](std::string_view key) {
    const auto* v = object->find(key);
    return v && v->as_string() ? *v->as_string() : std::string();
  };
  const auto number = [object](std::string_view key) -> std::optional<std::uint64_t> {
    const auto* v = object->find(key);
    return v ? v->as_u64() : std::nullopt;
  };
  const auto flag = [object](std::string_view key) {
    const auto* v = object->find(key);
    return v && v->as_bool().value_or(false);
  };
  node.max = number("max");
  node.name = text("name");
  node.som = text("som");
  node.value = text("value");
  node.presence = text("presence");
  node.access = text("access");
  node.min = number("min").value_or(0);
  node.index = number("index").value_or(0);
  node.numeric = flag("numeric");
  node.repeatable = flag("repeatable");
  node.kind = static_cast<std::uint8_t>(std::min<std::uint64_t>(number("kind").value_or(255), 255));
  // "scripts": [{"name": …, "source": …}, …], the node's script objects.
  if (const auto* scripts = object->find("scripts"); scripts && scripts->as_array())
    for (const auto& entry : *scripts->as_array())
      if (const auto* o = entry.as_object()) {
        const auto* name = o->find("name");
        const auto* source = o->find("source");
        if (name && name->as_string() && source && source->as_string())
          node.scripts.push_back({*name->as_string(), *source->as_string()});
      }
  if (const auto* children = object->find("children"); children && children->as_array())
    for (const auto& child : *children->as_array()) node.children.push_back(node_of(child));
  return node;
}

}  // namespace tavrel::js::xfa
