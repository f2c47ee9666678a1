// Node objects, node lists and resolvers of XFA JavaScript. A node object is
// a proxy over a plain object that holds nothing but the node's index: every
// read asks the host at that moment and every write goes to it, so that all
// objects of one node agree. Only values, presence and access can be
// written; other writes are taken and ignored.
#include <js/Array.h>
#include <js/Conversions.h>
#include <js/PropertyAndElement.h>
#include <js/Proxy.h>
#include <js/Wrapper.h>
#include <jsfriendapi.h>

#include <cmath>
#include <string>
#include <unordered_map>

#include "context.h"
#include "convert.h"
#include "js/xfa_som.h"
#include "xfa_objects.h"

namespace tavrel::js::xfa {

namespace {

// Indexed by a node's kind, so the order must match the host's kind numbers: kind 2 reads as
// "field". A kind of 6 or more, past the end, reads as "subform" in node_get.
constexpr const char* kClassNames[] = {"form", "subform", "field", "exclGroup", "draw", "area"};

// What a key of a node object reads.
enum class Member {
  Name,
  Som,
  Presence,
  Access,
  Formatted,
  Value,
  IsNull,
  ClassName,
  Mandatory,
  Index,
  NodeIndex,
  Parent,
  Nodes,
  All,
  InstanceManager,
  ResolveNode,
  ResolveNodes,
  ToString,
  Recalculate,
  Remerge,
  Noop,
  Placeholder,
  // Reads as undefined. Without an entry of its own, "length" would fall through to the search for
  // a child of that name.
  Length,
};

// Built once, at the first access. The keys are views of string literals, which outlive the table;
// a key made at run time would need storage of its own. A key listed here wins over a child of the
// same name, because node_get searches children after the table has no match.
const std::unordered_map<std::string_view, Member>& members() {
  static const std::unordered_map<std::string_view, Member> table = [] {
    std::unordered_map<std::string_view, Member> t = {
        {"name", Member::Name},
        {"somExpression", Member::Som},
        {"presence", Member::Presence},
        {"access", Member::Access},
        {"formattedValue", Member::Formatted},
        {"value", Member::Value},
        {"rawValue", Member::Value},
        {"isNull", Member::IsNull},
        {"className", Member::ClassName},
        {"mandatory", Member::Mandatory},
        {"index", Member::Index},
        {"instanceIndex", Member::Index},
        {"__xfaNode", Member::NodeIndex},
        {"parent", Member::Parent},
        {"nodes", Member::Nodes},
        {"all", Member::All},
        {"instanceManager", Member::InstanceManager},
        {"resolveNode", Member::ResolveNode},
        {"resolveNodes", Member::ResolveNodes},
        {"toString", Member::ToString},
        {"valueOf", Member::ToString},
        {"toJSON", Member::ToString},
        {"recalculate", Member::Recalculate},
        {"remerge", Member::Remerge},
        {"length", Member::Length},
    };
    for (const char* key :
         {"execCalculate", "execValidate", "execInitialize", "execEvent", "clone", "loadXML", "saveXML", "getElement",
          "setElement", "getAttribute", "setAttribute", "isPropertySpecified"})
      t.emplace(key, Member::Noop);
    // Parts of a node the host does not model.
    for (const char* key : {"h",
                            "w",
                            "x",
                            "y",
                            "ui",
                            "font",
                            "para",
                            "bind",
                            "keep",
                            "minH",
                            "maxH",
                            "minW",
                            "maxW",
                            "desc",
                            "items",
                            "model",
                            "event",
                            "border",
                            "margin",
                            "assist",
                            "format",
                            "layout",
                            "locale",
                            "extras",
                            "caption",
                            "colSpan",
                            "validate",
                            "relevant",
                            "dataNode",
                            "fillColor",
                            "fontColor",
                            "editValue",
                            "calculate",
                            "traversal",
                            "oneOfChild",
                            "borderColor",
                            "defaultValue",
                            "selectedIndex"})
      t.emplace(key, Member::Placeholder);
    return t;
  }();
  return table;
}

// An exact match, case included: "Hidden" is no presence, so node_set leaves the node's presence
// as it was and records no effect.
bool is_presence(std::string_view text) {
  return text == "visible" || text == "invisible" || text == "hidden" || text == "inactive";
}

bool is_access(std::string_view text) {
  return text == "open" || text == "readOnly" || text == "protected" || text == "nonInteractive";
}

// Lets a caller pass on the result of a making function directly: null means that it failed, and
// becomes the false that tells the engine so.
bool set_object(JS::MutableHandleValue out, JSObject* object) {
  if (object == nullptr) return false;
  out.setObject(*object);
  return true;
}

// Makes a new function at each read, so node.toString === node.toString is false. Nothing is
// captured: the native has to find its node through the call's `this`, unlike the functions made
// by capturing_function.
bool set_function(JSContext* cx, JS::MutableHandleValue out, JSNative call, unsigned nargs, const char* name) {
  JSFunction* function = JS_NewFunction(cx, call, nargs, 0, name);
  return set_object(out, function ? JS_GetFunctionObject(function) : nullptr);
}

// The key of a property access as text; none for a symbol.
bool key_text(JSContext* cx, JS::HandleId id, std::optional<std::string>& key) {
  // Keeps two outcomes apart: true with no key is a symbol, false is a failed conversion. An
  // integer key becomes its digits, so node[0] looks for "0".
  key.reset();
  if (id.isSymbol()) return true;
  JS::RootedValue value(cx);
  if (!JS_IdToValue(cx, id, &value)) return false;
  key = detail::text(cx, value);
  return key.has_value();
}

// The node's value as scripts read it: null when empty, a number for a
// numeric node whose text is one written plainly, else the text.
bool value_js(JSContext* cx, const HNode* node, JS::MutableHandleValue out) {
  if (node == nullptr || node->value.empty()) {
    out.setNull();
    return true;
  }
  if (node->numeric) return detail::set_value_text(cx, out, node->value);
  return detail::set_string(cx, out, node->value);
}

bool node_get(JSContext* cx, JS::HandleObject target, JS::HandleId id, JS::MutableHandleValue vp);
bool node_set(JSContext* cx, JS::HandleObject target, JS::HandleId id, JS::HandleValue value);

// Holds no state of its own, so one handler serves the proxies of all nodes; the index sits in
// each proxy's target. Operations not overridden here go to that target, so Object.keys(node) is
// empty: the target's one property is not enumerable.
class NodeHandler final : public ::js::ForwardingProxyHandler {
 public:
  // Its address, not its value, is what marks the handler family.
  static const char kFamily;
  constexpr NodeHandler() : ForwardingProxyHandler(&kFamily) {}

