// Reading the template's XML into the template model: the entry `parse`, the
// tree builders (content nodes, subforms, page sets), fields with their
// values, choice lists and scripts, the saved form state of the form packet,
// and the helpers every template parser uses with the shared attributes of
// containers and their looks (insets, borders and edges, fills, fonts,
// paragraph formats). Only `parse` fails, on unreadable XML or a missing
// template or root subform: below it a missing element gives the model's
// default, an unreadable attribute counts as absent, and the few losses a
// user should know of become warnings. Element and attribute names are
// compared exactly (local names for elements, plain names for attributes);
// "trimmed" means without white space at both ends. Every walk stops
// kMaxDepth levels below the root subform, so recursion stays shallow
// whatever the XML's depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xfa/error.h"
#include "xfa/model.h"
#include "xml/xml.h"

namespace tavrel::xfa::parse {

// Text content longer than this is cut.
inline constexpr std::size_t kMaxText = 1'048'576;
// Lengths are clamped to this many points either way.
inline constexpr double kMaxLength = 100'000;
// The XML reader's node limit for templates.
inline constexpr std::size_t kTemplateNodes = 2'000'000;
// Content deeper than this below the root subform is left out with its
// subtree; page sets, page roles and the saved state stop at it too.
inline constexpr std::size_t kMaxDepth = 64;
// The most texts of one choice list.
inline constexpr std::size_t kMaxItems = 1'000;
// A choice list cut short is reported only while fewer warnings exist.
inline constexpr std::size_t kItemWarningsBelow = 100;
// The most event scripts of one node.
inline constexpr std::size_t kMaxEvents = 64;
// The most bytes of an image, and of its Base64 text (white space removed).
inline constexpr std::size_t kMaxImageBytes = 33'554'432;
inline constexpr std::size_t kMaxImageText = 44'739'244;

// The most steps (names between dots) of a reference to the data.
inline constexpr std::size_t kMaxRefSteps = 64;
// The most data elements the choice lists of one template may look at
// while they read their items from the data.
inline constexpr std::uint64_t kBindItemsBudget = 2'000'000;

// What the parse functions pass down: the warnings so far, in the order they
// arose, and the texts the model holds so far, each kept once; the datasets
// element of the same XFA text, from which choice lists bound to the data
// read their items, and what is left of their budget.
struct Context {
  std::vector<std::string> warnings;
  model::TextPool texts;
  std::optional<xml::Node> datasets;
  std::uint64_t bind_budget = kBindItemsBudget;
};

// A parsed template with the warnings of its parse.
struct Parsed {
  model::Template model;
  std::vector<std::string> warnings;
};

// The template of an XFA text (a whole XDP document, or the template packet
// alone) with the saved state of its form packet applied and its page roles
// collected. Fails with the template error: "template XML: " and the XML
// reader's message (at most kTemplateNodes nodes, no document type
// declaration), "no <template> element", "the template has no root subform".
XfaResult<Parsed> parse(std::string_view text);

// --- The tree builders; `depth` counts levels below the root subform ---

// A content node: "subform", "subformSet" (a subform laid out top to
// bottom), "field", "draw", "area" or "exclGroup"; none for any other
// element, for other nodes and beyond kMaxDepth.
std::optional<model::Node> parse_node(xml::Node node, Context& ctx, std::size_t depth);
// A "subform" element with its children (each one level deeper), its last
// page set, columns, layout, scripts, occurrence, breaks and overflow leader.
model::Subform parse_subform(xml::Node node, Context& ctx, std::size_t depth);
// The page areas of a "pageSet": its own first, then those of the page sets
// nested in it (below kMaxDepth only), however the two are interleaved.
std::vector<model::PageArea> parse_page_set(xml::Node node, Context& ctx, std::size_t depth);
// The JavaScript "script" children of a subform's "variables", named ones
// only, at most 1,000.
std::vector<model::ScriptObject> parse_variables(xml::Node subform, Context& ctx);

// The occurrence limits of an "occur" element.
struct Occur {
  // 0 to 1,000.
  std::uint32_t min = 1;
  // At least `min`, at most 1,000; none: unlimited.
  std::optional<std::uint32_t> max = 1;
  // Between `min` and the maximum.
  std::uint32_t initial = 1;
  friend bool operator==(const Occur&, const Occur&) = default;
};
// "min", "max" and "initial" read as signed whole numbers (trimmed; an
// unreadable one counts as absent); a negative "max" is unlimited. Without
// the element, 1, 1 and 1.
Occur parse_occur(std::optional<xml::Node> node);

// Appends (id, role) for each field with an id whose first "layoutReady" or
// "ready" script mentions "pageCount" (PageCount), else "layout.page(" or
// "layout.absPage(" (PageNumber); walks subforms with their page areas and
// areas, down to kMaxDepth.
void collect_page_roles(const std::vector<model::Node>& nodes,
                        std::vector<std::pair<std::string, model::PageRole>>& roles, std::size_t depth);

// Writes the state an earlier filling left in the form packet into template
// nodes: the n-th child of `form` named N goes to the n-th template node
// named N (of any kind), whose presence, and for a field its access and
// caption text, it replaces; subforms and areas take their children's state
// recursively, down to kMaxDepth. Unnamed form elements, other element names
// and elements without a partner are ignored.
void apply_saved_state(std::vector<model::Node>& nodes, xml::Node form, std::size_t depth);

// --- Fields, values and scripts ---

// A "field" element: widget, choices, scripts, shared attributes, caption,
// value and the texts around it. A choice list cut at kMaxItems adds one
// warning (while fewer than kItemWarningsBelow exist); images add theirs.
model::Field parse_field(xml::Node node, Context& ctx);
// A "value" element: its first child that names a value kind decides; Empty
// without the element or without such a child. An image over 32 MiB, or
// with Base64 that does not decode, is Empty with a warning.
model::Value parse_value(std::optional<xml::Node> node, Context& ctx);
// The text of each element child of an "items" element, at most kMaxItems;
// `truncated` is set when more were left out.
std::vector<std::string> parse_items(xml::Node node, bool& truncated);
// The items of a "bindItems" element: the data elements its "ref" names in
// `datasets`, each giving a display text (its "labelRef") and a saved text
// (its "valueRef"), at most kMaxItems pairs (`truncated` set when more were
// left out). "ref" starts at the datasets ("xfa.datasets", "$datasets" or a
// leading "!"), their "data" ("$data") or its first record ("$record"),
// then names one child a step ("name", "name[n]") or every child of that
// name ("name[*]"), at most kMaxRefSteps steps. A label or value reference
// is "$" (the element's text, also when it is absent) or steps from the
// element, whose last may name an attribute; the value reference defaults
// to the label's. None when the reference reads no element, is of another
// form, or `budget` (data elements looked at) runs out.
struct BoundItems {
  std::vector<std::string> labels;
  std::vector<std::string> values;
};
std::optional<BoundItems> bound_items(xml::Node bind_items, xml::Node datasets, std::uint64_t& budget, bool& truncated);
// The scripts of the element's first kMaxEvents "event" children, each with
// the event's "activity" ("click" when absent); events without a "script"
// add nothing.
std::vector<model::Script> parse_events(xml::Node node, Context& ctx);
// A "script" element: its text trimmed, its language from "contentType".
model::Script parse_script(xml::Node node, std::string_view activity, Context& ctx);

// --- The helpers and the shared attributes ---

// The first element child whose local name is `name` (namespaces ignored).
std::optional<xml::Node> child(xml::Node node, std::string_view name);

// The element's text content: its text and CDATA inside it (nested elements
// included) in document order, cut to at most kMaxText bytes at a character
// boundary; reading stops once the cap is passed.
std::string text_of(xml::Node node);

// A measurement in points: a decimal number (sign and fraction allowed, no
// exponent) and an optional unit, "pt", "in", "mm", "cm", "px" or "pc", both
// trimmed, clamped to -kMaxLength..kMaxLength. Any other unit ("%" too), no number or an
// infinite one give none.
std::optional<double> measure(std::string_view text);

// The shared attributes of a container and its "margin", "border", "font"
// and "para" children.
model::Common parse_common(xml::Node node, Context& ctx);
// The insets of a "margin" element; all 0 without it.
model::Margin parse_margin(std::optional<xml::Node> node);
// A "border" (or "rectangle") element: its edges spread over the four
// sides, its presence and fill; none without it.
std::optional<model::Border> parse_border(std::optional<xml::Node> node);
model::Edge parse_edge(xml::Node node);
// A solid fill colour: none without the element or when it is not shown,
// white when it has no readable colour.
std::optional<model::Color> parse_fill(std::optional<xml::Node> node);
model::Font parse_font(std::optional<xml::Node> node, Context& ctx);
model::Para parse_para(std::optional<xml::Node> node);

// A "contentArea" of a page area: x and y (0 when unreadable), w and h (the
// page's size when unreadable) kept between 1 and the page's size.
model::Rect parse_content_area(xml::Node node, double page_width, double page_height);
// A table's "columnWidths": the measurable pieces between white space,
// negative ones raised to 0, at most the first 256.
std::vector<double> parse_column_widths(std::string_view text);

}  // namespace tavrel::xfa::parse
