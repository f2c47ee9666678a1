// SOM resolution over the host's flat tree, the name lookups behind it and
// the instance operations of repeatable subforms.
#include "js/xfa_som.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <unordered_set>

#include "platform/text.h"

namespace tavrel::js::xfa {

namespace {

// The ancestors the first step of an expression searches for its name.
constexpr std::size_t kMaxAncestorSearch = 64;
// Bounds both loops of set_instances, whichever way the count moves.
constexpr std::size_t kMaxSetInstancesPasses = 1'001;

// Removed nodes keep their slot in the flat vector and their entry in the parent's `children`, so
// stored indexes stay valid. Every walk over `children` therefore has to filter through this
// check.
bool live(const std::vector<HNode>& nodes, std::size_t node) { return node < nodes.size() && !nodes[node].removed; }

// The text after a root prefix ("$form", "this", …) when it starts the
// expression as a whole word: followed by nothing, "." or "[".
std::optional<std::string_view> after_prefix(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  // "$form.a" leaves ".a" and "$form[0]" leaves "[0]", while "$formula" leaves "ula" and is
  // refused, so it is looked up as an ordinary name.
  const std::string_view rest = text.substr(prefix.size());
  if (rest.empty() || rest.front() == '.' || rest.front() == '[') return rest;
  return std::nullopt;
}

// What an index text selects: every candidate, one position, or nothing.
struct Pick {
  bool all = false;
  std::optional<std::uint64_t> at;
};

// A default Pick selects nothing. That is the answer for empty, negative, non-numeric or
// overflowing text, so a malformed index matches no node rather than the first one.
Pick pick_of(std::string_view index) {
  if (index == "*") return {.all = true, .at = std::nullopt};
  if (index.starts_with('+')) index.remove_prefix(1);
  if (index.empty()) return {};
  std::uint64_t n = 0;
  const auto r = std::from_chars(index.data(), index.data() + index.size(), n);
  // `ec` catches missing digits and overflow; the pointer check catches trailing text, as in "2x".
  if (r.ec != std::errc() || r.ptr != index.data() + index.size()) return {};
  return {.at = n};
}

}  // namespace

// Live children with this name, in `children` order. A position in this list is what an index in
// an expression and the `position` of remove_instance refer to.
std::vector<std::size_t> instances(const std::vector<HNode>& nodes, std::size_t parent, std::string_view name) {
  std::vector<std::size_t> out;
  if (parent >= nodes.size()) return out;
  for (const std::size_t child : nodes[parent].children)
    if (live(nodes, child) && nodes[child].name == name) out.push_back(child);
  return out;
}

std::optional<std::size_t> child_named(const std::vector<HNode>& nodes, std::size_t node, std::string_view name) {
  if (node >= nodes.size()) return std::nullopt;
  for (const std::size_t child : nodes[node].children)
    if (live(nodes, child) && nodes[child].name == name) return child;
  return std::nullopt;
}

namespace {

// A match is recorded but not entered, so a node of the same name nested below it is not reported.
// Results come in document order.
void collect_descendants(const std::vector<HNode>& nodes, std::size_t node, std::string_view name, std::size_t depth,
                         std::vector<std::size_t>& out) {
  if (depth > kMaxTreeDepth || node >= nodes.size()) return;
  for (const std::size_t child : nodes[node].children) {
    if (!live(nodes, child)) continue;
    if (nodes[child].name == name)
      out.push_back(child);
    else
      collect_descendants(nodes, child, name, depth + 1, out);
  }
}

}  // namespace

// `depth` is the level the walk starts counting from, so a value above 0 leaves fewer levels
// before kMaxTreeDepth ends it.
std::vector<std::size_t> descendants_named(const std::vector<HNode>& nodes, std::size_t node, std::string_view name,
                                           std::size_t depth) {
  std::vector<std::size_t> out;
  collect_descendants(nodes, node, name, depth, out);
  return out;
}

// Walks the expression step by step, turning the set of current nodes into the set the next step
// starts from. An empty result means nothing matched; a blank expression yields `start` itself.
std::vector<std::size_t> resolve_som(const XHost& host, std::size_t start, std::string_view expression) {
  const std::vector<HNode>& nodes = host.nodes;
  std::string_view text = platform::trim_white_space(expression);
  if (text.empty()) return {start};

  struct Prefix {
    std::string_view text;
    bool form_root;
  };
  // `form_root` prefixes restart at node 0, the others stay at `start`. Since after_prefix accepts
  // whole words only, "$" cannot claim "$form", whatever the order here.
  static constexpr Prefix kPrefixes[] = {
      {"$form", true},      {"xfa.form", true}, {"$record", true}, {"xfa.datasets.data", true},
      {"xfa.record", true}, {"$", false},       {"this", false},
  };
  std::vector<std::size_t> current{start};
  for (const Prefix& prefix : kPrefixes) {
    if (auto rest = after_prefix(text, prefix.text)) {
      current = {prefix.form_root ? std::size_t{0} : start};
      if (rest->empty()) return current;
      text = *rest;
      break;
    }
  }

  // For "a[1]..b", step 0 reads name "a" with position 1 and leaves "..b"; step 1 sees the two
  // dots, strips them and searches all levels below for "b".
  for (std::size_t step = 0;; ++step) {
    const bool descendant = text.size() >= 2 && text.starts_with("..");
    while (text.starts_with('.')) text.remove_prefix(1);
    const std::size_t name_end = std::min(text.find_first_of("[."), text.size());
    const std::string_view name = platform::trim_white_space(text.substr(0, name_end));
    text.remove_prefix(name_end);
    std::optional<Pick> pick;
    if (text.starts_with('[')) {
      // Without a closing bracket the index runs to the end: for "[2", `close` is 2, the index
      // text is "2" and nothing remains. The clamps keep npos out of the arithmetic.
      const std::size_t close = std::min(text.find(']'), text.size());
      pick = pick_of(platform::trim_white_space(text.substr(1, close - 1)));
      text.remove_prefix(std::min(close + 1, text.size()));
    }

    std::vector<std::size_t> found;
    // Several current nodes can lead to the same one: "a[*].parent" reaches a shared parent once
    // per instance but returns it once.
    std::unordered_set<std::size_t> seen;
    const auto add = [&](std::size_t node) {
      if (seen.insert(node).second) found.push_back(node);
    };
    for (const std::size_t node : current) {
      if (name.empty()) continue;
      // "parent" is a keyword here, so a child with that name is not looked up, and an index after
      // it has no effect.
      if (name == "parent") {
        if (node < nodes.size() && nodes[node].parent) add(*nodes[node].parent);
        continue;
      }
      std::vector<std::size_t> candidates =
          descendant ? descendants_named(nodes, node, name, 0) : instances(nodes, node, name);
      // Only a plain first step falls back to the ancestors. The nearest ancestor with a matching
      // child wins, and its matches alone become the candidates.
      if (candidates.empty() && step == 0 && !descendant && node < nodes.size()) {
        std::optional<std::size_t> up = nodes[node].parent;
        for (std::size_t level = 0; up && level < kMaxAncestorSearch && candidates.empty(); ++level) {
          candidates = instances(nodes, *up, name);
          up = *up < nodes.size() ? nodes[*up].parent : std::nullopt;
        }
      }
      // Without an index the first candidate is taken for each current node, so "a[*].b" gives one
      // "b" per "a". A position past the end adds nothing for that node.
      if (!pick) {
        if (!candidates.empty()) add(candidates.front());
      } else if (pick->all) {
        for (const std::size_t c : candidates) add(c);
      } else if (pick->at && *pick->at < candidates.size()) {
        add(candidates[*pick->at]);
      }
    }
    if (found.empty() || text.empty() || step + 1 >= kMaxSomSteps) return found;
    current = std::move(found);
  }
}

bool is_identifier(std::string_view text) {
  static constexpr std::string_view kReserved[] = {
      "if",    "var",   "let",   "for",    "new",    "else",     "null",      "true",
      "const", "while", "false", "return", "typeof", "function", "undefined",
  };
  if (text.empty()) return false;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; };
  if (!letter(text.front())) return false;
  for (const char c : text)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return std::find(std::begin(kReserved), std::end(kReserved), text) == std::end(kReserved);
}

