// The template parser: finding the template in an XFA text, and the tree of
// subforms, areas, fields, draws, exclusion groups and page sets under its
// root subform. Recursion follows the template's content and stops at
// kMaxDepth levels, however deep the XML nests.
#include <algorithm>
#include <limits>

#include "numbers.h"
#include "parse_internal.h"
#include "platform/text.h"
#include "xfa/data.h"
#include "xfa/parse.h"

namespace tavrel::xfa::parse {

using platform::trim_white_space;

namespace {

// Upper bound for the finite counts that parse_occur returns, whatever number the template asks
// for.
constexpr std::int64_t kMaxOccur = 1'000;
constexpr std::size_t kMaxScriptObjects = 1'000;
// The page sides used when a page area has no medium, or its medium gives no readable length.
constexpr double kDefaultPageWidth = 612;
constexpr double kDefaultPageHeight = 792;
constexpr double kMaxPageSide = 14'400;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The template element: named "template", in the template namespace or
// holding a "subform".
bool is_template(xml::Node node) {
  // The namespace test is a substring match, so it holds for differing versions of the URI; a
  // "subform" child lets a template with another namespace, or none, pass too.
  return node.is_element() && node.local_name() == "template" &&
         (contains(node.namespace_uri(), "xfa-template") || child(node, "subform"));
}

// The root is tested before its descendants, so a text that is just the template works as well as
// one that wraps it in other elements.
std::optional<xml::Node> find_template(const xml::Document& doc) {
  const xml::Node root = doc.root();
  if (is_template(root)) return root;
  for (xml::Node n : root.descendants())
    if (is_template(n)) return n;
  return std::nullopt;
}

// The first "form" element of the form namespace from the template on.
std::optional<xml::Node> find_form(const xml::Document& doc, xml::Node from) {
  for (xml::Node n : doc.root().descendants()) {
    // Elements that stand before the template are passed over, even when they would match by name
    // and namespace.
    if (n.position() < from.position() || !n.is_element()) continue;
    if (n.local_name() == "form" && contains(n.namespace_uri(), "xfa-form")) return n;
  }
  return std::nullopt;
}

// A missing attribute and an unreadable number both give none, so parse_occur applies the same
// default to either.
std::optional<std::int64_t> occur_attr(xml::Node node, std::string_view name) {
  const auto v = node.attribute(name);
  return v ? read_signed(trim_white_space(*v)) : std::nullopt;
}

// A break element's target is a new page or content area.
bool breaks_to_area(std::optional<std::string_view> target) {
  // A missing target type counts as a break; any other value, such as "auto", does not.
  return !target || *target == "contentArea" || *target == "pageArea";
}

// Uses the same filter as break_of, so whenever this returns true, break_of finds an element to
// describe.
bool any_break(xml::Node node, std::string_view element) {
  for (xml::Node c : node.children())
    if (c.is_element() && c.local_name() == element && breaks_to_area(c.attribute("targetType"))) return true;
  return false;
}

model::BreakTarget break_target(std::optional<std::string_view> type, std::optional<std::string_view> target,
                                std::optional<std::string_view> start_new, Context& ctx) {
  model::BreakTarget out;
  out.content_area = type == "contentArea";
  // A target of white space alone leaves out.target unset, as if the attribute were missing.
  if (target && !trim_white_space(*target).empty()) out.target = ctx.texts(trim_white_space(*target));
  out.start_new = start_new && trim_white_space(*start_new) == "1";
  return out;
}

// The first break of that element that leads to a new page or content area.
model::BreakTarget break_of(xml::Node node, std::string_view element, Context& ctx) {
  for (xml::Node c : node.children())
    if (c.is_element() && c.local_name() == element && breaks_to_area(c.attribute("targetType")))
      return break_target(c.attribute("targetType"), c.attribute("target"), c.attribute("startNew"), ctx);
  return {};
}

// The clamp applies to measured and fallback sides alike: a measured 0 becomes 1, and 20000
// becomes 14400.
double page_side(std::optional<xml::Node> medium, std::string_view name, double fallback) {
  const auto v = medium ? medium->attribute(name) : std::nullopt;
  const double side = v ? measure(*v).value_or(fallback) : fallback;
  return std::clamp(side, 1.0, kMaxPageSide);
}

model::PageArea parse_page_area(xml::Node node, Context& ctx, std::size_t depth) {
  model::PageArea area;
  const auto medium = child(node, "medium");
  const double short_side = page_side(medium, "short", kDefaultPageWidth);
  const double long_side = page_side(medium, "long", kDefaultPageHeight);
  // Landscape only swaps the two sides: the defaults 612 by 792 give a page 792 wide and 612 high.
  // This has to be settled before the loop below, which passes the page size to
  // parse_content_area.
  const bool landscape = medium && medium->attribute("orientation") == "landscape";
  area.width = landscape ? long_side : short_side;
  area.height = landscape ? short_side : long_side;
  // Removes whatever a new PageArea starts with, so that the emptiness test after the loop sees
  // only areas read from the template.
  area.content_areas.clear();
  for (xml::Node c : node.children()) {
    if (c.is_element() && c.local_name() == "contentArea")
      area.content_areas.push_back(parse_content_area(c, area.width, area.height));
    // Content areas reach this call too, but parse_node returns none for them, so they are not
    // added to the nodes as well.
    if (auto n = parse_node(c, ctx, depth + 1)) area.nodes.push_back(std::move(*n));
  }
  // A page without a content area uses its whole surface, so content_areas is never empty on
  // return.
  if (area.content_areas.empty()) area.content_areas.push_back(model::Rect{0, 0, area.width, area.height});
  // Only the maximum matters for pages. Without an "occur" element the model's own default stays;
  // an "occur" without attributes gives 1, the default minimum.
  if (const auto occur = child(node, "occur")) area.max_occur = parse_occur(occur).max;
  if (const auto name = node.attribute("name")) area.name = ctx.texts(*name);
  if (const auto id = node.attribute("id")) area.id = ctx.texts(*id);
  return area;
}

model::Draw parse_draw(xml::Node node, Context& ctx) {
  model::Draw draw;
  draw.common = parse_common(node, ctx);
  draw.value = parse_value(child(node, "value"), ctx);
  return draw;
}

model::Area parse_area(xml::Node node, Context& ctx, std::size_t depth) {
  model::Area area;
  area.common = parse_common(node, ctx);
  for (xml::Node c : node.children())
    if (auto n = parse_node(c, ctx, depth + 1)) area.children.push_back(std::move(*n));
  return area;
}

// Takes only the fields that are direct children. It doesn't go through parse_node, hence no depth
// parameter.
model::ExclGroup parse_excl_group(xml::Node node, Context& ctx) {
  model::ExclGroup group;
  group.common = parse_common(node, ctx);
  group.layout = model::Layout::parse(node.attribute("layout"));
  for (xml::Node c : node.children())
    if (c.is_element() && c.local_name() == "field") group.fields.push_back(parse_field(c, ctx));
  group.tool_tip = ctx.texts(tool_tip_of(node));
  group.events = parse_events(node, ctx);
  return group;
}

// Judges a field by its first "layoutReady" or "ready" script alone; a later one is not looked at.
// Without an id there is nothing to record the role under.
void count_roles(const model::Field& field, std::vector<std::pair<std::string, model::PageRole>>& roles) {
  const auto script = std::find_if(field.events.begin(), field.events.end(), [](const model::Script& s) {
    return s.activity == "layoutReady" || s.activity == "ready";
  });
  if (script == field.events.end() || !field.common.id) return;
  // Tested first, so a script that mentions both "pageCount" and "layout.page(" marks the field as
  // a page count, not a page number.
  if (contains(*script->text, "pageCount")) {
    roles.emplace_back(*field.common.id, model::PageRole::PageCount);
  } else if (contains(*script->text, "layout.page(") || contains(*script->text, "layout.absPage(")) {
    roles.emplace_back(*field.common.id, model::PageRole::PageNumber);
  }
}

}  // namespace

// Fails only for XML that can't be parsed, a missing template or a missing root subform. The steps
// after that add to the model or leave it as it is, and the warnings gathered in ctx are handed
// over at the end.
XfaResult<Parsed> parse(std::string_view text) {
  auto doc = xml::parse(text, kTemplateNodes);
  if (!doc) return std::unexpected(XfaError::bad_template("template XML: " + doc.error().display()));
  const auto tmpl = find_template(*doc);
  if (!tmpl) return std::unexpected(XfaError::bad_template("no <template> element"));
  const auto root = child(*tmpl, "subform");
  if (!root) return std::unexpected(XfaError::bad_template("the template has no root subform"));

  Context ctx;
  // Set before parse_subform runs, because the parsers below the root get at the datasets only
  // through ctx.
  ctx.datasets = data::datasets_element(*doc);
  Parsed parsed;
  model::Subform& subform = parsed.model.root;
  subform = parse_subform(*root, ctx, 0);
  // A page set may also stand directly under the template. It is used only when the root subform
  // has no "pageSet" element of its own; even one without page areas takes precedence.
  if (!subform.page_set)
    if (const auto page_set = child(*tmpl, "pageSet"))
      subform.page_set = model::PageSet{parse_page_set(*page_set, ctx, 0)};

  if (const auto form = find_form(*doc, *tmpl))
    if (const auto top = child(*form, "subform")) {
      // apply_saved_state is given only the root's children, so the root's own saved presence is
      // taken over here. Without the attribute the template's value stays.
      if (const auto presence = top->attribute("presence")) subform.common.presence = model::parse_presence(presence);
      apply_saved_state(subform.children, *top, 0);
    }

  std::vector<model::Node> top_level;
  // collect_page_roles takes a list of nodes, so the root is moved into a list of one, which lets
  // its own page set be visited like that of a nested subform. Until it is moved back below,
  // parsed.model.root is in a moved-from state and must not be read.
  top_level.emplace_back(std::move(subform));
  collect_page_roles(top_level, parsed.model.page_roles, 0);
  subform = std::move(*top_level.front().subform());
  parsed.warnings = std::move(ctx.warnings);
  return parsed;
}

std::optional<model::Node> parse_node(xml::Node node, Context& ctx, std::size_t depth) {
  // Returns none for text, for unknown elements and for content nested too deep, so callers can
  // pass all their children without testing them first. An element at exactly kMaxDepth is still
  // parsed.
  if (depth > kMaxDepth || !node.is_element()) return std::nullopt;
  const std::string_view name = node.local_name();
  if (name == "subform") return model::Node(parse_subform(node, ctx, depth));
  if (name == "subformSet") {
    model::Subform set = parse_subform(node, ctx, depth);
    // Set after parse_subform, which would otherwise leave the layout read from the element's own
    // attribute.
    set.layout = model::Layout::Tb;
    return model::Node(std::move(set));
  }
  if (name == "field") return model::Node(parse_field(node, ctx));
  if (name == "draw") return model::Node(parse_draw(node, ctx));
  if (name == "area") return model::Node(parse_area(node, ctx, depth));
  if (name == "exclGroup") return model::Node(parse_excl_group(node, ctx));
  return std::nullopt;
}

model::Subform parse_subform(xml::Node node, Context& ctx, std::size_t depth) {
  model::Subform s;
  s.common = parse_common(node, ctx);
  for (xml::Node c : node.children()) {
    if (c.is_element() && c.local_name() == "pageSet") {
      // A page set is kept apart from the children. If there are several, the last one replaces
      // those before it.
      s.page_set = model::PageSet{parse_page_set(c, ctx, depth + 1)};
    } else if (auto n = parse_node(c, ctx, depth + 1)) {
      s.children.push_back(std::move(*n));
    }
  }
  if (const auto widths = node.attribute("columnWidths")) s.column_widths = parse_column_widths(*widths);
  s.layout = model::Layout::parse(node.attribute("layout"));
  s.events = parse_events(node, ctx);
  s.variables = parse_variables(node, ctx);
  const Occur occur = parse_occur(child(node, "occur"));
  s.min_occur = occur.min;
  s.max_occur = occur.max;
  s.initial_occur = occur.initial;
  // "breakBefore" takes precedence. The "break" element is consulted only if no "breakBefore"
  // leads to a page or content area, for instance when its target type is "auto".
  if (any_break(node, "breakBefore")) {
    s.break_before = true;
    s.before_target = break_of(node, "breakBefore", ctx);
  } else if (const auto old = child(node, "break")) {
    const auto before = old->attribute("before");
    // Here a missing "before" means no break, unlike a missing "targetType" in breaks_to_area.
    s.break_before = before == "contentArea" || before == "pageArea";
    if (s.break_before)
      s.before_target = break_target(before, old->attribute("beforeTarget"), old->attribute("startNew"), ctx);
  }
  s.break_after = any_break(node, "breakAfter");
  if (s.break_after) s.after_target = break_of(node, "breakAfter", ctx);
  if (const auto keep = child(node, "keep")) {
    const auto intact = keep->attribute("intact");
    s.keep_intact = intact == "contentArea" || intact == "pageArea";
  }
  if (const auto overflow = child(node, "overflow")) {
    // An empty leader or trailer is treated like a missing one and leaves the member unset.
    if (const auto leader = overflow->attribute("leader"); leader && !leader->empty())
      s.overflow_leader = ctx.texts(*leader);
    if (const auto trailer = overflow->attribute("trailer"); trailer && !trailer->empty())
      s.overflow_trailer = ctx.texts(*trailer);
  }
  return s;
}

std::vector<model::ScriptObject> parse_variables(xml::Node subform, Context& ctx) {
  std::vector<model::ScriptObject> objects;
  const auto variables = child(subform, "variables");
  if (!variables) return objects;
  for (xml::Node c : variables->children()) {
    // Counts the objects accepted so far; skipped children don't use up the limit.
    if (objects.size() == kMaxScriptObjects) break;
    if (!c.is_element() || c.local_name() != "script") continue;
    const auto name = c.attribute("name");
    if (!name || trim_white_space(*name).empty()) continue;
    const model::Script script = parse_script(c, "", ctx);
    // The language is known only once the script is parsed, so this test has to follow
    // parse_script.
    if (script.language != model::ScriptLanguage::JavaScript) continue;
    objects.push_back({ctx.texts(trim_white_space(*name)), script.text});
  }
  return objects;
}

// Lists the set's own page areas first and those of nested sets after them, whatever their order
// in the XML: a nested set holding A, followed by a page area B, gives B, A.
std::vector<model::PageArea> parse_page_set(xml::Node node, Context& ctx, std::size_t depth) {
  std::vector<model::PageArea> areas;
  for (xml::Node c : node.children())
    if (c.is_element() && c.local_name() == "pageArea") areas.push_back(parse_page_area(c, ctx, depth));
  // At the limit, nested sets are left out but the set's own page areas are still returned.
  if (depth < kMaxDepth)
    for (xml::Node c : node.children())
      if (c.is_element() && c.local_name() == "pageSet") {
        auto nested = parse_page_set(c, ctx, depth + 1);
        std::move(nested.begin(), nested.end(), std::back_inserter(areas));
      }
  return areas;
}

// Keeps min <= initial, and initial <= max when there is a maximum; a max of none means no upper
// limit. Without an element the defaults of Occur are returned.
Occur parse_occur(std::optional<xml::Node> node) {
  Occur o;
  if (!node) return o;
  const auto min = occur_attr(*node, "min");
  const auto max = occur_attr(*node, "max");
  const auto initial = occur_attr(*node, "initial");
  o.min = min ? static_cast<std::uint32_t>(std::clamp<std::int64_t>(*min, 0, kMaxOccur)) : 1;
  if (!max) {
    // Without a maximum, min 3 gives max 3, while min 0 gives max 1, so that an optional subform
    // can still appear once.
    o.max = o.min == 0 ? 1 : o.min;
  } else if (*max < 0) {
    o.max = std::nullopt;
  } else {
    // The minimum wins over a smaller maximum: min 5 with max 2 gives max 5.
    o.max = std::max(static_cast<std::uint32_t>(std::min<std::int64_t>(*max, kMaxOccur)), o.min);
  }
  // Raised to min here and lowered to max below: with min 2 and max 4, an initial of 0 becomes 2
  // and one of 9 becomes 4. Since max is at least min, the second step can't undo the first.
  o.initial =
      initial ? std::max(static_cast<std::uint32_t>(std::clamp<std::int64_t>(*initial, 0, kMaxOccur)), o.min) : o.min;
  if (o.max) o.initial = std::min(o.initial, *o.max);
  return o;
}

void collect_page_roles(const std::vector<model::Node>& nodes,
                        std::vector<std::pair<std::string, model::PageRole>>& roles, std::size_t depth) {
  if (depth > kMaxDepth) return;
  for (const model::Node& n : nodes) {
    if (const model::Subform* s = n.subform()) {
      // A subform's children come before the fields of its page areas, which sets the order of the
      // entries in roles.
      collect_page_roles(s->children, roles, depth + 1);
      if (s->page_set)
        for (const model::PageArea& area : s->page_set->page_areas) collect_page_roles(area.nodes, roles, depth + 1);
    } else if (const model::Area* a = n.area()) {
      collect_page_roles(a->children, roles, depth + 1);
    } else if (const model::Field* f = n.field()) {
      count_roles(*f, roles);
    }
  }
}

}  // namespace tavrel::xfa::parse
