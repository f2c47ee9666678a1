// Instance managers of repeatable subforms, and the globals named after the
// nodes near the one a script runs on.
#include <js/Class.h>
#include <js/Conversions.h>
#include <js/PropertyAndElement.h>
#include <js/PropertyDescriptor.h>
#include <jsfriendapi.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "context.h"
#include "convert.h"
#include "js/run.h"
#include "js/xfa_som.h"
#include "xfa_objects.h"

namespace tavrel::js::xfa {

namespace {

// The names node names never take.
constexpr std::string_view kReserved[] = {
    "xfa",
    "event",
    "app",
    "console",
    "util",
    "this",
    "__xfa_this",
    "__xfa_src",
    "eval",
    "arguments",
    "globalThis",
    "window",
    "undefined",
    "NaN",
    "Infinity",
    "Object",
    "Function",
    "Array",
    "Number",
    "String",
    "Boolean",
    "Symbol",
    "Date",
    "RegExp",
    "Error",
    "TypeError",
    "RangeError",
    "SyntaxError",
    "Math",
    "JSON",
    "Map",
    "Set",
    "WeakMap",
    "WeakSet",
    "Promise",
    "Proxy",
    "Reflect",
    "parseInt",
    "parseFloat",
    "isNaN",
    "isFinite",
    "encodeURIComponent",
    "decodeURIComponent",
    "encodeURI",
    "decodeURI",
    "escape",
    "unescape",
    "BigInt",
    "ArrayBuffer",
    "DataView",
    "Intl",
};

// The ancestors of the current node whose children become globals.
constexpr std::size_t kMaxScopeAncestors = 64;

bool reserved(std::string_view name) {
  return std::find(std::begin(kReserved), std::end(kReserved), name) != std::end(kReserved);
}

// The parent and name a manager's function was made for, read back from
// what it carries.
struct Target {
  std::size_t parent = 0;
  std::string name;
};

std::optional<Target> target_of(JSContext* cx, const JS::CallArgs& args) {
  JS::RootedObject captured(cx, captured_of(args));
  if (!captured) {
    detail::error(cx, "not an instance manager");
    return std::nullopt;
  }
  JS::RootedValue parent(cx);
  JS::RootedValue name(cx);
  double number = 0;
  if (!JS_GetProperty(cx, captured, "parent", &parent) || !JS::ToNumber(cx, parent, &number) ||
      !JS_GetProperty(cx, captured, "name", &name))
    return std::nullopt;
  auto text = detail::text(cx, name);
  if (!text) return std::nullopt;
  return Target{detail::to_index(number), std::move(*text)};
}

// A count or position argument: none (nothing to do) for NaN, infinities
// and negative numbers; minus zero is zero.
bool count_argument(JSContext* cx, JS::HandleValue value, std::optional<std::uint64_t>& count) {
  double number = 0;
  if (!JS::ToNumber(cx, value, &number)) return false;
  count.reset();
  if (std::isfinite(number) && number >= 0) count = detail::to_index(number);
  return true;
}

bool count_get(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto target = target_of(cx, args);
  if (!target) return false;
  XHost* h = xhost(cx);
  if (h == nullptr) return false;
  args.rval().setNumber(static_cast<double>(instances(h->nodes, target->parent, target->name).size()));
  return true;
}

bool add_instance(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto target = target_of(cx, args);
  if (!target) return false;
  XHost* h = xhost(cx);
  if (h == nullptr) return false;
  return set_node(cx, args.rval(), h->add_instance(target->parent, target->name));
}

// setInstances(n) and writing `count`, or removeInstance(i): the host's
// operation with the first argument as a number.
template <void (XHost::*Operation)(std::size_t, std::string_view, std::uint64_t)>
bool with_number(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  auto target = target_of(cx, args);
  if (!target) return false;
  std::optional<std::uint64_t> number;
  if (!count_argument(cx, args.get(0), number)) return false;
  XHost* h = xhost(cx);
  if (h == nullptr) return false;
  if (number) (h->*Operation)(target->parent, target->name, *number);
  args.rval().setUndefined();
  return true;
}
constexpr JSNative set_instances = with_number<&XHost::set_instances>;
constexpr JSNative remove_instance = with_number<&XHost::remove_instance>;

// Defines a global the script can read but not assign; an existing global
// that cannot be redefined keeps its value.
bool define_global(JSContext* cx, JS::HandleObject global, const std::string& name, JSObject* value) {
  if (value == nullptr) return false;
  JS::RootedObject object(cx, value);
  JS::Rooted<mozilla::Maybe<JS::PropertyDescriptor>> existing(cx);
  if (!JS_GetOwnPropertyDescriptor(cx, global, name.c_str(), &existing)) return false;
  if (existing.isSome() && !existing->configurable()) return true;
  return JS_DefineProperty(cx, global, name.c_str(), object, JSPROP_READONLY);
}

}  // namespace

namespace {

// The minimum and maximum (-1 for none) of the instances named `name` under
// `parent`, as the first of them has them.
std::pair<double, double> occurrences(const XHost& host, std::size_t parent, std::string_view name) {
  double min = 0;
  double max = -1;
  if (const auto first = instances(host.nodes, parent, name); !first.empty()) {
    const HNode& node = host.nodes[first.front()];
    min = static_cast<double>(node.min);
    if (node.max) max = static_cast<double>(*node.max);
  }
  return {min, max};
}

JSObject* manager_with(JSContext* cx, std::size_t parent, std::string_view name, double min, double max);

}  // namespace

JSObject* instance_manager(JSContext* cx, std::size_t parent, std::string_view name) {
  XHost* h = xhost(cx);
  if (h == nullptr) return nullptr;
  // Read once, when the manager is made.
  const auto [min, max] = occurrences(*h, parent, name);
  return manager_with(cx, parent, name, min, max);
}

namespace {

JSObject* manager_with(JSContext* cx, std::size_t parent, std::string_view name, double min, double max) {
  JS::RootedObject captured(cx, JS_NewPlainObject(cx));
  JS::RootedString name_string(cx, detail::new_string(cx, name));
  if (!captured || !name_string || !JS_DefineProperty(cx, captured, "parent", static_cast<double>(parent), 0) ||
      !JS_DefineProperty(cx, captured, "name", name_string, 0))
    return nullptr;

  JS::RootedObject manager(cx, JS_NewPlainObject(cx));
  JS::RootedObject getter(cx, capturing_function(cx, count_get, 0, "count", captured));
  JS::RootedObject setter(cx, capturing_function(cx, set_instances, 1, "count", captured));
  if (!manager || !getter || !setter || !JS_DefineProperty(cx, manager, "min", min, JSPROP_READONLY) ||
      !JS_DefineProperty(cx, manager, "max", max, JSPROP_READONLY) ||
      !JS_DefineProperty(cx, manager, "count", getter, setter, 0))
    return nullptr;
  struct Function {
    const char* name;
    JSNative call;
    unsigned nargs;
  };
  static constexpr Function kFunctions[] = {
      {"addInstance", add_instance, 1},   {"insertInstance", add_instance, 1}, {"removeInstance", remove_instance, 1},
      {"setInstances", set_instances, 1}, {"moveInstance", noop, 2},
  };
  JS::RootedObject function(cx);
  for (const Function& f : kFunctions) {
    function = capturing_function(cx, f.call, f.nargs, f.name, captured);
    if (!function || !JS_DefineProperty(cx, manager, f.name, function, 0)) return nullptr;
  }
  JS::RootedString class_name(cx, detail::new_string(cx, "instanceManager"));
  if (!class_name || !JS_DefineProperty(cx, manager, "className", class_name, JSPROP_READONLY)) return nullptr;
  return manager;
}

}  // namespace

namespace {

// The script object of `source` made by the run's maker, or null with an
// error pending.
JSObject* script_object(JSContext* cx, JS::HandleObject global, JS::HandleObject maker, const XfaScriptObject& object) {
  JS::RootedValue base(cx, JS::NullValue());
  // A form's own "util" keeps the formatting functions it does not declare.
  if (object.name == "util" && !JS_GetProperty(cx, global, "util", &base)) return nullptr;
  JS::RootedString source(cx, detail::new_string(cx, object.source));
  if (!source) return nullptr;
  JS::RootedValueArray<2> args(cx);
  args[0].setString(source);
  args[1].set(base);
  JS::RootedValue function(cx, JS::ObjectValue(*maker));
  JS::RootedValue made(cx);
  if (!JS_CallFunctionValue(cx, nullptr, function, args, &made)) return nullptr;
  if (!made.isObject()) {
    detail::error(cx, "a script object could not be made");
    return nullptr;
  }
  return &made.toObject();
}

}  // namespace

namespace {

bool takes_name(std::string_view name) { return is_identifier(name) && !reserved(name) && name != "__proto__"; }

// Whether a child of the levels below `level` takes `name` before it.
bool taken_below(const XHost& host, const NameScopes& scopes, std::size_t level, std::string_view name) {
  for (std::size_t below = 0; below < level; ++below) {
    const NameScopes::Level& at = scopes.levels[below];
    if (std::find(at.defined.begin(), at.defined.end(), name) != at.defined.end()) return true;
    for (const std::size_t child : host.nodes[at.scope].children)
      if (child < host.nodes.size() && host.nodes[child].name == name && takes_name(name)) return true;
  }
  return false;
}

// The global `key` names: the first child in scope order whose name it is,
// or the manager of the first repeatable instances named after its "_", as
// long as no script object or nearer child took that name first.
std::optional<GlobalName> scope_name(const XHost& host, const NameScopes& scopes, std::string_view key) {
  const bool manager = key.size() > 1 && key.front() == '_' && key != "__proto__" && !reserved(key);
  const std::string_view base = manager ? key.substr(1) : std::string_view();
  bool key_taken = false;
  bool base_taken = false;
  for (const NameScopes::Level& level : scopes.levels) {
    for (const std::string& name : level.defined) {
      key_taken = key_taken || name == key;
      base_taken = base_taken || (manager && name == base);
    }
    if (level.scope >= host.nodes.size()) continue;
    for (const std::size_t child : host.nodes[level.scope].children) {
      if (child >= host.nodes.size()) continue;
      const HNode& node = host.nodes[child];
      const bool is_key = node.name == key;
      if (!is_key && !(manager && node.name == base)) continue;
      if (!takes_name(node.name)) continue;
      if (is_key) {
        if (!key_taken) return GlobalName{GlobalName::Node, child, 0, 0};
        continue;
      }
      if (base_taken) continue;
      base_taken = true;
      // Instances are removed only by the run, after the names were given:
      // the manager stands as it did then.
      if (node.repeatable) {
        const auto [min, max] = occurrences(host, level.scope, base);
        return GlobalName{GlobalName::Manager, level.scope, min, max};
      }
    }
  }
  return std::nullopt;
}

}  // namespace

bool define_node_names(JSContext* cx, JS::HandleObject global, const XHost& host, JS::HandleObject script_maker) {
  detail::ContextData* data = detail::context_data(cx);
  if (data == nullptr || data->xfa_objects == nullptr) {
    detail::error(cx, "the XFA script host is not set up");
    return false;
  }
  NameScopes& scopes = data->xfa_objects->names;
  scopes = NameScopes{};
  const std::vector<HNode>& nodes = host.nodes;
  std::optional<std::size_t> at = host.current;
  for (std::size_t level = 0; at && *at < nodes.size() && level <= kMaxScopeAncestors; ++level) {
    const std::size_t scope = *at;
    NameScopes::Level& here = scopes.levels.emplace_back();
    here.scope = scope;
    // A subform's script objects come before its children's names. They may
    // take "util", the name forms commonly give their helpers, but no other
    // name the host keeps; a source the pre-check refuses is not defined.
    for (const XfaScriptObject& object : nodes[scope].scripts) {
      const std::string& name = object.name;
      if (!script_maker || !is_identifier(name) || (reserved(name) && name != "util") || name == "__proto__") continue;
      const bool defined = std::any_of(scopes.levels.begin(), scopes.levels.end(), [&](const NameScopes::Level& l) {
        return std::find(l.defined.begin(), l.defined.end(), name) != l.defined.end();
      });
      if (defined || taken_below(host, scopes, level, name) || refuse(object.source)) continue;
      if (!define_global(cx, global, name, script_object(cx, global, script_maker, object))) return false;
      here.defined.push_back(name);
    }
    at = nodes[scope].parent;
  }
  scopes.ready = true;
  return true;
}

bool resolve_node_name(JSContext* cx, JS::HandleObject global, JS::HandleId id, bool* resolved) {
  *resolved = false;
  detail::ContextData* data = detail::context_data(cx);
  if (id.isString() && data != nullptr && data->xfa_objects != nullptr && data->xfa_objects->names.ready &&
      data->xhost != nullptr) {
    NameScopes& scopes = data->xfa_objects->names;
    JS::RootedValue key(cx, JS::StringValue(id.toString()));
    auto name = detail::text(cx, key);
    if (!name) return false;
    if (!scopes.made.contains(*name)) {
      if (const auto entry = scope_name(*data->xhost, scopes, *name)) {
        // Made once: the global holds it from now on.
        scopes.made.insert(*name);
        JS::RootedObject value(cx, entry->kind == GlobalName::Node
                                       ? node_object(cx, entry->index)
                                       : manager_with(cx, entry->index, name->substr(1), entry->min, entry->max));
        if (!value || !JS_DefinePropertyById(cx, global, id, value, JSPROP_READONLY)) return false;
        *resolved = true;
        return true;
      }
    }
  }
  return JS_ResolveStandardClass(cx, global, id, resolved);
}

}  // namespace tavrel::js::xfa