// Appends the copy to `nodes` and returns its index. The caller still has to link it into the
// parent's `children`, set its index and run renumber, because `som` is not copied.
std::optional<std::size_t> clone_subtree(XHost& host, std::size_t source, std::size_t parent, std::size_t depth) {
  if (depth > kMaxTreeDepth || host.nodes.size() >= kMaxNodes || source >= host.nodes.size()) return std::nullopt;
  const std::size_t copy = host.nodes.size();
  {
    // This reference must not outlive the block: push_back may reallocate `nodes`.
    const HNode& from = host.nodes[source];
    HNode node;
    node.max = from.max;
    node.parent = parent;
    node.name = from.name;
    node.scripts = from.scripts;
    node.presence = from.presence;
    node.access = from.access;
    node.min = from.min;
    node.index = from.index;
    node.numeric = from.numeric;
    node.repeatable = from.repeatable;
    node.kind = from.kind;
    host.nodes.push_back(std::move(node));
  }
  // `nodes` grows below: keep the source's children by value.
  const std::vector<std::size_t> sources = host.nodes[source].children;
  std::vector<std::size_t> children;
  for (const std::size_t child : sources) {
    if (!live(host.nodes, child)) continue;
    // Of a nested repeatable only the instance with index 0 is copied, so a new row does not
    // inherit the number of inner rows its source had.
    if (host.nodes[child].repeatable && host.nodes[child].index != 0) continue;
    if (auto made = clone_subtree(host, child, copy, depth + 1)) children.push_back(*made);
  }
  host.nodes[copy].children = std::move(children);
  return copy;
}

