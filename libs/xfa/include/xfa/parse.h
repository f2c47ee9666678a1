// Reading the template's XML: the helpers every template parser uses, the
// shared attributes of containers with their looks (insets, borders and
// edges, fills, fonts, paragraph formats), and the small parsers of page
// geometry. None of them fails: a missing element gives the model's default
// and an unreadable attribute counts as absent. Element and attribute names
// are compared exactly (local names for elements, plain names for
// attributes); "trimmed" means without white space at both ends.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xfa/model.h"
#include "xml/xml.h"

namespace tavrel::xfa::parse {

// Text content longer than this is cut.
inline constexpr std::size_t kMaxText = 1'048'576;
// Lengths are clamped to this many points either way.
inline constexpr double kMaxLength = 100'000;
// The XML reader's node limit for templates.
inline constexpr std::size_t kTemplateNodes = 2'000'000;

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
model::Common parse_common(xml::Node node);
// The insets of a "margin" element; all 0 without it.
model::Margin parse_margin(std::optional<xml::Node> node);
// A "border" (or "rectangle") element: its edges spread over the four
// sides, its presence and fill; none without it.
std::optional<model::Border> parse_border(std::optional<xml::Node> node);
model::Edge parse_edge(xml::Node node);
// A solid fill colour: none without the element or when it is not shown,
// white when it has no readable colour.
std::optional<model::Color> parse_fill(std::optional<xml::Node> node);
model::Font parse_font(std::optional<xml::Node> node);
model::Para parse_para(std::optional<xml::Node> node);

// A "contentArea" of a page area: x and y (0 when unreadable), w and h (the
// page's size when unreadable) kept between 1 and the page's size.
model::Rect parse_content_area(xml::Node node, double page_width, double page_height);
// A table's "columnWidths": the measurable pieces between white space,
// negative ones raised to 0, at most the first 256.
std::vector<double> parse_column_widths(std::string_view text);

}  // namespace tavrel::xfa::parse
