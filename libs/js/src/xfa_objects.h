// The script objects through which XFA JavaScript reaches the form: node
// objects (proxies that carry only a node's index and ask the host at every
// read and write), node lists, resolvers, instance managers and the globals
// named after nodes; and the host functions they share with the host
// objects of a run.
#pragma once

#include <jsapi.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "js/xfa_host.h"

namespace tavrel::js::xfa {

// A global named after a node, made when a script first reads it: the node
// object of `index`, or the instance manager of the instances of the name
// (without its "_") under `index`, with their minimum and maximum.
struct GlobalName {
  enum Kind : std::uint8_t { Node, Manager } kind = Node;
  std::size_t index = 0;
  double min = 0, max = -1;
};

// The scopes whose children's names become globals, as they stood when the
// run's globals were defined: each scope's children (the nearest scope
// first) and the script objects defined at each level. A name is looked up
// in them when a script first reads it, so that a run of a form of many
// fields does not list every sibling's name.
struct NameScopes {
  // A scope's children are read from the host when a name is looked up: a
  // run only adds instances after those of their name and marks removed
  // ones, which leaves the first child of each name where it was, and a copy
  // of a large form's children would cost each run as much as the form.
  struct Level {
    std::size_t scope = 0;
    std::vector<std::string> defined;
  };
  std::vector<Level> levels;
  // Names made globals this run: each is made once.
  std::unordered_set<std::string> made;
  bool ready = false;
};

// What one run keeps rooted for the objects it makes: the placeholder that
// stands for the parts of the object model the host does not model; and the
// scopes of the node names not yet made globals.
struct XfaObjects {
  explicit XfaObjects(JSContext* cx) : sink(cx) {}
  JS::PersistentRootedObject sink;
  NameScopes names;
};

// The host of the running context, or none with the script's TypeError
// "the XFA script host is not set up" pending.
XHost* xhost(JSContext* cx);
// Counts `bytes` of text the host now keeps; false (the run ends at its
// memory limit) when that passes the limit.
bool keep(JSContext* cx, std::uint64_t bytes);
// Tells the run that the host gave back `bytes` of text it kept.
void release(JSContext* cx, std::uint64_t bytes);

// Host functions that node objects offer too.
bool recalculate(JSContext* cx, unsigned argc, JS::Value* vp);
bool relayout(JSContext* cx, unsigned argc, JS::Value* vp);
bool noop(JSContext* cx, unsigned argc, JS::Value* vp);

// A native function that carries `captured` for its calls, and what the
// called one carries (read it before setting the call's result, which
// takes the callee's place).
JSObject* capturing_function(JSContext* cx, JSNative call, unsigned nargs, const char* name, JS::HandleObject captured);
JSObject* captured_of(const JS::CallArgs& args);

// A new node object for `index` (a new proxy each time).
JSObject* node_object(JSContext* cx, std::size_t index);
// Sets `out` to the node object of `index`, or to null for none.
bool set_node(JSContext* cx, JS::MutableHandleValue out, std::optional<std::size_t> index);
// The node a script value designates: an object whose "__xfaNode" reads as
// a finite number that is not negative. False with an error pending when
// reading it failed; true with none when the value is no node.
bool node_index_of(JSContext* cx, JS::HandleValue value, std::optional<std::size_t>& index);
// The same, with the TypeError "not an XFA node" pending for a value that
// is no node.
std::optional<std::size_t> node_index(JSContext* cx, JS::HandleValue value);

// toString, valueOf and toJSON of node objects: the node's value text.
bool node_to_string(JSContext* cx, unsigned argc, JS::Value* vp);

// A list object over a snapshot of node indices: "length" and "item(i)".
JSObject* list_object(JSContext* cx, const std::vector<std::size_t>& indices);
// resolveNode (one node or null) or, with `many`, resolveNodes (a list),
// resolving from `from`.
JSObject* resolver(JSContext* cx, std::size_t from, bool many);
// resolveNodes from the host's current node.
JSObject* xfa_resolve(JSContext* cx);

// The instance manager of the instances named `name` under `parent`.
JSObject* instance_manager(JSContext* cx, std::size_t parent, std::string_view name);

// Gives the names of the children of the current node and of its ancestors
// (the nearest first) to globals holding their node objects, with "_" names
// for the instance managers of repeatable ones, each made when first read
// (the global must resolve through resolve_node_name); before each node's
// children, its script objects, defined at once, each made by calling
// `script_maker` with the source and the object whose members it falls back
// on (none defined when the maker is null).
bool define_node_names(JSContext* cx, JS::HandleObject global, const XHost& host, JS::HandleObject script_maker);
// The resolve hook of a run's global: a node name not yet read becomes its
// global, any other name is resolved as the engine's standard ones.
bool resolve_node_name(JSContext* cx, JS::HandleObject global, JS::HandleId id, bool* resolved);

}  // namespace tavrel::js::xfa
