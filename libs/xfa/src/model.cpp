// The template texts that select the model's enumerations, colours, and the
// plain form of rich text.
#include "xfa/model.h"

#include <algorithm>

#include "platform/number_text.h"
#include "platform/text.h"

namespace tavrel::xfa::model {

using platform::trim_white_space;

namespace {

// "inf", "infinity" or "nan" in any case, with an optional sign.
bool is_infinity_or_nan(std::string_view text) {
  // At most one sign is taken off, so "+-inf" is not accepted.
  if (text.starts_with('+') || text.starts_with('-')) text.remove_prefix(1);
  const std::string lower = platform::ascii_lowercase(text);
  return lower == "inf" || lower == "infinity" || lower == "nan";
}

}  // namespace

// Missing and unknown texts both give none, which leaves the choice of a default to the caller;
// Layout::parse() picks its own default instead.
std::optional<HAlign> HAlign::parse(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const std::string_view t = trim_white_space(*text);
  if (t == "left") return HAlign::Left;
  if (t == "center") return HAlign::Center;
  if (t == "right") return HAlign::Right;
  if (t == "justify" || t == "justifyAll") return HAlign::Justify;
  return std::nullopt;
}

// Anything not recognised, including a missing attribute, is laid out by position.
Layout Layout::parse(std::optional<std::string_view> text) {
  if (!text) return Layout::Position;
  const std::string_view t = trim_white_space(*text);
  if (t == "tb") return Layout::Tb;
  if (t == "lr-tb") return Layout::LrTb;
  if (t == "rl-tb") return Layout::RlTb;
  if (t == "table") return Layout::Table;
  if (t == "row") return Layout::Row;
  return Layout::Position;
}

Presence parse_presence(std::optional<std::string_view> text) {
  if (!text) return Presence::Visible;
  const std::string_view t = trim_white_space(*text);
  if (t == "invisible") return Presence::Invisible;
  if (t == "hidden") return Presence::Hidden;
  if (t == "inactive") return Presence::Inactive;
  return Presence::Visible;
}

// The text is compared exactly, without trimming. An empty optional equals none of the strings, so
// a missing attribute falls through to Open. Access overrides from scripts are read through this
// function too.
Access parse_access(std::optional<std::string_view> text) {
  if (text == "readOnly") return Access::ReadOnly;
  if (text == "protected") return Access::Protected;
  if (text == "nonInteractive") return Access::NonInteractive;
  return Access::Open;
}

std::optional<VAlign> parse_v_align(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const std::string_view t = trim_white_space(*text);
  if (t == "top") return VAlign::Top;
  if (t == "middle") return VAlign::Middle;
  if (t == "bottom") return VAlign::Bottom;
  return std::nullopt;
}

// Several template strokes share one kind here: the three dash patterns become Dashed and the four
// three-dimensional styles become Relief. Missing or unknown text gives Solid.
Stroke parse_stroke(std::optional<std::string_view> text) {
  if (text == "dashed" || text == "dashDot" || text == "dashDotDot") return Stroke::Dashed;
  if (text == "dotted") return Stroke::Dotted;
  if (text == "raised" || text == "lowered" || text == "etched" || text == "embossed") return Stroke::Relief;
  return Stroke::Solid;
}

Placement parse_placement(std::optional<std::string_view> text) {
  if (text == "right") return Placement::Right;
  if (text == "top") return Placement::Top;
  if (text == "bottom") return Placement::Bottom;
  if (text == "inline") return Placement::Inline;
  return Placement::Left;
}

// Names must match exactly, case included; a name outside the table gives Other, not an error.
UiKind ui_kind_of(std::string_view name) {
  static constexpr std::pair<std::string_view, UiKind> kinds[] = {
      {"textEdit", UiKind::TextEdit},         {"numericEdit", UiKind::NumericEdit},
      {"dateTimeEdit", UiKind::DateTimeEdit}, {"checkButton", UiKind::CheckButton},
      {"choiceList", UiKind::ChoiceList},     {"button", UiKind::Button},
      {"signature", UiKind::Signature},       {"imageEdit", UiKind::ImageEdit},
      {"barcode", UiKind::Barcode},           {"passwordEdit", UiKind::PasswordEdit},
  };
  for (const auto& [text, kind] : kinds)
    if (text == name) return kind;
  return UiKind::Other;
}

ScriptLanguage script_language_of(std::optional<std::string_view> content_type) {
  // Looks for the word anywhere and in any case, so "application/x-javascript" and
  // "text/JavaScript" both match. Missing or different types mean FormCalc.
  if (content_type && platform::ascii_lowercase(*content_type).find("javascript") != std::string::npos)
    return ScriptLanguage::JavaScript;
  return ScriptLanguage::FormCalc;
}

// Reads components from 0 to 255 into the range 0 to 1: "255,0,51" gives 1, 0 and 0.2. One
// unreadable component rejects the whole colour.
std::optional<Color> Color::parse(std::string_view text) {
  double c[3];
  for (int i = 0; i < 3; ++i) {
    const std::size_t comma = text.find(',');
    // The first two components must be followed by a comma, so "255,0" is refused. The third ends
    // at a further comma if there is one, and whatever follows is ignored.
    if (comma == std::string_view::npos && i < 2) return std::nullopt;
    const std::string_view piece = trim_white_space(text.substr(0, comma));
    if (const auto v = platform::parse_decimal(piece)) {
      // Values out of range are brought to the nearest limit: 300 becomes 1 and -5 becomes 0.
      c[i] = std::clamp(*v / 255.0, 0.0, 1.0);
    } else if (is_infinity_or_nan(piece)) {
      // The words for infinity and not-a-number count as zero, so they do not reject the colour as
      // other text does.
      c[i] = 0;
    } else {
      return std::nullopt;
    }
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return Color{c[0], c[1], c[2]};
}

std::string RichText::plain() const {
  std::string out;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    // The line break goes between paragraphs, not after the last: "a" and "b" give "a\nb", and an
    // empty paragraph leaves an empty line.
    if (i > 0) out += '\n';
    for (const Run& run : paragraphs[i].runs) out += run.text;
  }
  return out;
}

namespace {

// Gives a pointer to the T inside its Box, or null when the variant holds another kind. V is
// deduced with its constness, so one template serves both the const and the mutable accessors
// below.
template <class T, class V>
auto* alternative(V& v) {
  auto* box = std::get_if<Box<T>>(&v);
  return box ? &**box : nullptr;
}

}  // namespace

// Each accessor returns null unless the node is of that kind, so callers test the pointer to find
// the kind. It points into the node, which keeps ownership.
const Subform* Node::subform() const { return alternative<Subform>(v_); }
const Area* Node::area() const { return alternative<Area>(v_); }
const Field* Node::field() const { return alternative<Field>(v_); }
const Draw* Node::draw() const { return alternative<Draw>(v_); }
const ExclGroup* Node::excl_group() const { return alternative<ExclGroup>(v_); }
Subform* Node::subform() { return alternative<Subform>(v_); }
Area* Node::area() { return alternative<Area>(v_); }
Field* Node::field() { return alternative<Field>(v_); }
Draw* Node::draw() { return alternative<Draw>(v_); }
ExclGroup* Node::excl_group() { return alternative<ExclGroup>(v_); }

const Common& Node::common() const {
  // The lambda must compile for every alternative of the variant, so any kind added to Node needs
  // a member named common.
  return std::visit([](const auto& box) -> const Common& { return box->common; }, v_);
}

Common& Node::common() {
  return std::visit([](auto& box) -> Common& { return box->common; }, v_);
}

}  // namespace tavrel::xfa::model
