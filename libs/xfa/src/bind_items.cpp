// Choice lists whose items come from the data ("bindItems"): references
// into the datasets read step by step, every walk charged to one budget, so
// that no reference, however wide or long, makes the parse walk the data
// more than a bounded number of times.
#include <charconv>

#include "platform/text.h"
#include "xfa/data.h"
#include "xfa/parse.h"

namespace tavrel::xfa::parse {

using platform::trim_white_space;

namespace {

// One step of a reference: the children of a name, the first, the n-th or
// all of them.
struct RefStep {
  std::string_view name;
  std::uint64_t index = 0;
  bool all = false;
};

// The steps between dots (outside brackets), or none when one does not read
// as a name with an optional "[n]" or "[*]", or there are more than
// kMaxRefSteps.
std::optional<std::vector<RefStep>> steps_of(std::string_view text) {
  std::vector<RefStep> steps;
  while (!text.empty()) {
    std::size_t end = 0;
    for (int depth = 0; end < text.size() && (depth > 0 || text[end] != '.'); ++end) {
      if (text[end] == '[') ++depth;
      if (text[end] == ']' && --depth < 0) return std::nullopt;
    }
    const std::string_view piece = trim_white_space(text.substr(0, end));
    text.remove_prefix(end == text.size() ? end : end + 1);
    if (steps.size() == kMaxRefSteps) return std::nullopt;
    RefStep step;
    const std::size_t open = piece.find('[');
    step.name = trim_white_space(piece.substr(0, open));
    if (step.name.empty() || step.name.find_first_of("[]$#!*") != std::string_view::npos) return std::nullopt;
    if (open != std::string_view::npos) {
      if (!piece.ends_with(']')) return std::nullopt;
      const std::string_view index = trim_white_space(piece.substr(open + 1, piece.size() - open - 2));
      if (index == "*") {
        step.all = true;
      } else {
        const auto [at, error] = std::from_chars(index.data(), index.data() + index.size(), step.index);
        if (error != std::errc() || at != index.data() + index.size() || index.empty() ||
            step.index > data::kMaxOccurrence)
          return std::nullopt;
      }
    }
    steps.push_back(step);
  }
  if (steps.empty()) return std::nullopt;
  return steps;
}

// Walks `steps` from the nodes in `from`, keeping at most `keep` nodes; none
// once the budget is spent.
std::optional<std::vector<xml::Node>> walk(std::vector<xml::Node> from, const std::vector<RefStep>& steps,
                                           std::size_t keep, std::uint64_t& budget) {
  for (const RefStep& step : steps) {
    std::vector<xml::Node> next;
    for (const xml::Node node : from) {
      std::uint64_t seen = 0;
      for (const xml::Node child : node.children()) {
        if (budget == 0) return std::nullopt;
        --budget;
        if (!child.is_element() || child.local_name() != step.name) continue;
        if (step.all || seen == step.index) next.push_back(child);
        if (!step.all && seen++ == step.index) break;
        if (next.size() >= keep) break;
      }
      if (next.size() >= keep) break;
    }
    from = std::move(next);
    if (from.empty()) break;
  }
  return from;
}

// An element's own character content, up to kMaxText bytes.
std::string own_text(xml::Node node, std::uint64_t& budget) {
  std::string text;
  for (const xml::Node child : node.children()) {
    if (budget == 0) break;
    --budget;
    if (child.is_text()) text += child.text();
    if (text.size() > kMaxText) {
      text.resize(kMaxText);
      break;
    }
  }
  return text;
}

// A label or value reference read once for all the elements of a list:
// the element's own text, or the steps to the element (or attribute) whose
// text it names; no last step when it cannot be followed.
struct ItemRef {
  bool own = false;
  std::vector<RefStep> leading;
  std::optional<RefStep> last;
};

ItemRef item_ref(std::string_view ref) {
  ref = trim_white_space(ref);
  if (ref.starts_with("$.")) ref.remove_prefix(2);
  if (ref.empty() || ref == "$") return ItemRef{true, {}, {}};
  const auto steps = steps_of(ref);
  if (!steps || steps->empty()) return {};
  ItemRef out;
  out.leading.assign(steps->begin(), steps->end() - 1);
  for (RefStep& step : out.leading) step.all = false;
  out.last = steps->back();
  out.last->all = false;
  return out;
}

// The text that reference gives for the data element `node`.
std::string text_at(xml::Node node, const ItemRef& ref, std::uint64_t& budget) {
  if (ref.own) return own_text(node, budget);
  if (!ref.last) return {};
  const auto holder = walk({node}, ref.leading, 1, budget);
  if (!holder || holder->empty()) return {};
  if (const auto found = walk(*holder, {*ref.last}, 1, budget); found && !found->empty())
    return own_text(found->front(), budget);
  if (ref.last->index == 0)
    if (const auto attribute = holder->front().attribute(ref.last->name)) return std::string(*attribute);
  return {};
}

// The data element a reference starts from, and the rest of the reference.
std::optional<std::pair<xml::Node, std::string_view>> start_of(std::string_view ref, xml::Node datasets,
                                                               std::uint64_t& budget) {
  if (ref.starts_with('!')) return std::pair{datasets, ref.substr(1)};
  const std::size_t dot = ref.find('.');
  const std::string_view first = trim_white_space(ref.substr(0, dot));
  std::string_view rest = dot == std::string_view::npos ? std::string_view() : ref.substr(dot + 1);
  if (first == "xfa") {
    const std::size_t next = rest.find('.');
    if (trim_white_space(rest.substr(0, next)) != "datasets") return std::nullopt;
    return std::pair{datasets, next == std::string_view::npos ? std::string_view() : rest.substr(next + 1)};
  }
  if (first == "$datasets") return std::pair{datasets, rest};
  if (first != "$data" && first != "$record") return std::nullopt;
  const auto data = walk({datasets}, {RefStep{"data"}}, 1, budget);
  if (!data || data->empty()) return std::nullopt;
  if (first == "$data") return std::pair{data->front(), rest};
  for (const xml::Node child : data->front().children()) {
    if (budget == 0) return std::nullopt;
    --budget;
    if (child.is_element()) return std::pair{child, rest};
  }
  return std::nullopt;
}

}  // namespace

std::optional<BoundItems> bound_items(xml::Node bind_items, xml::Node datasets, std::uint64_t& budget,
                                      bool& truncated) {
  const std::string_view ref = trim_white_space(bind_items.attribute("ref").value_or(""));
  const auto start = start_of(ref, datasets, budget);
  if (!start) return std::nullopt;
  std::vector<xml::Node> found{start->first};
  if (!trim_white_space(start->second).empty()) {
    const auto steps = steps_of(start->second);
    if (!steps) return std::nullopt;
    auto walked = walk({start->first}, *steps, kMaxItems + 1, budget);
    if (!walked) return std::nullopt;
    found = std::move(*walked);
  }
  if (found.empty()) return std::nullopt;
  if (found.size() > kMaxItems) {
    found.erase(found.begin() + kMaxItems, found.end());
    truncated = true;
  }
  const std::string_view label_ref = bind_items.attribute("labelRef").value_or("$");
  const std::string_view value_ref = bind_items.attribute("valueRef").value_or(label_ref);
  const ItemRef label = item_ref(label_ref);
  const ItemRef value = item_ref(value_ref);
  BoundItems items;
  for (const xml::Node node : found) {
    items.labels.push_back(text_at(node, label, budget));
    items.values.push_back(text_at(node, value, budget));
    if (budget == 0) return std::nullopt;
  }
  return items;
}

}  // namespace tavrel::xfa::parse
