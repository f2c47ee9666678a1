// The datasets tree: reading it, walking and changing it along data paths,
// and the data path of a template node.
#include <algorithm>

#include "platform/text.h"
#include "xfa/data.h"
#include "xfa/model.h"
#include "xfa/parse.h"
#include "xml/xml.h"

namespace tavrel::xfa::data {

using platform::trim_white_space;

namespace {

// The child the step selects, or null.
template <class Node>
Node* step_into(Node& node, const Step& step) {
  // `skip` goes down only on a name match, so it counts siblings of that name alone: occurrence 2
  // passes over two of them. The pointer returned leads into `children` and dies when that vector
  // grows or shrinks.
  std::uint64_t skip = step.occurrence;
  for (auto& c : node.children)
    if (c.name == step.name && skip-- == 0) return &c;
  return nullptr;
}

// The value of a childless node: its text, CDATA and comments in order, and
// for an element (below the depth limit only) its first child's text.
std::string content_of(xml::Node element) {
  std::string value;
  for (xml::Node c : element.children()) {
    switch (c.kind()) {
      case xml::NodeKind::Text:
      case xml::NodeKind::CData:
      case xml::NodeKind::Comment: value += c.text(); break;
      case xml::NodeKind::Element:
        if (const auto first = c.first_child(); first && first->is_text()) value += first->text();
        break;
      case xml::NodeKind::ProcessingInstruction: break;
    }
  }
  return value;
}

// The level check bounds the recursion. A node at the limit gets no children, so its nested
// elements survive only as text through `content_of`. Text beside child elements is dropped,
// because only a childless node takes a value.
DataNode to_node(xml::Node element, std::size_t level) {
  DataNode node{std::string(element.local_name())};
  if (level < kMaxDataDepth)
    for (xml::Node c : element.children())
      if (c.is_element()) node.children.push_back(to_node(c, level + 1));
  if (node.children.empty()) node.value = content_of(element);
  return node;
}

}  // namespace

DataNode::~DataNode() {
  // Children are taken apart through a work list, never by recursion.
  if (children.empty()) return;
  std::vector<DataNode> pending = std::move(children);
  while (!pending.empty()) {
    DataNode last = std::move(pending.back());
    pending.pop_back();
    for (DataNode& c : last.children) pending.push_back(std::move(c));
    // Empties `last` so that its own destructor takes the early return instead of starting another
    // work list.
    last.children.clear();
  }
}

const DataNode* DataNode::find(const DataPath& path) const {
  const DataNode* node = this;
  for (const Step& step : path)
    if (!(node = step_into(*node, step))) return nullptr;
  return node;
}

std::optional<std::string_view> DataNode::text_at(const DataPath& path) const {
  const DataNode* node = find(path);
  if (!node) return std::nullopt;
  return std::string_view(node->value);
}

// A node whose children are all called "value" reads as a list: " a ", "" and "b" give "a", LF,
// "b". Any other node gives its own value.
std::optional<std::string> DataNode::value_at(const DataPath& path) const {
  const DataNode* node = find(path);
  if (!node) return std::nullopt;
  const bool values = !node->children.empty() && std::all_of(node->children.begin(), node->children.end(),
                                                             [](const DataNode& c) { return c.name == "value"; });
  if (!values) return node->value;
  std::string joined;
  std::size_t taken = 0;
  for (const DataNode& c : node->children) {
    const std::string_view v = trim_white_space(c.value);
    if (v.empty()) continue;
    // Blank entries were skipped above and use up none of the limit. The increment comes first for
    // the next line, where `taken` is already 1 at the first entry, which therefore gets no LF
    // before it.
    if (taken++ == kMaxJoinedValues) break;
    if (taken > 1) joined += '\n';
    joined += v;
  }
  return joined;
}

std::size_t DataNode::count(const DataPath& path, std::string_view name) const {
  const DataNode* node = find(path);
  if (!node) return 0;
  return static_cast<std::size_t>(
      std::count_if(node->children.begin(), node->children.end(), [&](const DataNode& c) { return c.name == name; }));
}

// Missing siblings are filled in up to the wanted occurrence: with one present and occurrence 2
// asked for, two are appended and the third is entered. When a later step is refused, the nodes
// made for earlier steps stay. Appending can move siblings in memory, so pointers to them taken
// before this call may no longer hold.
DataNode* DataNode::ensure(const DataPath& path) {
  DataNode* node = this;
  for (const Step& step : path) {
    if (step.occurrence > kMaxCreatedOccurrence) return nullptr;
    const auto have = static_cast<std::uint64_t>(std::count_if(node->children.begin(), node->children.end(),
                                                               [&](const DataNode& c) { return c.name == step.name; }));
    for (std::uint64_t k = have; k <= step.occurrence; ++k) node->children.emplace_back(step.name);
    node = step_into(*node, step);
  }
  return node;
}

void DataNode::apply(const DataOp& op) {
  if (const auto* set = std::get_if<DataOp::Set>(&op.op)) {
    // A node that has children keeps them and the value is not stored, in line with `to_node`,
    // where only childless nodes carry one.
    if (DataNode* node = ensure(set->path); node && node->children.empty()) node->value = set->value;
  } else if (const auto* instances = std::get_if<DataOp::Instances>(&op.op)) {
    // Zero must leave here, since `count - 1` would wrap around. A count of 3 asks for occurrence
    // 2, which makes `ensure` add up to three siblings; surplus ones are not removed.
    if (instances->count == 0) return;
    DataPath path = instances->parent;
    path.push_back(Step{instances->name, std::min(instances->count - 1, kMaxCreatedOccurrence)});
    ensure(path);
  } else if (const auto* remove = std::get_if<DataOp::Remove>(&op.op)) {
    // An empty path names this node itself, which has no parent here to be erased from, and
    // `back()` below needs a step.
    if (remove->path.empty()) return;
    DataNode* parent = this;
    for (std::size_t i = 0; i + 1 < remove->path.size(); ++i)
      if (!(parent = step_into(*parent, remove->path[i]))) return;
    DataNode* gone = step_into(*parent, remove->path.back());
    // Later siblings of the same name move down by one occurrence, so removing occurrence 1 twice
    // takes out what were 1 and 2. Ops must therefore be applied in their given order.
    if (gone) parent->children.erase(parent->children.begin() + (gone - parent->children.data()));
  }
}

std::optional<xml::Node> datasets_element(const xml::Document& doc) {
  if (doc.root().local_name() == "datasets") return doc.root();
  for (xml::Node n : doc.root().descendants())
    if (n.is_element() && n.local_name() == "datasets") return n;
  return std::nullopt;
}

// The text is parsed as it stands first, and with its stray ampersands escaped only if that fails.
// The node returned is the "data" element itself, so a path's first step names one of its
// children.
std::optional<DataNode> parse_datasets(std::string_view text) {
  auto doc = xml::parse(text, kDatasetsNodes);
  if (!doc)
    if (const auto mended = xml::escape_stray_ampersands(text)) doc = xml::parse(*mended, kDatasetsNodes);
  if (!doc) return std::nullopt;
  const std::optional<xml::Node> datasets = datasets_element(*doc);
  if (!datasets) return std::nullopt;
  const auto data = parse::child(*datasets, "data");
  if (!data) return std::nullopt;
  return to_node(*data, 0);
}

// A whole level is compared before any descent, so a direct child wins over a deeper node of that
// name. Only unnamed subforms and areas are looked into; a named one would be a step of its own.
const model::Node* named(const std::vector<model::Node>& nodes, std::string_view name, std::size_t level) {
  for (const model::Node& n : nodes)
    if (n.common().name == name) return &n;
  if (level + 1 > kMaxSearchDepth) return nullptr;
  for (const model::Node& n : nodes) {
    if (n.common().name) continue;
    const std::vector<model::Node>* inner = nullptr;
    if (const model::Subform* s = n.subform()) inner = &s->children;
    if (const model::Area* a = n.area()) inner = &a->children;
    if (!inner) continue;
    if (const model::Node* found = named(*inner, name, level + 1)) return found;
  }
  return nullptr;
}

// Follows the SOM through the template to leave out named areas, which hold no data level: if "b"
// is an area in "a.b.c", the path is a, c. After the first step that is not found, or leads to
// something without children, the remaining steps are copied unchecked. The same holds for the
// entire SOM when it does not begin with the root's name.
DataPath data_path(const model::Subform& root, std::string_view som) {
  DataPath path;
  const std::vector<model::Node>* container = nullptr;
  bool first = true;
  for (Step& step : som_to_path(som)) {
    if (!container) {
      if (first && root.common.name == step.name) container = &root.children;
    } else if (const model::Node* n = named(*container, step.name)) {
      if (const model::Area* a = n->area()) {
        container = &a->children;
        first = false;
        continue;
      }
      const model::Subform* s = n->subform();
      container = s ? &s->children : nullptr;
    } else {
      container = nullptr;
    }
    first = false;
    path.push_back(std::move(step));
  }
  return path;
}

// With a nonblank `on` only an exact match counts, so "true" is off when `on` is "1". With a blank
// `on`, any nonblank value outside the list of off words counts as on.
bool is_on(std::string_view value, std::string_view on) {
  const std::string_view v = trim_white_space(value);
  if (v == on) return true;
  if (v.empty()) return false;
  for (std::string_view off : {"0", "no", "off", "false"})
    if (platform::ascii_equal_ignoring_case(v, off)) return false;
  return trim_white_space(on).empty();
}

}  // namespace tavrel::xfa::data
