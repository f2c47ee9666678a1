// FormCalc references to the form: special names, SOM names, member access
// on nodes and the host objects, indexes, descendant searches, assignments
// to nodes, and the method calls of the host, layout and instance managers.
#include <cmath>
#include <limits>

#include "formcalc_interp.h"
#include "js/xfa_som.h"
#include "platform/text.h"

namespace tavrel::js::formcalc {

namespace {

// Shared by list_push, gather and node_member, so that passing kMaxListValues fails with the same
// text wherever a list is built.
std::string too_long_list() { return "a list is too long"; }

// A count or position from a number: none for NaN, infinities and negative
// numbers (minus zero is zero); fractions truncated, saturating.
std::optional<std::uint64_t> whole_count(double n) {
  // Minus zero passes because -0.0 < 0 is false. A small negative such as -0.5 gives none; it is
  // not truncated to 0.
  if (!std::isfinite(n) || n < 0) return std::nullopt;
  // The literal rounds to 2^64 as a double, so whatever reaches the cast below is under 2^64.
  // Casting a larger double to a 64-bit integer would be undefined behaviour.
  if (n >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(n);
}

// Indexed by HNode::kind in node_member, so the order must match the kind numbers. A kind of 6 or
// more is reported as entry 1, "subform".
constexpr std::string_view kClassNames[] = {"form", "subform", "field", "exclGroup", "draw", "area"};

// The match is case-sensitive. node_member asks this before it looks for children, so reading one
// of these names through it gives Unsupported even when a child has that name.
bool unmodelled_property(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "h",         "w",         "x",          "y",           "ui",           "font",          "para",      "bind",
      "keep",      "minH",      "maxH",       "minW",        "maxW",         "desc",          "items",     "model",
      "event",     "border",    "margin",     "assist",      "format",       "layout",        "locale",    "extras",
      "caption",   "colSpan",   "validate",   "relevant",    "dataNode",     "fillColor",     "fontColor", "editValue",
      "calculate", "traversal", "oneOfChild", "borderColor", "defaultValue", "selectedIndex",
  };
  for (std::string_view n : kNames)
    if (n == name) return true;
  return false;
}

}  // namespace

// An argument is evaluated when a method asks for it, not before the call. One that is missing
// gives a default Val rather than an error, and one nobody asks for is not evaluated at all.
Fallible<Val> Interp::arg(std::span<const Expr> args, std::size_t at) {
  if (at >= args.size()) return Val{};
  auto v = eval(args[at]);
  if (!v) return v;
  return take(std::move(*v));
}

Fallible<double> Interp::arg_num(std::span<const Expr> args, std::size_t at) {
  auto v = arg(args, at);
  if (!v) return std::unexpected(std::move(v.error()));
  return to_num(*v);
}

Fallible<std::string> Interp::arg_str(std::span<const Expr> args, std::size_t at) {
  auto v = arg(args, at);
  if (!v) return std::unexpected(std::move(v.error()));
  return to_str(*v);
}

// Flattens nested lists depth first with an explicit stack, so deep nesting does not use up the
// call stack. Duplicates stay and values that are not nodes are skipped. The stack holds pointers
// into v, which must outlive the loop.
std::vector<std::size_t> Interp::nodes_of(const Val& v) const {
  std::vector<std::size_t> out;
  std::vector<const Val*> work{&v};
  while (!work.empty()) {
    const Val* item = work.back();
    work.pop_back();
    if (const auto* node = std::get_if<Val::Node>(&item->v)) {
      out.push_back(node->index);
    } else if (const auto* list = std::get_if<Val::List>(&item->v)) {
      // Pushed in reverse because the stack pops from the back: {A, {B, C}, D} comes out as A, B,
      // C, D.
      for (auto it = list->items.rbegin(); it != list->items.rend(); ++it) work.push_back(&*it);
    }
  }
  return out;
}

// Like nodes_of, but keeps just the first occurrence of each node, in the same order.
std::vector<std::size_t> Interp::nodes_list(const Val& v) const {
  std::vector<std::size_t> out;
  std::unordered_set<std::size_t> seen;
  for (const std::size_t node : nodes_of(v))
    if (seen.insert(node).second) out.push_back(node);
  return out;
}

// Appends one value while a caller builds a list; out and seen must be the same pair throughout
// that build. Numbers and texts may repeat, but a node already seen is dropped.
Fallible<void> Interp::list_push(std::vector<Val>& out, std::unordered_set<std::size_t>& seen, Val v) {
  // Comes before the size check, so a repeated node is no error on a full list and costs no
  // charge.
  if (const auto* node = std::get_if<Val::Node>(&v.v))
    if (!seen.insert(node->index).second) return {};
  if (out.size() >= kMaxListValues) return std::unexpected(too_long_list());
  out.push_back(std::move(v));
  return charge(1);
}

// With as_list the result is a list even for zero or one node. Without it, no node gives a default
// Val, one gives the bare node, and two or more give a list.
Val Interp::set_val(std::vector<std::size_t> found, bool as_list) {
  if (!as_list && found.empty()) return Val{};
  if (!as_list && found.size() == 1) return Val{Val::Node{found.front()}};
  Val::List list;
  list.items.reserve(found.size());
  for (const std::size_t node : found) list.items.emplace_back(Val::Node{node});
  return Val{std::move(list)};
}

// Merges one search result into out, first occurrence first. The charge is one per call, whatever
// the number of nodes, so a search that finds nothing still costs something.
Fallible<void> Interp::gather(std::vector<std::size_t>& out, std::unordered_set<std::size_t>& seen,
                              const std::vector<std::size_t>& found) {
  for (const std::size_t node : found) {
    if (seen.contains(node)) continue;
    if (out.size() >= kMaxListValues) return std::unexpected(too_long_list());
    // Marked as seen only after the size check, so seen and out hold the same nodes even when the
    // limit stops the merge.
    seen.insert(node);
    out.push_back(node);
  }
  return charge(1);
}

// Names are tried in a fixed order: script variables, special names, instance managers, then SOM
// names from the current node. A variable therefore hides a special name or a form node of the
// same name.
Fallible<Val> Interp::ident(std::string_view name) {
  if (auto v = lookup(name)) return std::move(*v);
  // Nine is the length of the longest special names, "$template" and "$datasets", so longer names
  // skip the lowercase copy. A longer special name added below would need a higher bound.
  if (!name.empty() && name.size() <= 9) {
    const std::string lower = platform::ascii_lowercase(name);
    if (lower == "$" || lower == "this") return Val{Val::Node{host.current}};
    if (lower == "xfa" || lower == "$xfa" || lower == "$template") return Val{Val::Xfa{}};
    if (lower == "$host") return Val{Val::Host{}};
    if (lower == "$event") return Val{Val::Event{}};
    if (lower == "$layout") return Val{Val::Layout{}};
    if (lower == "$form" || lower == "$data" || lower == "$dataset" || lower == "$datasets") return Val{Val::Node{0}};
    // Node 1 stands for the record while it is live; otherwise the reference falls back to node 0,
    // as for $form.
    if (lower == "$record") return Val{Val::Node{live(1) ? std::size_t{1} : std::size_t{0}}};
  }
  // `_row` resolves row from the current node and yields the manager of the row instances under
  // the first match's parent. A match that is not live or has no parent fails, since a manager is
  // identified by parent and name.
  if (name.starts_with('_')) {
    const std::string_view rest = name.substr(1);
    const auto found = xfa::resolve_som(host, host.current, rest);
    if (!found.empty() && live(found.front()) && host.nodes[found.front()].parent)
      return Val{Val::InstanceManager{std::string(rest), *host.nodes[found.front()].parent}};
    return std::unexpected("unknown instance manager _" + std::string(rest));
  }
  auto found = xfa::resolve_som(host, host.current, name);
  if (found.empty()) return std::unexpected("unknown name " + std::string(name));
  return set_val(std::move(found), false);
}

// Reads a property from whatever an expression produced. Null, numbers and texts are errors, lists
// are handled element by element, nodes go to node_member, and the host objects answer from the
// tables below.
Fallible<Val> Interp::member(Val object, std::string_view name) {
  if (std::holds_alternative<Val::Null>(object.v))
    return std::unexpected("no object to take " + std::string(name) + " from");
  if (std::holds_alternative<double>(object.v) || std::holds_alternative<std::string>(object.v))
    return std::unexpected(to_str(object) + " has no property " + std::string(name));
  if (auto* list = std::get_if<Val::List>(&object.v)) {
    std::vector<Val> out;
    std::unordered_set<std::size_t> seen;
    // Each element is asked in turn and inner lists are spliced in, so the result stays flat. Null
    // answers are left out, while one failing element fails the whole access.
    for (Val& element : list->items) {
      auto got = member(std::move(element), name);
      if (!got) return got;
      if (std::holds_alternative<Val::Null>(got->v)) continue;
      if (auto* inner = std::get_if<Val::List>(&got->v)) {
        for (Val& item : inner->items)
          if (auto pushed = list_push(out, seen, std::move(item)); !pushed) return std::unexpected(pushed.error());
      } else if (auto pushed = list_push(out, seen, std::move(*got)); !pushed) {
        return std::unexpected(pushed.error());
      }
    }
    // The result collapses as in set_val without as_list: a single remaining value is returned
    // bare, not as a list of one.
    if (out.empty()) return Val{};
    if (out.size() == 1) return std::move(out.front());
    return Val{Val::List{std::move(out)}};
  }
  if (const auto* node = std::get_if<Val::Node>(&object.v)) return node_member(node->index, name);
  // Kinds not named here, Layout among them, give Unsupported for any property; Layout answers
  // through method instead.
  const bool named_object =
      std::holds_alternative<Val::Host>(object.v) || std::holds_alternative<Val::Event>(object.v) ||
      std::holds_alternative<Val::Xfa>(object.v) || std::holds_alternative<Val::InstanceManager>(object.v);
  if (!named_object || name.empty()) return Val{Val::Unsupported{}};
  // Property names of these objects ignore case, unlike the exact comparisons in node_member.
  const std::string lower = platform::ascii_lowercase(name);
  if (std::holds_alternative<Val::Host>(object.v)) {
    if (lower == "name") return Val{"Acrobat"};
    if (lower == "apptype") return Val{"Exchange-Pro"};
    if (lower == "version") return Val{"11"};
    if (lower == "variation") return Val{"Full"};
    if (lower == "language") return Val{"en"};
    if (lower == "platform") return Val{"WIN"};
    if (lower == "title") return Val{host.title};
    if (lower == "currentpage") return Val{static_cast<double>(host.current_page)};
    if (lower == "numpages") return Val{static_cast<double>(host.page_count)};
    if (lower == "validationsenabled" || lower == "calculationsenabled") return Val{1.0};
    return Val{Val::Unsupported{}};
  }
  if (std::holds_alternative<Val::Event>(object.v)) {
    if (lower == "name") return Val{event.name};
    // The event target is the node whose script is running, the same node that `$` gives.
    if (lower == "target") return Val{Val::Node{host.current}};
    if (lower == "newtext" || lower == "fulltext") return Val{event.new_text};
    if (lower == "prevtext") return Val{event.prev_text};
    if (lower == "change") return Val{std::string()};
    static constexpr std::string_view kZero[] = {"shift",     "reenter",  "keydown", "modifier",
                                                 "commitkey", "selstart", "selend",  "cancelaction"};
    for (std::string_view z : kZero)
      if (lower == z) return Val{0.0};
    return Val{Val::Unsupported{}};
  }
  if (std::holds_alternative<Val::Xfa>(object.v)) {
    if (lower == "form" || lower == "data" || lower == "datasets") return Val{Val::Node{0}};
    if (lower == "host") return Val{Val::Host{}};
    if (lower == "event") return Val{Val::Event{}};
    if (lower == "layout") return Val{Val::Layout{}};
    if (lower == "record") return Val{Val::Node{live(1) ? std::size_t{1} : std::size_t{0}}};
    return Val{Val::Unsupported{}};
  }
  // Only an instance manager can get this far, as the other three named kinds have returned. A
  // kind added to named_object without its own branch above would make this std::get throw.
  const auto& manager = std::get<Val::InstanceManager>(object.v);
  const auto existing = xfa::instances(host.nodes, manager.parent, manager.name);
  if (lower == "count") return Val{static_cast<double>(existing.size())};
  // The limits are read from the first instance. With no instances left, min is 0 and max is -1,
  // which is also the answer for an instance without a maximum.
  if (lower == "min") return Val{existing.empty() ? 0.0 : static_cast<double>(host.nodes[existing.front()].min)};
  if (lower == "max") {
    if (existing.empty() || !host.nodes[existing.front()].max) return Val{-1.0};
    return Val{static_cast<double>(*host.nodes[existing.front()].max)};
  }
  if (lower == "classname") return Val{"instanceManager"};
  return Val{Val::Unsupported{}};
}

// Built-in properties are tested first, so they hide children of the same name: `.name` gives the
// node's own name even if it has a child called name. Anything unrecognised is looked up as a
// child.
Fallible<Val> Interp::node_member(std::size_t node, std::string_view name) {
  if (!live(node)) return Val{};
  const xfa::HNode& h = host.nodes[node];
  if (name == "value" || name == "rawValue" || name == "formattedValue") return deref(Val{Val::Node{node}});
  if (name == "name") return Val{h.name};
  if (name == "somExpression") return Val{h.som};
  if (name == "access") return Val{h.access};
  if (name == "presence") return Val{h.presence};
  if (name == "className") return Val{std::string(kClassNames[h.kind < 6 ? h.kind : 1])};
  // Judged on the stored value alone: an empty string counts as null.
  if (name == "isNull") return Val{h.value.empty() ? 1.0 : 0.0};
  if (name == "index" || name == "instanceIndex") return Val{static_cast<double>(h.index)};
  if (name == "parent") return h.parent ? Val{Val::Node{*h.parent}} : Val{};
  if (name == "mandatory") return Val{"disabled"};
  if (unmodelled_property(name)) return Val{Val::Unsupported{}};
  std::vector<std::size_t> found;
  bool as_list = false;
  if (name == "nodes") {
    for (const std::size_t child : h.children)
      if (live(child)) found.push_back(child);
    // Keeps `nodes` a list even for a node with no child or just one.
    as_list = true;
  } else if (name == "all") {
    if (!h.parent) return Val{Val::Node{node}};
    // The node's siblings of the same name under its parent, itself included if live instances are
    // what the search returns for it.
    found = xfa::instances(host.nodes, *h.parent, h.name);
    as_list = true;
  } else if (name == "instanceManager") {
    if (!h.parent) return Val{};
    return Val{Val::InstanceManager{h.name, *h.parent}};
  } else if (name.starts_with('_')) {
    const std::string_view rest = name.substr(1);
    // A missing child gives a default Val here, whereas ident reports an unknown `_name` as an
    // error.
    if (!xfa::child_named(host.nodes, node, rest)) return Val{};
    return Val{Val::InstanceManager{std::string(rest), node}};
  } else {
    found = xfa::instances(host.nodes, node, name);
  }
  // These results did not pass through gather or list_push, so the list limit has to be checked
  // here.
  if (found.size() > kMaxListValues) return std::unexpected(too_long_list());
  return set_val(std::move(found), as_list);
}

// Searches below each distinct start node. Start nodes may lie inside one another and find the
// same descendant twice; the shared seen set keeps it once.
Fallible<std::vector<std::size_t>> Interp::descend(const Expr::Descend& d) {
  auto object = eval(*d.object);
  if (!object) return std::unexpected(std::move(object.error()));
  std::vector<std::size_t> out;
  std::unordered_set<std::size_t> seen;
  for (const std::size_t node : nodes_list(*object))
    if (auto g = gather(out, seen, xfa::descendants_named(host.nodes, node, d.name, 0)); !g)
      return std::unexpected(std::move(g.error()));
  return out;
}

// Builds the sequence that an index counts over. Plain evaluation may give one node where `row[2]`
// needs the whole run of rows, so names and members are widened to their instances; other
// expressions are just evaluated.
Fallible<std::vector<std::size_t>> Interp::all_of(const Expr& e) {
  std::vector<std::size_t> out;
  std::unordered_set<std::size_t> seen;
  if (const auto* id = std::get_if<Expr::Ident>(&e.kind)) {
    // Variables, names starting with $ and xfa are not widened; they fall through to the
    // evaluation at the end.
    if (!lookup(id->name) && !id->name.starts_with('$') && !platform::ascii_equal_ignoring_case(id->name, "xfa")) {
      for (const std::size_t node : xfa::resolve_som(host, host.current, id->name)) {
        // A match that is not live or has no parent has no siblings to collect and stands for
        // itself.
        const auto parent = live(node) ? host.nodes[node].parent : std::nullopt;
        auto g = parent ? gather(out, seen, xfa::instances(host.nodes, *parent, host.nodes[node].name))
                        : gather(out, seen, {node});
        if (!g) return std::unexpected(std::move(g.error()));
      }
      // Returned even when empty, so an indexed name that matches nothing gives a default Val or
      // an empty list instead of ident's "unknown name" error.
      return out;
    }
  } else if (const auto* m = std::get_if<Expr::Member>(&e.kind)) {
    auto object = eval(*m->object);
    if (!object) return std::unexpected(std::move(object.error()));
    // Children come before properties here, the reverse of node_member.
    for (const std::size_t node : nodes_list(*object))
      if (auto g = gather(out, seen, xfa::instances(host.nodes, node, m->name)); !g)
        return std::unexpected(std::move(g.error()));
    if (!out.empty()) return out;
    // No child matched, so the name may be a property, as in `x.nodes[0]`. The object already
    // evaluated is reused, because evaluating it again would repeat its side effects.
    auto fallback = member(std::move(*object), m->name);
    if (!fallback) return std::unexpected(std::move(fallback.error()));
    return nodes_list(*fallback);
  } else if (const auto* d = std::get_if<Expr::Descend>(&e.kind)) {
    return descend(*d);
  }
  auto v = eval(e);
  if (!v) return std::unexpected(std::move(v.error()));
  return nodes_list(*v);
}

// Resolves `[*]`, a given position or a relative offset against the sequence from all_of. A
// position outside the sequence gives a default Val, not an error.
Fallible<Val> Interp::index(const Expr::Index& e) {
  auto all = all_of(*e.object);
  if (!all) return std::unexpected(std::move(all.error()));
  if (std::holds_alternative<Idx::All>(e.idx.kind)) return set_val(std::move(*all), true);
  if (const auto* at = std::get_if<Idx::At>(&e.idx.kind)) {
    auto position = eval(*at->index);
    if (!position) return position;
    // Positions start at 0 and fractions are truncated: 1.7 picks the second node, while -1 and
    // NaN pick none.
    const auto n = whole_count(to_num(*position));
    if (!n || *n >= all->size()) return Val{};
    return Val{Val::Node{(*all)[*n]}};
  }
  const std::int64_t offset = std::get<Idx::Relative>(e.idx.kind).offset;
  // The current node and its ancestors: a relative index counts from the
  // instance that holds the running script.
  std::unordered_set<std::size_t> line{host.current};
  std::optional<std::size_t> up = host.current < host.nodes.size() ? host.nodes[host.current].parent : std::nullopt;
  // The cap ends the walk after 63 ancestors, so it finishes even if the parent links were to form
  // a loop.
  for (std::size_t steps = 0; up && steps < 63; ++steps) {
    line.insert(*up);
    up = *up < host.nodes.size() ? host.nodes[*up].parent : std::nullopt;
  }
  // With the script inside the third of five rows, base becomes 2, so an offset of -1 picks
  // position 1 and +3 gives 5, which is out of range. If no node in the sequence holds the script,
  // counting starts at 0.
  std::int64_t base = 0;
  for (std::size_t i = 0; i < all->size(); ++i) {
    if (line.contains((*all)[i])) {
      base = static_cast<std::int64_t>(i);
      break;
    }
  }
  // Both are far below the 64-bit range: lists hold at most 100,000 nodes
  // and offsets are below 1,000,000.
  const std::int64_t position = base + offset;
  // The sign is tested first, since a negative position would turn into a huge unsigned number in
  // the cast.
  if (position < 0 || static_cast<std::uint64_t>(position) >= all->size()) return Val{};
  return Val{Val::Node{(*all)[static_cast<std::size_t>(position)]}};
}

// Lists pass the value to each element and stop at the first error, leaving earlier elements
// changed. Kinds other than lists, managers and nodes ignore the assignment without an error.
Fallible<void> Interp::assign_to(Val target, std::string_view name, Val value) {
  if (auto* list = std::get_if<Val::List>(&target.v)) {
    for (Val& element : list->items)
      if (auto assigned = assign_to(std::move(element), name, value); !assigned) return assigned;
    return {};
  }
  if (const auto* manager = std::get_if<Val::InstanceManager>(&target.v)) {
    // A statement assigns to a name's "rawValue"; for a manager that is its
    // count, as `_row = 3` means.
    if (!platform::ascii_equal_ignoring_case(name, "count") && name != "rawValue") return {};
    // Done before the text check, so that a value referring to a node is judged by its contents.
    value = deref(std::move(value));
    // A text that is not a number is no count.
    if (const auto* s = std::get_if<std::string>(&value.v); s && !parse_num(*s)) return {};
    // Negative and non-finite counts leave the instances as they are; 2.9 sets 2.
    if (const auto n = whole_count(to_num(value))) host.set_instances(manager->parent, manager->name, *n);
    return {};
  }
  if (const auto* node = std::get_if<Val::Node>(&target.v)) return assign_node(node->index, name, std::move(value));
  return {};
}

// Sets a value, access or presence, an instance count through `_name`, or the value of the named
// children. A node that is not live is skipped without an error.
Fallible<void> Interp::assign_node(std::size_t node, std::string_view name, Val value) {
  if (!live(node)) return {};
  const auto som_or_form = [&] {
    const std::string& som = host.nodes[node].som;
    return som.empty() ? std::string("the form") : som;
  };
  if (name == "value" || name == "rawValue" || name == "formattedValue") {
    if (!host.set_value(node, to_str(value))) return std::unexpected(som_or_form() + " is not a field");
    return {};
  }
  if (name == "access" || name == "presence") {
    static constexpr std::string_view kAccess[] = {"open", "readOnly", "protected", "nonInteractive"};
    static constexpr std::string_view kPresence[] = {"hidden", "visible", "inactive", "invisible"};
    const std::string text = to_str(value);
    // Both tables must have the same length: the conditional then yields a reference to an array,
    // which std::begin and std::end need.
    const auto& allowed = name == "access" ? kAccess : kPresence;
    // Unknown words are dropped before host.change, so the node stays untouched and no effect is
    // pushed. The comparison is case-sensitive.
    if (std::find(std::begin(allowed), std::end(allowed), text) == std::end(allowed)) return {};
    xfa::HNode& h = host.change(node);
    if (name == "access") {
      h.access = text;
      // The node and the pushed effect must carry the same text: scripts read the node back
      // through node_member, while the effect reports the change by SOM expression.
      host.push(xfa::XfaEffect{xfa::XfaEffect::SetAccess{h.som, text}});
    } else {
      h.presence = text;
      host.push(xfa::XfaEffect{xfa::XfaEffect::SetPresence{h.som, text}});
    }
    return {};
  }
  if (name.starts_with('_')) {
    const std::string_view rest = name.substr(1);
    if (!xfa::child_named(host.nodes, node, rest)) return {};
    // Assigning 3 to `_row` on a node takes the same path as setting the manager's count.
    return assign_to(Val{Val::InstanceManager{std::string(rest), node}}, "count", std::move(value));
  }
  const auto found = xfa::instances(host.nodes, node, name);
  if (found.empty()) return std::unexpected(som_or_form() + " has no " + std::string(name) + " to assign to");
  // The value goes to each instance with that name. A child that is not a field stops the loop
  // with an error, and values already set remain.
  for (const std::size_t child : found)
    if (auto assigned = assign_node(child, "rawValue", value); !assigned) return assigned;
  return {};
}

// Calls are chosen by the object's kind and then by name, ignoring case. Work outside the script
// is pushed to the host as an effect. A name unknown to its branch is no error, and its arguments
// are not evaluated.
Fallible<Val> Interp::method(Val object, std::string_view name, std::span<const Expr> args) {
  if (std::holds_alternative<Val::Null>(object.v))
    return std::unexpected("no object to call " + std::string(name) + " on");
  if (std::holds_alternative<double>(object.v) || std::holds_alternative<std::string>(object.v))
    return std::unexpected(to_str(object) + " has no method " + std::string(name));
  const std::string lower = platform::ascii_lowercase(name);
  const auto record = [this](auto effect) {
    host.push(xfa::XfaEffect{std::move(effect)});
    return Val{};
  };
  const auto* node = std::get_if<Val::Node>(&object.v);
  if (node || std::holds_alternative<Val::Xfa>(object.v)) {
    if (lower == "resolvenode" || lower == "resolvenodes") {
      auto som = arg_str(args, 0);
      if (!som) return std::unexpected(std::move(som.error()));
      // A node resolves the path from itself, while xfa resolves it from the node running the
      // script.
      auto found = xfa::resolve_som(host, node ? node->index : host.current, *som);
      return set_val(std::move(found), lower == "resolvenodes");
    }
    if (lower == "recalculate") return record(xfa::XfaEffect::Recalculate{});
    if (lower == "remerge") return record(xfa::XfaEffect::Relayout{});
    return Val{};
  }
  if (std::holds_alternative<Val::Host>(object.v)) {
    if (lower == "messagebox") {
      auto text = arg_str(args, 0);
      if (!text) return std::unexpected(std::move(text.error()));
      host.push(xfa::XfaEffect{xfa::XfaEffect::Message{std::move(*text)}});
      // The message is only pushed, so the script gets 1 at once without waiting for an answer.
      return Val{1.0};
    }
    if (lower == "gotourl") {
      auto url = arg_str(args, 0);
      if (!url) return std::unexpected(std::move(url.error()));
      return record(xfa::XfaEffect::GotoUrl{std::move(*url)});
    }
    if (lower == "resetdata") {
      auto names = arg_str(args, 0);
      if (!names) return std::unexpected(std::move(names.error()));
      return record(xfa::XfaEffect::ResetData{name_list(*names)});
    }
    if (lower == "setfocus") {
      if (args.empty()) return record(xfa::XfaEffect::SetFocus{});
      // Evaluated directly rather than through arg_str, which would return text and lose which
      // node was meant.
      auto target = eval(args[0]);
      if (!target) return target;
      std::string text;
      if (const auto nodes = nodes_of(*target); !nodes.empty()) {
        // The first node decides. If it is not live, text stays empty and the effect carries an
        // empty target.
        if (live(nodes.front())) text = host.nodes[nodes.front()].som;
      } else {
        text = to_str(*target);
        // Text is tried as a SOM name from the current node and replaced by the full expression of
        // the first live match; otherwise it is passed on as written.
        const auto found = xfa::resolve_som(host, host.current, text);
        if (!found.empty() && live(found.front())) text = host.nodes[found.front()].som;
      }
      return record(xfa::XfaEffect::SetFocus{std::move(text)});
    }
    if (lower == "print") return record(xfa::XfaEffect::Print{});
    if (lower == "beep") return record(xfa::XfaEffect::Beep{});
    return Val{};
  }
  if (std::holds_alternative<Val::Layout>(object.v)) {
    // current_page counts from 0: on the first page, page gives 1 and absPage gives 0.
    if (lower == "page") return Val{static_cast<double>(host.current_page) + 1};
    if (lower == "abspage") return Val{static_cast<double>(host.current_page)};
    if (lower == "pagecount" || lower == "abspagecount") return Val{static_cast<double>(host.page_count)};
    if (lower == "relayout" || lower == "relayoutpagearea") return record(xfa::XfaEffect::Relayout{});
    return Val{0.0};
  }
  if (const auto* manager = std::get_if<Val::InstanceManager>(&object.v)) {
    if (lower == "addinstance" || lower == "insertinstance") {
      const auto added = host.add_instance(manager->parent, manager->name);
      return added ? Val{Val::Node{*added}} : Val{};
    }
    if (lower == "setinstances" || lower == "removeinstance") {
      auto n = arg_num(args, 0);
      if (!n) return std::unexpected(std::move(n.error()));
      // A negative or non-finite number changes nothing. For setInstances the number is the new
      // count, for removeInstance it is passed on as the one to remove.
      if (const auto count = whole_count(*n)) {
        if (lower == "setinstances")
          host.set_instances(manager->parent, manager->name, *count);
        else
          host.remove_instance(manager->parent, manager->name, *count);
      }
    }
    return Val{};
  }
  // Lists and the remaining kinds have no methods here, so the call gives a default Val instead of
  // failing.
  return Val{};
}

}  // namespace tavrel::js::formcalc