// Rebuilds `som` from the top down, so the parent's path must already be right. Under "form[0]", a
// node "row" with index 2 becomes "form[0].row[2]".
void renumber(XHost& host, std::size_t node, std::size_t depth) {
  if (depth > kMaxTreeDepth || node >= host.nodes.size()) return;
  HNode& h = host.change(node);
  const std::string parent_som = h.parent && *h.parent < host.nodes.size() ? host.nodes[*h.parent].som : std::string();
  // Unnamed nodes and those starting with '#' add no segment; their children continue from the
  // path above.
  if (!h.name.empty() && !h.name.starts_with('#'))
    h.som = parent_som.empty() ? fmt::format("{}[{}]", h.name, h.index)
                               : fmt::format("{}.{}[{}]", parent_som, h.name, h.index);
  else
    h.som = parent_som;
  const std::vector<std::size_t> children = h.children;
  for (const std::size_t child : children) renumber(host, child, depth + 1);
}

// The first live instance serves as the template, so with none left nothing can be added.
std::optional<std::size_t> XHost::add_instance(std::size_t parent, std::string_view name) {
  const std::vector<std::size_t> existing = instances(nodes, parent, name);
  if (existing.empty()) return std::nullopt;
  const HNode& first = nodes[existing.front()];
  if (!first.repeatable || (first.max && existing.size() >= *first.max) || added >= kMaxAddedInstances)
    return std::nullopt;
  const auto copy = clone_subtree(*this, existing.front(), parent, 0);
  if (!copy) return std::nullopt;
  // Taken only after cloning, which can reallocate `nodes` and would leave an earlier reference
  // dangling.
  std::vector<std::size_t>& siblings = change(parent).children;
  const auto last = std::find(siblings.begin(), siblings.end(), existing.back());
  // Placing the copy right after the last live instance makes its list position equal its index:
  // with instances 0 to 2 present, it becomes 3.
  siblings.insert(last == siblings.end() ? siblings.end() : last + 1, *copy);
  nodes[*copy].index = existing.size();
  // Has to follow the index assignment and precede the effect, which reports the new path.
  renumber(*this, *copy, 0);
  ++added;
  push(XfaEffect{XfaEffect::AddInstance{nodes[*copy].som}});
  return copy;
}

void XHost::remove_instance(std::size_t parent, std::string_view name, std::uint64_t position) {
  const std::vector<std::size_t> existing = instances(nodes, parent, name);
  if (position >= existing.size()) return;
  const std::size_t gone = existing[position];
  // At least one instance stays even when `min` is 0, which also keeps a template for
  // add_instance.
  if (existing.size() <= std::max<std::uint64_t>(nodes[gone].min, 1)) return;
  change(gone).removed = true;
  // Closes the gap: removing position 1 of 4 turns 2 into 1 and 3 into 2, with the paths below
  // them rebuilt. The removed node keeps its old path for the effect.
  for (std::size_t later = position + 1; later < existing.size() && !stopping(); ++later) {
    change(existing[later]).index = later - 1;
    renumber(*this, existing[later], 0);
  }
  push(XfaEffect{XfaEffect::RemoveInstance{nodes[gone].som}});
}

// Grows or shrinks at the end of the list until the capped count or a limit is reached.
void XHost::set_instances(std::size_t parent, std::string_view name, std::uint64_t count) {
  const std::uint64_t target = std::min(count, kMaxAddedInstances);
  const std::vector<std::size_t> existing = instances(nodes, parent, name);
  if (existing.size() > target) {
    // The last instance goes each time, so the others keep their places and
    // indexes: the list is read once, however many instances there are.
    for (std::size_t have = existing.size(), pass = 0; have > target && pass < kMaxSetInstancesPasses; --have, ++pass) {
      const std::size_t gone = existing[have - 1];
      // With 5 instances, a `min` of 2 and a count of 0, positions 4, 3 and 2 go, then `have` is 2
      // and the loop stops.
      if (have <= std::max<std::uint64_t>(nodes[gone].min, 1)) return;
      change(gone).removed = true;
      push(XfaEffect{XfaEffect::RemoveInstance{nodes[gone].som}});
    }
    return;
  }
  // add_instance applies the maximum and the overall cap itself; its first refusal ends the
  // growth, keeping the instances added so far.
  for (std::size_t have = existing.size(), pass = 0; have < target && pass < kMaxSetInstancesPasses && !stopping();
       ++have, ++pass)
    if (!add_instance(parent, name)) return;
}

}  // namespace tavrel::js::xfa
