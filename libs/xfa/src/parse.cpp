// The XML helpers, shared attributes and looks of the template parser.
#include "xfa/parse.h"

#include <algorithm>

#include "numbers.h"
#include "platform/number_text.h"
#include "platform/text.h"

namespace tavrel::xfa::parse {

using platform::trim_white_space;

namespace {

constexpr std::size_t kMaxColumns = 256;
constexpr std::uint32_t kMaxColSpan = 64;

// An absent attribute and one that measure refuses both give none, so callers apply one default
// for the two.
std::optional<double> measure_attr(xml::Node node, std::string_view name) {
  const auto v = node.attribute(name);
  return v ? measure(*v) : std::nullopt;
}

// The "value" of a "color" child.
std::optional<model::Color> color_of(xml::Node node) {
  const auto color = child(node, "color");
  if (!color) return std::nullopt;
  const auto value = color->attribute("value");
  return value ? model::Color::parse(*value) : std::nullopt;
}

// Cuts text after at most `limit` bytes without splitting a character.
void cut_at_boundary(std::string& text, std::size_t limit) {
  if (text.size() <= limit) return;
  // Bytes of the form 10xxxxxx continue a character, so the cut moves back to the byte that starts
  // one. If a two-byte character lies at 4 and 5 and the limit is 5, the cut falls at 4 and the
  // whole character goes.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

}  // namespace

// Looks at direct children only and gives the first match. The local name is compared, so a
// namespace prefix makes no difference.
std::optional<xml::Node> child(xml::Node node, std::string_view name) {
  for (xml::Node c : node.children())
    if (c.is_element() && c.local_name() == name) return c;
  return std::nullopt;
}

std::string text_of(xml::Node node) {
  std::string text;
  for (xml::Node n : node.descendants()) {
    if (!n.is_text()) continue;
    text += n.text();
    // Stops gathering soon after the limit, so a large subtree is not copied in full. The last
    // piece may pass the limit, which is why the cut follows the loop.
    if (text.size() > kMaxText) break;
  }
  cut_at_boundary(text, kMaxText);
  return text;
}

// Splits at the first letter or percent sign: "25.4mm" becomes 25.4 and "mm" and gives 72 points.
// A bare number is in points. Units are matched in lower case only, and a percentage or other
// unknown unit gives none.
std::optional<double> measure(std::string_view text) {
  text = trim_white_space(text);
  const auto unit_at = std::find_if(
      text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '%'; });
  const std::string_view number = trim_white_space(text.substr(0, unit_at - text.begin()));
  const std::string_view unit = trim_white_space(text.substr(unit_at - text.begin()));
  // No letter reaches here, so no exponent.
  const auto value = platform::parse_decimal(number);
  if (!value) return std::nullopt;
  double scale = 0;
  if (unit.empty() || unit == "pt") {
    scale = 1;
  } else if (unit == "in") {
    scale = 72;
  } else if (unit == "mm") {
    scale = 2.834645669291339;  // 72 / 25.4
  } else if (unit == "cm") {
    scale = 28.346456692913385;  // 72 / 2.54
  } else if (unit == "px") {
    scale = 0.75;
  } else if (unit == "pc") {
    scale = 12;
  } else {
    return std::nullopt;
  }
  // Both signs are allowed, so callers that need a positive length test for it themselves. The
  // clamp keeps later sums of lengths within a known range.
  return std::clamp(*value * scale, -kMaxLength, kMaxLength);
}

// Lengths that are absent or unreadable stay none, so later code can tell "not given" from zero.
// The margin, font and para parsers take an absent child too and then return their defaults.
model::Common parse_common(xml::Node node, Context& ctx) {
  model::Common c;
  if (const auto name = node.attribute("name"); name && !name->empty()) c.name = ctx.texts(*name);
  // Ids name one node each: nothing to share.
  if (const auto id = node.attribute("id")) c.id = std::string(*id);
  c.x = measure_attr(node, "x");
  c.y = measure_attr(node, "y");
  c.w = measure_attr(node, "w");
  c.h = measure_attr(node, "h");
  c.min_w = measure_attr(node, "minW");
  c.max_w = measure_attr(node, "maxW");
  c.min_h = measure_attr(node, "minH");
  c.max_h = measure_attr(node, "maxH");
  c.presence = model::parse_presence(node.attribute("presence"));
  c.margin = parse_margin(child(node, "margin"));
  c.border = parse_border(child(node, "border"));
  c.font = parse_font(child(node, "font"), ctx);
  c.para = parse_para(child(node, "para"));
  if (const auto span = node.attribute("colSpan")) {
    const auto n = read_unsigned(trim_white_space(*span));
    // A span of 0 or an unreadable one leaves the model's default, and 200 becomes 64. The limit
    // is applied in 64 bits before the cast, so a huge number can't wrap to a small one.
    if (n && *n > 0) c.col_span = static_cast<std::uint32_t>(std::min<std::uint64_t>(*n, kMaxColSpan));
  }
  return c;
}

model::Margin parse_margin(std::optional<xml::Node> node) {
  model::Margin m;
  if (!node) return m;
  // An inset that is missing or unreadable counts as 0, which is also written over the model's own
  // default once a margin element is present.
  m.top = measure_attr(*node, "topInset").value_or(0);
  m.right = measure_attr(*node, "rightInset").value_or(0);
  m.bottom = measure_attr(*node, "bottomInset").value_or(0);
  m.left = measure_attr(*node, "leftInset").value_or(0);
  return m;
}

model::Edge parse_edge(xml::Node node) {
  model::Edge e;
  e.presence = model::parse_presence(node.attribute("presence"));
  const double thickness = measure_attr(node, "thickness").value_or(0.5);
  // A negative thickness becomes 0; only a missing or unreadable one takes the half point above.
  e.thickness = thickness > 0 ? thickness : 0;
  e.color = color_of(node).value_or(model::Color{});
  e.stroke = model::parse_stroke(node.attribute("stroke"));
  return e;
}

std::optional<model::Color> parse_fill(std::optional<xml::Node> node) {
  if (!node) return std::nullopt;
  if (const auto presence = node->attribute("presence")) {
    const std::string_view p = trim_white_space(*presence);
    // These three presence words mean no fill at all. With any other word the fill is drawn.
    if (p == "invisible" || p == "inactive" || p == "hidden") return std::nullopt;
  }
  // A fill element without a readable colour still fills, with all components at 1. No fill
  // element gives no fill, so the two must not be merged.
  return color_of(*node).value_or(model::Color{1, 1, 1});
}

std::optional<model::Border> parse_border(std::optional<xml::Node> node) {
  if (!node) return std::nullopt;
  std::vector<model::Edge> given;
  for (xml::Node c : node->children()) {
    // Edges after the fourth are ignored. The table below has rows for up to four, so this stop
    // also keeps its index in range.
    if (given.size() == 4) break;
    if (c.is_element() && c.local_name() == "edge") given.push_back(parse_edge(c));
  }
  model::Border b;
  // Which given edge each side (top, right, bottom, left) takes, by count.
  static constexpr std::size_t kSpread[5][4] = {{}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
  // The count picks the row: with two edges, top and bottom take the first, right and left the
  // second; with three, left repeats the second. With none given, the sides keep the model's
  // default.
  if (!given.empty())
    for (std::size_t side = 0; side < 4; ++side) b.edges[side] = given[kSpread[given.size()][side]];
  b.presence = model::parse_presence(node->attribute("presence"));
  b.fill = parse_fill(child(*node, "fill"));
  return b;
}

model::Font parse_font(std::optional<xml::Node> node, Context& ctx) {
  model::Font f;
  if (!node) return f;
  if (const auto face = node->attribute("typeface")) {
    const std::string_view t = trim_white_space(*face);
    if (!t.empty()) f.typeface = ctx.texts(t);
  }
  if (const auto size = measure_attr(*node, "size"); size && *size > 0) f.size = size;
  // Weight and posture are set only when the attribute is there, so an unset value stays distinct
  // from a stated "normal".
  if (const auto weight = node->attribute("weight")) f.bold = *weight == "bold";
  if (const auto posture = node->attribute("posture")) f.italic = *posture == "italic";
  // Any value other than "0" underlines, unlike weight and posture, where a single word switches
  // the style on.
  if (const auto underline = node->attribute("underline")) f.underline = *underline != "0";
  // Reads the colour directly and not through parse_fill, whose fallback for a missing colour
  // would turn the text white.
  if (const auto fill = child(*node, "fill")) f.color = color_of(*fill);
  return f;
}

model::Para parse_para(std::optional<xml::Node> node) {
  model::Para p;
  if (!node) return p;
  p.h_align = model::HAlign::parse(node->attribute("hAlign"));
  p.v_align = model::parse_v_align(node->attribute("vAlign"));
  // Zero and negative heights are treated as not given, while the indents and spaces below may
  // have any sign.
  if (const auto height = measure_attr(*node, "lineHeight"); height && *height > 0) p.line_height = height;
  p.margin_left = measure_attr(*node, "marginLeft");
  p.margin_right = measure_attr(*node, "marginRight");
  p.space_above = measure_attr(*node, "spaceAbove");
  p.space_below = measure_attr(*node, "spaceBelow");
  p.text_indent = measure_attr(*node, "textIndent");
  return p;
}

model::Rect parse_content_area(xml::Node node, double page_width, double page_height) {
  // Kept between 1 and the page's size (which is at least 1).
  auto within = [](double v, double page) { return std::max(1.0, std::min(v, page)); };
  model::Rect r;
  // The position is taken as given, without a limit; only the size is held within the page.
  r.x = measure_attr(node, "x").value_or(0);
  r.y = measure_attr(node, "y").value_or(0);
  r.w = within(measure_attr(node, "w").value_or(page_width), page_width);
  r.h = within(measure_attr(node, "h").value_or(page_height), page_height);
  return r;
}

std::vector<double> parse_column_widths(std::string_view text) {
  std::vector<double> widths;
  for (std::string_view piece : platform::split_white_space(text)) {
    if (widths.size() == kMaxColumns) break;
    // A negative width becomes 0 but keeps its place, so the columns after it stay aligned: "20mm
    // -1 10mm" gives three widths with 0 in the middle.
    if (const auto w = measure(piece)) widths.push_back(*w < 0 ? 0 : *w);
  }
  return widths;
}

}  // namespace tavrel::xfa::parse
