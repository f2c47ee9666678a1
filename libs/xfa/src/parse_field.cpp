// Fields with their widgets, captions, choice lists and scripts; values
// (text, rich text, images, lines, rectangles, arcs); event scripts.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "numbers.h"
#include "parse_internal.h"
#include "platform/base64.h"
#include "platform/number_text.h"
#include "platform/text.h"
#include "xfa/parse.h"
#include "xfa/parse_rich.h"

namespace tavrel::xfa::parse {

using platform::trim_white_space;

namespace {

// An absent attribute equals neither word and so counts as false. Case matters: "TRUE" is false.
bool is_true(std::optional<std::string_view> v) { return v == "1" || v == "true"; }

// An "items" element whose texts are stored rather than shown.
bool is_saved_list(xml::Node items) {
  return items.attribute("save") == "1" || items.attribute("presence") == "hidden";
}

// The widget element: the first element child of "ui" other than "extras"
// and "picture".
std::optional<xml::Node> widget_of(xml::Node field) {
  const auto ui = child(field, "ui");
  if (!ui) return std::nullopt;
  // An unknown element is returned as well, since the kind is settled by ui_kind_of later. Only
  // the two names listed here are passed over.
  for (xml::Node c : ui->children())
    if (c.is_element() && c.local_name() != "extras" && c.local_name() != "picture") return c;
  return std::nullopt;
}

constexpr std::string_view kBudgetSpent =
    "reading choice list items from the form's data took too many steps; the remaining lists keep their own items";

// Items from the data replace the template's when the reference reads any.
void read_bound_items(xml::Node node, model::Field& f, Context& ctx, bool& truncated) {
  const auto bind = child(node, "bindItems");
  if (!bind || !ctx.datasets) return;
  // Remembered so that the warning comes just once, from the list whose reading brings the budget
  // to 0. Lists read after that find it at 0 already and say nothing.
  const bool had_budget = ctx.bind_budget > 0;
  auto bound = bound_items(*bind, *ctx.datasets, ctx.bind_budget, truncated);
  if (had_budget && ctx.bind_budget == 0 && ctx.warnings.size() < kItemWarningsBelow)
    ctx.warnings.emplace_back(kBudgetSpent);
  // No result leaves the template's items untouched. A result replaces labels and values together,
  // because the two lists belong to each other place by place.
  if (!bound) return;
  f.items = std::move(bound->labels);
  f.save_items = std::move(bound->values);
}

void read_choices(xml::Node node, model::Field& f, Context& ctx) {
  std::optional<xml::Node> shown;
  std::optional<xml::Node> first;
  for (xml::Node c : node.children()) {
    if (!c.is_element() || c.local_name() != "items") continue;
    if (!first) first = c;
    // The first list that is not a stored one is shown. The search goes on past stored lists,
    // because they may come before it.
    if (!is_saved_list(c)) {
      shown = c;
      break;
    }
  }
  bool truncated = false;
  if (first) {
    // When every list is marked as stored, the first is shown all the same, so the field is not
    // left without choices.
    if (!shown) shown = first;
    std::optional<xml::Node> saved;
    for (xml::Node c : node.children())
      if (c.is_element() && c.local_name() == "items" && c != *shown && is_saved_list(c)) {
        saved = c;
        break;
      }
    f.items = parse_items(*shown, truncated);
    if (saved) f.save_items = parse_items(*saved, truncated);
  }
  // Comes after the template's lists, because the items from the data have to overwrite them.
  read_bound_items(node, f, ctx, truncated);
  // Given once for a field, whichever of its lists was cut, and only while there are few warnings.
  // A form with thousands of long lists thus can't flood the report.
  if (truncated && ctx.warnings.size() < kItemWarningsBelow) {
    const auto name = node.attribute("name");
    const std::string list = name ? fmt::format("the choice list {}", *name) : std::string("a choice list");
    ctx.warnings.push_back(fmt::format("{} has more than {} items; the rest are left out", list, kMaxItems));
  }
}

void read_widget_look(xml::Node widget, model::Field& f) {
  f.ui_border = parse_border(child(widget, "border"));
  f.ui_margin = parse_margin(child(widget, "margin"));
  if (const auto size = widget.attribute("size"))
    if (const auto v = measure(*size); v && *v > 0) f.mark_size = v;
  f.round = widget.attribute("shape") == "round";
  f.multi_line = is_true(widget.attribute("multiLine"));
}

model::Caption parse_caption(xml::Node node, Context& ctx) {
  model::Caption c;
  c.placement = model::parse_placement(node.attribute("placement"));
  if (const auto reserve = node.attribute("reserve"))
    if (const auto v = measure(*reserve); v && *v >= 0) c.reserve = v;
  c.presence = model::parse_presence(node.attribute("presence"));
  c.value = parse_value(child(node, "value"), ctx);
  c.font = parse_font(child(node, "font"), ctx);
  c.para = parse_para(child(node, "para"));
  return c;
}

std::optional<std::string> validate_message(xml::Node validate) {
  const auto message = child(validate, "message");
  if (!message) return std::nullopt;
  std::optional<xml::Node> text;
  for (xml::Node c : message->children())
    if (c.is_element() && c.local_name() == "text" && c.attribute("name") == "scriptTest") {
      text = c;
      break;
    }
  return trimmed_text(text ? text : child(*message, "text"));
}

// The script of a "calculate" or "validate" child.
std::optional<model::Script> script_of(std::optional<xml::Node> holder, std::string_view activity, Context& ctx) {
  // Takes an absent holder, so parse_field can pass the result of child straight in.
  const auto script = holder ? child(*holder, "script") : std::nullopt;
  if (!script) return std::nullopt;
  return parse_script(*script, activity, ctx);
}

// Covers the four white space characters of XML. They must go because encoded pictures are usually
// broken into lines.
bool is_image_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The image's text without white space; none once it passes kMaxImageText.
// Not text_of: its cap would cut pictures that the image limit allows.
std::optional<std::string> image_text(xml::Node image) {
  std::string text;
  for (xml::Node n : image.descendants()) {
    if (!n.is_text()) continue;
    for (const char c : n.text())
      if (!is_image_space(c)) text += c;
    // Tested after each text node, so gathering stops early for an oversized picture. The result
    // is none and not a shortened text, as half a picture is of no use.
    if (text.size() > kMaxImageText) return std::nullopt;
  }
  return text;
}

model::Value parse_image(xml::Node image, Context& ctx) {
  static constexpr std::string_view kTooLarge = "an image is larger than 32 MB; it is left out";
  // Every failure below adds a warning and returns an empty value, so one bad picture does not
  // stop the form from being read.
  auto text = image_text(image);
  if (!text) {
    ctx.warnings.emplace_back(kTooLarge);
    return {};
  }
  std::vector<std::uint8_t> data;
  const auto encoding = image.attribute("transferEncoding");
  // A missing transferEncoding is read as base64.
  if (!encoding || *encoding == "base64") {
    auto decoded = platform::base64_decode(*text);
    if (!decoded) {
      ctx.warnings.emplace_back("an image's base64 data could not be decoded; it is left out");
      return {};
    }
    data = std::move(*decoded);
  } else {
    data.assign(text->begin(), text->end());
  }
  // The earlier limit was on the text; this one is on the bytes it stands for, which is what is
  // kept in memory.
  if (data.size() > kMaxImageBytes) {
    ctx.warnings.emplace_back(kTooLarge);
    return {};
  }
  model::Value::Image img;
  img.content_type = std::string(image.attribute("contentType").value_or(""));
  img.data = std::move(data);
  return model::Value{std::move(img)};
}

bool is_text_value(std::string_view name) {
  static constexpr std::string_view kNames[] = {"text",    "date",    "time",  "dateTime",
                                                "integer", "decimal", "float", "boolean"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

bool is_number_value(std::string_view name) { return name == "float" || name == "decimal" || name == "integer"; }

// An angle in degrees; the default when absent or not a finite number.
double angle_attr(xml::Node node, std::string_view name, double fallback) {
  const auto text = node.attribute(name);
  const auto value = text ? platform::parse_decimal(trim_white_space(*text)) : std::nullopt;
  // The finite test protects the fmod and clamp in parse_arc, which would pass a NaN on into the
  // drawing.
  return value && std::isfinite(*value) ? *value : fallback;
}

model::Value::Arc parse_arc(xml::Node node) {
  model::Value::Arc arc;
  if (const auto edge = child(node, "edge")) arc.edge = parse_edge(*edge);
  arc.fill = parse_fill(child(node, "fill"));
  // The remainder keeps its sign: 450 becomes 90 and -450 becomes -90. Both point the same way as
  // before.
  arc.start = std::fmod(angle_attr(node, "startAngle", 0), 360.0);
  // More than a full turn draws the full turn.
  arc.sweep = std::clamp(angle_attr(node, "sweepAngle", 360), -360.0, 360.0);
  arc.circular = is_true(node.attribute("circular"));
  return arc;
}

}  // namespace

std::optional<std::string> trimmed_text(std::optional<xml::Node> node) {
  if (!node) return std::nullopt;
  const std::string text = text_of(*node);
  const std::string_view trimmed = trim_white_space(text);
  // Text of white space alone counts as absent, so callers never get an empty string from here.
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> tool_tip_of(xml::Node node) {
  const auto assist = child(node, "assist");
  return assist ? trimmed_text(child(*assist, "toolTip")) : std::nullopt;
}

model::Field parse_field(xml::Node node, Context& ctx) {
  model::Field f;
  const auto widget = widget_of(node);
  // Without a widget the kind stays at the model's default, and the look and choice list options
  // below are skipped.
  if (widget) f.kind = model::ui_kind_of(widget->local_name());
  const auto value = child(node, "value");
  if (const auto text = value ? child(*value, "text") : std::nullopt)
    if (const auto max = text->attribute("maxChars"))
      if (const auto n = read_unsigned(trim_white_space(*max)); n && *n > 0 && *n <= UINT32_MAX)
        f.max_chars = static_cast<std::uint32_t>(*n);
  f.events = parse_events(node, ctx);
  read_choices(node, f, ctx);
  if (widget && widget->local_name() == "choiceList") {
    const auto open = widget->attribute("open");
    f.multi_select = open == "multiSelect";
    // A list with multiple selection is set open whatever else is stated, because "open" has one
    // value and "multiSelect" takes the place of "always".
    f.list_open = f.multi_select || open == "always";
    f.text_entry = is_true(widget->attribute("textEntry"));
  }
  f.common = parse_common(node, ctx);
  if (widget) read_widget_look(*widget, f);
  if (const auto caption = child(node, "caption")) f.caption = parse_caption(*caption, ctx);
  f.value = parse_value(value, ctx);
  f.numeric = f.kind == model::UiKind::NumericEdit;
  // A field with another widget is numeric too when its value element holds a float, decimal or
  // integer. The element's name decides, not its text, so an empty number counts.
  if (!f.numeric && value)
    for (xml::Node c : value->children())
      if (c.is_element() && is_number_value(c.local_name())) f.numeric = true;
  f.tool_tip = ctx.texts(tool_tip_of(node));
  f.access = model::parse_access(node.attribute("access"));
  if (const auto ui = child(node, "ui")) f.picture = ctx.texts(trimmed_text(child(*ui, "picture")));
  f.calculate = script_of(child(node, "calculate"), "calculate", ctx);
  if (const auto validate = child(node, "validate")) {
    f.validate = script_of(validate, "validate", ctx);
    f.validate_message = ctx.texts(validate_message(*validate));
  }
  return f;
}

// The first child element of a known kind gives the value, and later ones are not read. Unknown
// elements are passed over. With no node or no known child the result is an empty value.
model::Value parse_value(std::optional<xml::Node> node, Context& ctx) {
  if (!node) return {};
  for (xml::Node c : node->children()) {
    if (!c.is_element()) continue;
    const std::string_view name = c.local_name();
    if (is_text_value(name)) return model::Value{model::Value::Text{text_of(c)}};
    if (name == "exData") {
      const auto body = child(c, "body");
      const auto type = c.attribute("contentType");
      // Rich text is recognised by its content type or by a body element, so either may be
      // missing. The body is parsed when there is one, and otherwise the exData element itself.
      if ((type && type->find("html") != std::string_view::npos) || body)
        return model::Value{model::Value::Rich{parse_rich::parse_rich(body ? *body : c)}};
      return model::Value{model::Value::Text{text_of(c)}};
    }
    if (name == "line") {
      model::Value::Line line;
      line.slope_up = c.attribute("slope") == "/";
      if (const auto edge = child(c, "edge")) line.edge = parse_edge(*edge);
      return model::Value{line};
    }
    // The dereference holds because parse_border gives none only for an absent node, and here the
    // node is present.
    if (name == "rectangle") return model::Value{model::Value::Rectangle{*parse_border(c)}};
    if (name == "arc") return model::Value{parse_arc(c)};
    if (name == "image") return parse_image(c, ctx);
  }
  return {};
}

std::vector<std::string> parse_items(xml::Node node, bool& truncated) {
  std::vector<std::string> texts;
  for (xml::Node c : node.children()) {
    if (!c.is_element()) continue;
    // Tested before adding, so truncated is set only when there is one item too many; a list of
    // exactly kMaxItems is complete. The flag is never cleared here, which lets several lists
    // share it.
    if (texts.size() == kMaxItems) {
      truncated = true;
      break;
    }
    // An empty element still adds an empty text. Skipping it would shift the shown list against
    // the stored one.
    texts.push_back(text_of(c));
  }
  return texts;
}

std::vector<model::Script> parse_events(xml::Node node, Context& ctx) {
  std::vector<model::Script> scripts;
  std::size_t events = 0;
  for (xml::Node c : node.children()) {
    if (!c.is_element() || c.local_name() != "event") continue;
    // Counts event elements with or without a script, so the limit bounds the elements looked at
    // and not just the scripts kept.
    if (events++ == kMaxEvents) break;
    if (const auto script = child(c, "script"))
      scripts.push_back(parse_script(*script, c.attribute("activity").value_or("click"), ctx));
  }
  return scripts;
}

model::Script parse_script(xml::Node node, std::string_view activity, Context& ctx) {
  model::Script s;
  s.activity = ctx.texts(activity);
  // The trimmed view leads into the temporary from text_of, which lives until the end of this
  // statement. Don't store the view in a variable for use after it.
  s.text = ctx.texts(trim_white_space(text_of(node)));
  s.language = model::script_language_of(node.attribute("contentType"));
  return s;
}

}  // namespace tavrel::xfa::parse
