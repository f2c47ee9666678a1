// The form tree as scripts see it: every node named by its SOM expression,
// its value from the data or the template, its presence and access with
// the stored overrides, and the script events of its nodes.
#include "xfa/script.h"

#include <unordered_map>

#include "form_text.h"
#include "layout_internal.h"
#include "platform/text.h"
#include "xfa/layout.h"
#include "xfa/parse.h"

namespace tavrel::xfa::script {
namespace {

using model::Node;
using platform::trim_white_space;

// A script of nothing but white space counts as no script, both when scripts are looked for and
// when events are listed.
bool blank(const model::SharedText& text) { return trim_white_space(*text).empty(); }

// The view points into the node's own name, so it is valid while that node lives unchanged.
std::optional<std::string_view> name_of(const model::Common& c) {
  return c.name ? std::optional<std::string_view>(*c.name) : std::nullopt;
}

std::string access_text(model::Access access) {
  switch (access) {
    case model::Access::ReadOnly: return "readOnly";
    case model::Access::Protected: return "protected";
    case model::Access::NonInteractive: return "nonInteractive";
    default: return "open";
  }
}

// The template's value, trimmed and passed through `saved_value`. For a choice list showing "Red"
// and "Green" with saved texts "1" and "2", a template value of "Green" comes out as "2". Content
// that is neither text nor rich text gives an empty string.
std::string default_value(const model::Field& f) {
  if (const auto* t = std::get_if<model::Value::Text>(&f.value.content))
    return f.saved_value(trim_white_space(t->text));
  if (const auto* r = std::get_if<model::Value::Rich>(&f.value.content))
    return f.saved_value(trim_white_space(r->rich.plain()));
  return {};
}

bool field_has_scripts(const model::Field& f) {
  for (const model::Script& s : f.events)
    if (!blank(s.text)) return true;
  return (f.calculate && !blank(f.calculate->text)) || (f.validate && !blank(f.validate->text));
}

bool any_script(const std::vector<model::Script>& scripts) {
  for (const model::Script& s : scripts)
    if (!blank(s.text)) return true;
  return false;
}

// Declared ahead because this function and `list_has_scripts` call each other, one level deeper
// for each nested container.
bool walk_scripts(const Node& node, std::size_t depth);

bool list_has_scripts(const std::vector<Node>& nodes, std::size_t depth) {
  // Nodes below this depth count as having no scripts, which matches `Walker::children`: it lists
  // nothing past the same depth.
  if (depth > kMaxTreeDepth) return false;
  for (const Node& n : nodes)
    if (walk_scripts(n, depth)) return true;
  return false;
}

bool walk_scripts(const Node& node, std::size_t depth) {
  if (const auto* s = node.subform()) return any_script(s->events) || list_has_scripts(s->children, depth + 1);
  if (const auto* a = node.area()) return list_has_scripts(a->children, depth + 1);
  if (const auto* f = node.field()) return field_has_scripts(*f);
  if (const auto* g = node.excl_group()) {
    if (any_script(g->events)) return true;
    for (const model::Field& f : g->fields)
      if (field_has_scripts(f)) return true;
  }
  // Reached by draws as well, which are not searched for scripts.
  return false;
}

}  // namespace

// A nameless node adds no step: it shares its parent's expression, and its children are named as
// if they stood directly in the parent. The index is not used then.
std::string child_som(std::string_view parent, const std::optional<std::string_view>& name, std::uint64_t index) {
  if (!name) return std::string(parent);
  return layout::child_som(parent, *name, index);
}

// Spends one node of a budget shared by the whole walk. Once it is used up the tree is marked as
// truncated and callers stop adding nodes, keeping those they have.
bool Walker::take() {
  if (visited >= kMaxWalkNodes) {
    truncated = true;
    return false;
  }
  ++visited;
  return true;
}

std::string Walker::presence(const Overrides& overrides, const std::string& som, model::Presence setting) {
  // A stored override wins and is returned as it was stored, without a check against the names
  // below.
  if (const auto it = overrides.presence.find(som); it != overrides.presence.end()) return it->second;
  switch (setting) {
    case model::Presence::Invisible: return "invisible";
    case model::Presence::Hidden: return "hidden";
    case model::Presence::Inactive: return "inactive";
    default: return "visible";
  }
}

void Walker::push_events(const std::string& som, const std::vector<model::Script>& scripts,
                         const std::optional<model::Script>& calculate, const std::optional<model::Script>& validate,
                         const std::optional<std::string>& message) {
  // Checked once per node, so the scripts of one node are taken together or left out together,
  // even when they carry the list past the limit.
  if (events.size() >= kMaxEvents) {
    truncated = true;
    return;
  }
  for (const model::Script& s : scripts)
    if (!blank(s.text)) events.push_back({som, *s.activity, *s.text, std::nullopt, s.language});
  if (calculate && !blank(calculate->text))
    events.push_back({som, "calculate", *calculate->text, std::nullopt, calculate->language});
  // The message goes with the validate event; the other events carry none.
  if (validate && !blank(validate->text))
    events.push_back({som, "validate", *validate->text, message, validate->language});
}

// Serves both lone fields and members of an exclusion group. A present `group_value`, even an
// empty one, marks a member, whose value then comes from the group and not from the data.
FormNode Walker::field(const model::Field& f, const std::string& parent, std::uint64_t index,
                       const std::optional<std::string>& group_value) {
  FormNode node;
  node.kind = FormNode::Field;
  // Unlike a nameless container, a nameless field gets a step of its own in the expression, under
  // the name "field".
  node.name = f.common.name.value_or("field");
  node.som = layout::child_som(parent, node.name, index);
  if (group_value) {
    // A member holds a value when its first item equals the group's: with a group value of "2",
    // the member whose first item is "2" gets "2" and the others are left without one.
    if (!f.items.empty() && f.items.front() == *group_value) node.value = f.items.front();
  } else {
    std::optional<std::string> from_data;
    if (data) from_data = data->value_at(data::data_path(root, node.som));
    // Data of white space alone counts as missing, so the template's default shows through. Both
    // ways go through `saved_value`, so a choice list ends up with its saved text.
    if (from_data && !trim_white_space(*from_data).empty())
      node.value = f.saved_value(trim_white_space(*from_data));
    else
      node.value = default_value(f);
  }
  const std::optional<std::string> message =
      f.validate_message ? std::optional<std::string>(*f.validate_message) : std::nullopt;
  push_events(node.som, f.events, f.calculate, f.validate, message);
  node.presence = presence(overrides, node.som, f.common.presence);
  const auto access = overrides.access.find(node.som);
  node.access = access != overrides.access.end() ? access->second : access_text(f.access);
  node.numeric = f.numeric;
  node.index = index;
  return node;
}

void Walker::instances(const model::Subform& s, const std::string& parent, std::uint64_t index, std::size_t depth,
                       std::vector<FormNode>& out) {
  const model::Common& c = s.common;
  // At least one instance is made, even where the layout counts none, and at most
  // `kMaxTreeInstances`.
  const std::uint64_t count =
      std::clamp<std::uint64_t>(layout::occurrences(s, root, data, parent).count, 1, kMaxTreeInstances);
  for (std::uint64_t l = 0; l < count; ++l) {
    // The caller has already paid for the first instance with `take`, so the budget is charged
    // from the second on.
    if (l > 0 && !take()) break;
    FormNode node;
    // Instances follow on from the given index: index 0 with a count of 3 gives 0, 1 and 2. Each
    // has its own expression if the subform is named, and so its own overrides and data.
    node.som = child_som(parent, name_of(c), index + l);
    // Pushed before the children are walked, so a subform's events come ahead of those of its
    // contents.
    push_events(node.som, s.events, std::nullopt, std::nullopt, std::nullopt);
    node.children = children(s.children, node.som, depth + 1);
    node.name = c.name.value_or("#subform");
    node.presence = presence(overrides, node.som, c.presence);
    node.max = s.max_occur ? std::optional<std::uint64_t>(*s.max_occur) : std::nullopt;
    node.min = s.min_occur;
    node.index = index + l;
    // A missing maximum differs from 1 as well, so a subform without one is repeatable.
    node.repeatable = s.max_occur != 1u;
    node.variables = s.variables;
    out.push_back(std::move(node));
  }
}

// Turns one list of template nodes into tree nodes, recursing into containers. When the budget
// runs out it returns the nodes built so far.
std::vector<FormNode> Walker::children(const std::vector<Node>& nodes, const std::string& parent, std::size_t depth) {
  std::vector<FormNode> out;
  if (depth > kMaxTreeDepth) return out;
  // Counts for this list alone; a nested list starts its own counting.
  layout::SomIndex indices;
  for (const Node& n : nodes) {
    if (!take()) break;
    const model::Common& c = n.common();
    const std::uint64_t index = indices.next(c);
    if (const model::Subform* s = n.subform()) {
      // Appends the nodes itself, since one subform may become several.
      instances(*s, parent, index, depth, out);
    } else if (const model::Area* a = n.area()) {
      FormNode node;
      node.kind = FormNode::Area;
      node.som = child_som(parent, name_of(c), index);
      node.children = children(a->children, node.som, depth + 1);
      node.name = c.name.value_or("#area");
      node.presence = presence(overrides, node.som, c.presence);
      node.index = index;
      out.push_back(std::move(node));
    } else if (const model::Field* f = n.field()) {
      out.push_back(field(*f, parent, index, std::nullopt));
    } else if (const model::Draw* d = n.draw()) {
      FormNode node;
      node.kind = FormNode::Draw;
      // A nameless draw has its parent's expression, although its name reads "draw". A nameless
      // field differs in this.
      node.som = child_som(parent, name_of(c), index);
      node.name = c.name.value_or("draw");
      // Draw text is taken as it stands, neither trimmed nor mapped.
      if (const auto* t = std::get_if<model::Value::Text>(&d->value.content))
        node.value = t->text;
      else if (const auto* r = std::get_if<model::Value::Rich>(&d->value.content))
        node.value = r->rich.plain();
      node.presence = presence(overrides, node.som, c.presence);
      node.index = index;
      out.push_back(std::move(node));
    } else if (const model::ExclGroup* g = n.excl_group()) {
      FormNode node;
      node.kind = FormNode::Group;
      node.name = c.name.value_or("group");
      node.som = layout::child_som(parent, node.name, index);
      std::optional<std::string> value;
      if (data)
        if (const auto text = data->text_at(data::data_path(root, node.som)))
          value = std::string(trim_white_space(*text));
      push_events(node.som, g->events, std::nullopt, std::nullopt, std::nullopt);
      // Members are counted within the group, apart from the list the group stands in.
      layout::SomIndex members;
      for (const model::Field& member : g->fields) {
        if (!take()) break;
        // With no data for the group the members get an empty group value rather than none, which
        // keeps them from looking up data or defaults of their own.
        node.children.push_back(field(member, node.som, members.next(member.common), value.value_or("")));
      }
      node.value = value.value_or("");
      node.presence = presence(overrides, node.som, c.presence);
      node.index = index;
      out.push_back(std::move(node));
    }
  }
  return out;
}

// Builds the tree and the event list in one walk. A single walker covers the body and the page
// areas, so both draw on the same node budget and event limit.
LiveForm form_tree(const model::Template& tmpl, const data::DataNode* data, const Overrides& overrides) {
  Walker walker{{}, tmpl.root, overrides, data};
  LiveForm form;
  // The root subform is walked as the one node of the root list.
  std::vector<FormNode> top;
  if (walker.take()) walker.instances(tmpl.root, {}, 0, 0, top);
  // Happens when the budget refuses even the root; the node is then set to kind None with its
  // presence and access emptied.
  if (top.empty()) {
    form.root.max = std::nullopt;
    form.root.min = 0;
    form.root.presence.clear();
    form.root.access.clear();
    form.root.kind = FormNode::None;
  } else {
    form.root = std::move(top.back());
  }
  if (tmpl.root.page_set) {
    const auto& areas = tmpl.root.page_set->page_areas;
    for (std::size_t i = 0; i < areas.size(); ++i) {
      const model::PageArea& area = areas[i];
      const bool named = area.name && !area.name->empty();
      FormNode node;
      node.kind = FormNode::Area;
      // A page area starts an expression of its own instead of continuing the root's. The number
      // of an unnamed one is its place among all page areas: second in the list, it is
      // "#pageArea[1]" even if the first has a name.
      node.som = named ? *area.name + "[0]" : "#pageArea[" + std::to_string(i) + "]";
      node.children = walker.children(area.nodes, node.som, 1);
      // Page areas with nothing in them are left out of the tree.
      if (node.children.empty()) continue;
      node.name = named ? *area.name : "#pageArea";
      form.root.children.push_back(std::move(node));
    }
  }
  // Taken after the page areas are walked, as they add events too.
  form.events = std::move(walker.events);
  form.truncated = walker.truncated;
  return form;
}

// Stops at the first script found and builds no tree. The starting depth of 1 is the one
// `form_tree` uses for the root's children and for page areas.
bool has_scripts(const model::Template& tmpl) {
  if (any_script(tmpl.root.events) || list_has_scripts(tmpl.root.children, 1)) return true;
  if (tmpl.root.page_set)
    for (const model::PageArea& area : tmpl.root.page_set->page_areas)
      if (list_has_scripts(area.nodes, 1)) return true;
  return false;
}

// Gives the template as the document holds it, without the stored overrides; `form_tree` takes
// those separately. Parse warnings are not passed on.
XfaResult<model::Template> template_of(const cos::Document& doc) {
  auto text = form_text(doc);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return std::unexpected(XfaError::not_xfa());
  if (trim_white_space((*text)->xml).empty())
    return std::unexpected(XfaError::bad_template("the XFA packets hold no template"));
  auto parsed = parse::parse((*text)->xml);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  return std::move(parsed->model);
}

// A read error and a document without XFA both give no data here, where `template_of` reports an
// error.
std::optional<data::DataNode> data_of(const cos::Document& doc) {
  auto text = form_text(doc);
  if (!text || !*text) return std::nullopt;
  return data::parse_datasets((*text)->xml);
}

}  // namespace tavrel::xfa::script