  bool get(JSContext* cx, JS::HandleObject proxy, JS::HandleValue, JS::HandleId id,
           JS::MutableHandleValue vp) const override {
    JS::RootedObject target(cx, ::js::GetProxyTargetObject(proxy));
    return node_get(cx, target, id, vp);
  }
  bool set(JSContext* cx, JS::HandleObject proxy, JS::HandleId id, JS::HandleValue v, JS::HandleValue,
           JS::ObjectOpResult& result) const override {
    JS::RootedObject target(cx, ::js::GetProxyTargetObject(proxy));
    // An ignored write also reports success, so that an assignment in strict code does not throw.
    // False is left for real failures, such as a value whose conversion to text throws.
    return node_set(cx, target, id, v) && result.succeed();
  }
  // Every key is there: `"x" in node` is true.
  bool has(JSContext*, JS::HandleObject, JS::HandleId, bool* bp) const override {
    *bp = true;
    return true;
  }
  // Nothing to finalize.
  bool canNurseryAllocate() const override { return true; }
};

// The single handler defined below doubles as the mark of a node object: node_index_of compares a
// proxy's handler with its address.
const char NodeHandler::kFamily = 0;
const NodeHandler kNodeHandler;

// The node of a proxy's target and the key of an access to it as text (none
// for a symbol); false with an error pending.
bool access_of(JSContext* cx, JS::HandleObject target, JS::HandleId id, std::optional<std::size_t>& index,
               std::optional<std::string>& key) {
  JS::RootedValue target_value(cx, JS::ObjectValue(*target));
  index = node_index(cx, target_value);
  return index && key_text(cx, id, key);
}

// Looks a key up in a fixed order: the member table, then "_" names, then children. What does not
// exist reads as undefined, and false is returned only when something failed. The host is fetched
// anew at each read, since the proxy keeps nothing but the index.
bool node_get(JSContext* cx, JS::HandleObject target, JS::HandleId id, JS::MutableHandleValue vp) {
  std::optional<std::size_t> index;
  std::optional<std::string> key;
  if (!access_of(cx, target, id, index, key)) return false;
  vp.setUndefined();
  // A symbol reads as undefined. For Symbol.toPrimitive this makes the language fall back on
  // valueOf and toString, which give the node's text.
  if (!key) return true;
  XHost* h = xhost(cx);
  if (h == nullptr) return false;
  // An index past the nodes is not an error: the object simply has no members.
  if (*index >= h->nodes.size()) return true;
  const HNode& node = h->nodes[*index];

  const auto& table = members();
  const auto found = table.find(*key);
  if (found == table.end()) {
    // "_b" is the manager of the b instances below, when there are any; any
    // other key the first child of that name.
    if (key->starts_with('_')) {
      // For "_row" the name is "row". It is a view into the key, which lives until the manager has
      // been made.
      const std::string_view name = std::string_view(*key).substr(1);
      if (!child_named(h->nodes, *index, name)) return true;
      return set_object(vp, instance_manager(cx, *index, name));
    }
    // A missing child leaves the undefined set above, not null, so a script can test for it with
    // typeof.
    const auto child = child_named(h->nodes, *index, *key);
    return !child || set_node(cx, vp, child);
  }
  switch (found->second) {
    case Member::Name: return detail::set_string(cx, vp, node.name);
    case Member::Som: return detail::set_string(cx, vp, node.som);
    case Member::Presence: return detail::set_string(cx, vp, node.presence);
    case Member::Access: return detail::set_string(cx, vp, node.access);
    case Member::Formatted: return detail::set_string(cx, vp, node.value);
    // Differs from formattedValue for the same node: an empty value is null here and "" there, and
    // a numeric node may give a number here but text there.
    case Member::Value: return value_js(cx, &node, vp);
    case Member::IsNull: vp.setBoolean(node.value.empty()); return true;
    case Member::ClassName:
      return detail::set_string(cx, vp, node.kind < std::size(kClassNames) ? kClassNames[node.kind] : "subform");
    case Member::Mandatory: return detail::set_string(cx, vp, "disabled");
    case Member::Index: vp.setNumber(static_cast<double>(node.index)); return true;
    case Member::NodeIndex: vp.setNumber(static_cast<double>(*index)); return true;
    case Member::Parent: return set_node(cx, vp, node.parent);
    case Member::Nodes: {
      std::vector<std::size_t> children;
      // Leaves out removed instances, which stay among the children and are merely marked, so a
      // position in this list can differ from one in node.children.
      for (const std::size_t child : node.children)
        if (child < h->nodes.size() && !h->nodes[child].removed) children.push_back(child);
      return set_object(vp, list_object(cx, children));
    }
    case Member::All:
      // The instances are those under the same parent with this node's name; a node without a
      // parent is a list of itself.
      return set_object(vp, list_object(cx, node.parent ? instances(h->nodes, *node.parent, node.name)
                                                        : std::vector<std::size_t>{*index}));
    case Member::InstanceManager: {
      if (!node.parent) return true;
      const std::size_t parent = *node.parent;
      // The manager is made from copies of the parent and the name, not through the reference into
      // the host's nodes.
      const std::string name = node.name;
      return set_object(vp, instance_manager(cx, parent, name));
    }
    // The function carries the index, so it works detached from its node: var r =
    // node.resolveNode; r("a") still resolves from this node.
    case Member::ResolveNode: return set_object(vp, resolver(cx, *index, false));
    case Member::ResolveNodes: return set_object(vp, resolver(cx, *index, true));
    // Shared by toString, valueOf and toJSON, all giving text. With the value "5" in a numeric
    // node, node + 1 is therefore "51", whereas node.rawValue + 1 is 6.
    case Member::ToString: return set_function(cx, vp, node_to_string, 0, key->c_str());
    case Member::Recalculate: return set_function(cx, vp, recalculate, 1, "recalculate");
    case Member::Remerge: return set_function(cx, vp, relayout, 0, "remerge");
    case Member::Noop: return set_function(cx, vp, noop, 0, key->c_str());
    case Member::Placeholder: {
      detail::ContextData* data = detail::context_data(cx);
      if (data == nullptr || data->xfa_objects == nullptr || !data->xfa_objects->sink) return true;
      return JS_GetPropertyById(cx, data->xfa_objects->sink, id, vp);
    }
    case Member::Length: return true;
  }
  return true;
}

// The value is converted before the host is looked at, because converting an object can run script
// that changes nodes. The conversion comes before the key is looked up as well, so a toString that
// throws fails even a write that would be ignored.
bool node_set(JSContext* cx, JS::HandleObject target, JS::HandleId id, JS::HandleValue value) {
  std::optional<std::size_t> index;
  std::optional<std::string> key;
  if (!access_of(cx, target, id, index, key)) return false;
  if (!key) return true;
  // One character more than a value keeps, so that the cut is noted.
  auto text = detail::text_prefix(cx, value, kMaxValueChars + 1);
  if (!text) return false;
  XHost* h = xhost(cx);
  if (h == nullptr) return false;
  if (*index >= h->nodes.size()) return true;
  const auto found = members().find(*key);
  // A child's name is no member, so assigning to it does not set the child's value.
  if (found == members().end()) return true;
  const Member member = found->second;
  if (member == Member::Value || member == Member::Formatted) {
    // These three are taken before set_value changes them; the differences afterwards tell what
    // happened to the effect.
    const std::uint64_t before = h->nodes[*index].value.size();
    const std::size_t effects = h->effects.size();
    const std::uint64_t dropped = h->dropped_changes;
    if (!h->set_value(*index, *text)) return true;
    // The node keeps the text, and so does its effect: a new one, or the
    // one it replaced, which held the previous text.
    const std::uint64_t after = h->nodes[*index].value.size();
    const bool appended = h->effects.size() > effects;
    // No new effect and no dropped change means that an earlier effect now holds the new text.
    const bool replaced = !appended && h->dropped_changes == dropped;
    // Text going from 3 to 5 bytes: with a new effect, gain is 10 and loss 3, so 7 more are kept;
    // with a replaced one, 10 against 6 gives 4; with a dropped one, 5 against 3 gives 2.
    const std::uint64_t gain = after + (appended || replaced ? after : 0);
    const std::uint64_t loss = before + (replaced ? before : 0);
    // The numbers are unsigned, so the larger must come first or the difference would wrap. Going
    // from 9 to 2 bytes with a replaced effect releases 18 - 4 = 14.
    if (gain >= loss) return keep(cx, gain - loss);
    release(cx, loss - gain);
    return true;
  }
  if (h->gone(*index)) return true;
  HNode& node = h->change(*index);
  if (member == Member::Presence && is_presence(*text)) {
    // The node takes a copy first, since the effect then moves the text away.
    node.presence = *text;
    h->push(XfaEffect{XfaEffect::SetPresence{node.som, std::move(*text)}});
  } else if (member == Member::Access && is_access(*text)) {
    node.access = *text;
    h->push(XfaEffect{XfaEffect::SetAccess{node.som, std::move(*text)}});
  }
  return true;
}

// Turns a position into a node object, made anew at each call from the index in the captured
// array. A position that is missing, not finite, negative or past the end gives null.
bool list_item(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  // Before the result takes the callee's place.
  JS::RootedObject list(cx, captured_of(args));
  double at = 0;
  if (!JS::ToNumber(cx, args.get(0), &at)) return false;
  args.rval().setNull();
  if (!list || !std::isfinite(at) || at < 0) return true;
  std::uint32_t length = 0;
  if (!JS::GetArrayLength(cx, list, &length)) return false;
  // Fractions are dropped, so item(1.9) is item(1). The comparison with the length is done on the
  // double, before the cast, as a large position such as 1e10 does not fit 32 bits.
  const double position = std::trunc(at);
  if (position >= length) return true;
  JS::RootedValue entry(cx);
  if (!JS_GetElement(cx, list, static_cast<std::uint32_t>(position), &entry)) return false;
  return set_node(cx, args.rval(), entry.isNumber() ? detail::to_index(entry.toNumber()) : 0);
}

// One native behind both resolveNode and resolveNodes; the captured object says where to start and
// which of the two was called.
bool resolve(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  JS::RootedObject captured(cx, captured_of(args));
  if (!captured) return detail::error(cx, "not an XFA node");
  JS::RootedValue from_value(cx);
  JS::RootedValue many_value(cx);
  double from = 0;
  if (!JS_GetProperty(cx, captured, "from", &from_value) || !JS::ToNumber(cx, from_value, &from) ||
      !JS_GetProperty(cx, captured, "many", &many_value))
    return false;
  const bool many = JS::ToBoolean(many_value);
  auto expression = detail::text(cx, args.get(0));
  if (!expression) return false;
  XHost* h = xhost(cx);
  if (h == nullptr) return false;
  // Resolved at each call against the host as it then is. Finding nothing gives an empty list for
  // resolveNodes and null for resolveNode.
  const std::vector<std::size_t> found = resolve_som(*h, detail::to_index(from), *expression);
  if (many) return set_object(args.rval(), list_object(cx, found));
  return set_node(cx, args.rval(), found.empty() ? std::nullopt : std::optional(found.front()));
}

}  // namespace

// The captured object sits in a reserved slot of the function, where scripts cannot reach it and
// the collector keeps it alive as long as the function. Plain native functions have no such slot,
// hence the special constructor.
JSObject* capturing_function(JSContext* cx, JSNative call, unsigned nargs, const char* name,
                             JS::HandleObject captured) {
  JSFunction* function = ::js::NewFunctionWithReserved(cx, call, nargs, 0, name);
  if (function == nullptr) return nullptr;
  JSObject* object = JS_GetFunctionObject(function);
  ::js::SetFunctionNativeReserved(object, 0, JS::ObjectValue(*captured));
  return object;
}

// Meant for calls of functions made by capturing_function, which have the slot read here.
JSObject* captured_of(const JS::CallArgs& args) {
  const JS::Value& slot = ::js::GetFunctionNativeReserved(&args.callee(), 0);
  return slot.isObject() ? &slot.toObject() : nullptr;
}

// The index is not checked against the host; readers do that at each access. Being read-only and
// permanent on the target, it cannot be changed by a script to make the object stand for another
// node.
JSObject* node_object(JSContext* cx, std::size_t index) {
  JS::RootedObject target(cx, JS_NewPlainObject(cx));
  if (!target ||
      !JS_DefineProperty(cx, target, "__xfaNode", static_cast<double>(index), JSPROP_READONLY | JSPROP_PERMANENT))
    return nullptr;
  JS::RootedValue held(cx, JS::ObjectValue(*target));
  ::js::ProxyOptions options;
  // The prototype is the target's, as for any proxy of the language.
  options.setLazyProto(true);
  return ::js::NewProxyObject(cx, &kNodeHandler, held, nullptr, options);
}

bool set_node(JSContext* cx, JS::MutableHandleValue out, std::optional<std::size_t> index) {
  if (!index) {
    out.setNull();
    return true;
  }
  return set_object(out, node_object(cx, *index));
}

// A plain object {__xfaNode: 3} designates node 3 too. One without the key reads undefined, which
// converts to NaN and so counts as no node. The index may lie past the host's nodes, so callers
// must check it before use.
bool node_index_of(JSContext* cx, JS::HandleValue value, std::optional<std::size_t>& index) {
  index.reset();
  if (!value.isObject()) return true;
  JS::RootedObject object(cx, &value.toObject());
  // A node object answers from its target without a trip through its
  // handler; any other object is asked.
  if (::js::IsProxy(object) && ::js::GetProxyHandler(object) == &kNodeHandler)
    object = ::js::GetProxyTargetObject(object);
  JS::RootedValue held(cx);
  double number = 0;
  if (!JS_GetProperty(cx, object, "__xfaNode", &held) || !JS::ToNumber(cx, held, &number)) return false;
  if (!std::isfinite(number) || number < 0) return true;
  index = detail::to_index(number);
  return true;
}

// No value means that an error is pending in either case, so callers can return false at once.
std::optional<std::size_t> node_index(JSContext* cx, JS::HandleValue value) {
  std::optional<std::size_t> index;
  if (!node_index_of(cx, value, index)) return std::nullopt;
  if (!index) detail::error(cx, "not an XFA node");
  return index;
}

// Works on the call's `this`, whatever object it is, and throws when that is no node. A numeric
// value is given as text too, and an index past the nodes as the empty text.
bool node_to_string(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  const auto index = node_index(cx, args.thisv());
  if (!index) return false;
  XHost* h = xhost(cx);
  if (h == nullptr) return false;
  return detail::set_string(cx, args.rval(), *index < h->nodes.size() ? h->nodes[*index].value : std::string());
}

// The indices go into an array that only the "item" function holds; the script sees "length" and
// "item", so list[0] is undefined. Nodes added later do not appear in the list.
JSObject* list_object(JSContext* cx, const std::vector<std::size_t>& indices) {
  JS::RootedValueVector entries(cx);
  if (!entries.reserve(indices.size())) return nullptr;
  // Cannot fail, as the room was reserved above and a number value needs no allocation.
  for (const std::size_t i : indices) entries.infallibleAppend(JS::NumberValue(static_cast<double>(i)));
  JS::RootedObject array(cx, JS::NewArrayObject(cx, entries));
  if (!array) return nullptr;
  JS::RootedObject item(cx, capturing_function(cx, list_item, 1, "item", array));
  JS::RootedObject list(cx, JS_NewPlainObject(cx));
  if (!item || !list || !JS_DefineProperty(cx, list, "length", static_cast<double>(indices.size()), JSPROP_READONLY) ||
      !JS_DefineProperty(cx, list, "item", item, 0))
    return nullptr;
  return list;
}

// The start is fixed when the function is made: a later change of the host's current node does not
// move it. The captured object is not visible to scripts.
JSObject* resolver(JSContext* cx, std::size_t from, bool many) {
  JS::RootedObject captured(cx, JS_NewPlainObject(cx));
  if (!captured || !JS_DefineProperty(cx, captured, "from", static_cast<double>(from), 0) ||
      !JS_DefineProperty(cx, captured, "many", many ? JS::TrueHandleValue : JS::FalseHandleValue, 0))
    return nullptr;
  return capturing_function(cx, resolve, 1, many ? "resolveNodes" : "resolveNode", captured);
}

JSObject* xfa_resolve(JSContext* cx) {
  XHost* h = xhost(cx);
  return h ? resolver(cx, h->current, true) : nullptr;
}

}  // namespace tavrel::js::xfa
