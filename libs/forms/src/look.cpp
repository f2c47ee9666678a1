// Number text, DA strings and the widget look.
#include "forms/look.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "cos/document.h"
#include "platform/number_text.h"
#include "platform/text.h"
#include "read.h"

namespace tavrel::forms {

using detail::dict_of;

namespace {

// The wider of the two number tests: is_color_at accepts operands by it, while is_pdf_number
// decides whether an accepted token may be copied as written. A token that passes here and fails
// there is the one color_operand converts.
bool is_number(std::string_view token) { return platform::parse_decimal(token).has_value(); }

// Whether the token is written in the number syntax of content streams: a
// sign, digits and at most one point, no exponent.
bool is_pdf_number(std::string_view token) {
  // Only one sign is dropped, so a second one, as in "+-1", fails in the loop.
  if (!token.empty() && (token.front() == '+' || token.front() == '-')) token.remove_prefix(1);
  bool digit = false, point = false;
  for (const char c : token) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // At least one digit is needed: an empty token, "-" and "." are refused, while "5." and ".5"
  // pass.
  return digit;
}

// A colour operand for the appearance stream: as written when a reader takes
// it as a number; otherwise (an exponent, a value past the largest double
// read as its limit) the value in plain syntax, brought into 0..1 as readers
// take a colour component.
std::string color_operand(std::string_view token) {
  // Copied without a range check: "2" stays "2". Only the converted branch below clamps, so a
  // token read as 1e-1 becomes "0.1".
  if (is_pdf_number(token)) return std::string(token);
  return appearance::n(std::clamp(platform::parse_decimal(token).value_or(0.0), 0.0, 1.0));
}

// The operand count of a colour operator; 0 for any other token.
std::size_t color_operands(std::string_view op) {
  if (op == "g") return 1;
  if (op == "rg") return 3;
  if (op == "k") return 4;
  return 0;
}

// Whether token i is a colour operator whose operands all read as numbers.
bool is_color_at(const std::vector<std::string_view>& tokens, std::size_t i) {
  const std::size_t count = color_operands(tokens[i]);
  // The second test keeps the unsigned i - count from wrapping: "rg" at index 2 has only two
  // tokens before it and is no colour.
  if (count == 0 || i < count) return false;
  for (std::size_t k = i - count; k < i; ++k)
    if (!is_number(tokens[k])) return false;
  return true;
}

// The numbers of an array (resolved), members that are not numbers skipped.
std::vector<double> numbers_of(const cos::Document& doc, const cos::Array& items, bool resolve_members) {
  std::vector<double> out;
  for (const cos::Object& item : items) {
    // Without resolving, a reference among the members is no number and is dropped. Dropped
    // members shorten the result, and rgb_from chooses the colour space by that length.
    const cos::SharedObject member = resolve_members ? doc.resolve(item) : nullptr;
    const cos::Object& v = member ? *member : item;
    if (v.kind() == cos::Object::Kind::Integer || v.kind() == cos::Object::Kind::Real) out.push_back(*v.as_f64());
  }
  return out;
}

// The count of values picks the colour space: four are CMYK, three RGB, one gray. For example 0 1
// 1 0 gives (1, 0, 0), and 0 0 0 0.5 gives 0.5 three times. Any other count, an empty array
// included, gives no colour. Values are not clamped here.
std::optional<author::Rgb> rgb_from(const std::vector<double>& v) {
  switch (v.size()) {
    case 4: return author::Rgb{(1 - v[0]) * (1 - v[3]), (1 - v[1]) * (1 - v[3]), (1 - v[2]) * (1 - v[3])};
    case 3: return author::Rgb{v[0], v[1], v[2]};
    case 1: return author::Rgb{v[0], v[0], v[0]};
    default: return std::nullopt;
  }
}

// The dictionary under `key`, resolved; empty when absent or of another type.
cos::Dict sub_dict(const cos::Document& doc, const cos::Dict& dict, std::string_view key) {
  const cos::Object* value = dict.get(key);
  if (!value) return {};
  const cos::SharedObject resolved = doc.resolve(*value);
  const cos::Dict* d = dict_of(resolved);
  // The result is a copy, so editing it changes nothing in the document until it is written back,
  // as change_member does.
  return d ? *d : cos::Dict{};
}

// The first widget's dictionary; empty when the field has none or it is not
// a dictionary.
cos::Dict first_widget(const cos::Document& doc, const Field& field) {
  if (field.widgets.empty()) return {};
  const cos::SharedObject object = doc.get(field.widgets.front().object);
  const cos::Dict* d = dict_of(object);
  return d ? *d : cos::Dict{};
}

// Changes the dictionary under `key` of the widget: in the object it refers
// to, or in the widget itself when it is direct.
FormResult<> change_member(cos::Document& doc, cos::ObjRef widget, std::string_view key,
                           const std::function<void(cos::Dict&)>& change) {
  const cos::SharedObject object = doc.get(widget);
  const cos::Dict* dict = dict_of(object);
  if (!dict) return std::unexpected(FormError::invalid("the widget is not a dictionary"));
  const cos::Object* value = dict->get(key);
  // With a reference, the widget's own entry stays as it is and the object behind it is edited, so
  // whatever else refers to that object sees the change too.
  if (const auto ref = value ? value->as_ref() : std::nullopt) {
    if (dict_of(doc.get(*ref))) {
      if (auto done = doc.update_dict(ref->num, ref->gen, change); !done)
        return std::unexpected(FormError::cos(done.error()));
      return {};
    }
    // The reference leads to something other than a dictionary: a new one is stored under the same
    // number and generation, which keeps the widget's reference valid.
    cos::Dict fresh;
    change(fresh);
    doc.set(ref->num, ref->gen, cos::Object(std::move(fresh)));
    return {};
  }
  // A direct value is edited as a copy and then set in the widget. An absent key, or a value of
  // another type, starts from an empty dictionary, so the change creates the entry.
  cos::Dict member = value ? sub_dict(doc, *dict, key) : cos::Dict{};
  change(member);
  if (auto done = doc.update_dict(widget.num, widget.gen, [&](cos::Dict& d) { d.set(key, cos::Object(member)); });
      !done)
    return std::unexpected(FormError::cos(done.error()));
  return {};
}

// Keep matches neither branch and leaves the entry untouched; Clear removes it.
void apply_color(cos::Dict& mk, std::string_view key, const author::LookPatch::ColorChange& change) {
  if (std::holds_alternative<author::LookPatch::Clear>(change)) {
    mk.remove(key);
  } else if (const auto* color = std::get_if<author::Rgb>(&change)) {
    mk.set(key, author::rgb(*color));
  }
}

}  // namespace

namespace appearance {

// Writes a number with at most three decimals and no trailing zeros: 12.5 goes through "12.500" to
// "12.5".
std::string n(double x) {
  x = platform::drawing_value(x);
  // Values that would round to zero end here, so -0.0003 gives "0" without a sign.
  if (std::fabs(x) < 0.0005) return "0";
  // Fixed notation of the exact binary value rounds ties to even.
  char buffer[400];
  // The largest double takes 309 digits in fixed notation; with a sign, the point and three
  // decimals it still fits the buffer.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 3);
  if (error != std::errc()) return "0";
  std::string text(buffer, end);
  while (text.back() == '0') text.pop_back();
  // For a finite value the zero-stripping loop stops at the point at the latest, so the zeros of
  // the whole part survive: "100.000" becomes "100." and then "100".
  if (text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

// Reads tokens from left to right, later operators overwriting earlier ones, so the last colour
// and the last Tf win. "/Helv 12 Tf 0 g 1 0 0 rg" gives font "Helv", size 12 and colour "1 0 0
// rg".
Da parse_da(std::string_view text) {
  Da da;
  const std::vector<std::string_view> tokens = platform::split_white_space(text);
  // The colour operator with its operands, each a number a reader takes.
  const auto color = [&](std::size_t at) {
    std::string out;
    // Valid only for an index is_color_at has accepted; otherwise the subtraction could wrap.
    for (std::size_t k = at - color_operands(tokens[at]); k < at; ++k) out += color_operand(tokens[k]) + ' ';
    return out += tokens[at];
  };
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (is_color_at(tokens, i)) {
      da.color = color(i);
    } else if (tokens[i] == "Tf" && i >= 2) {
      // The font is kept without its slash; patch_da puts one back when it writes the name.
      std::string_view font = tokens[i - 2];
      while (font.starts_with('/')) font.remove_prefix(1);
      da.font = std::string(font);
      const auto size = platform::parse_decimal(tokens[i - 1]);
      // A size that is unreadable, infinite or negative becomes 0, and a larger one is cut to 300:
      // -12 gives 0, 450 gives 300.
      da.size = size && std::isfinite(*size) && *size >= 0 ? std::min(*size, 300.0) : 0;
    }
  }
  return da;
}

}  // namespace appearance

namespace author {

std::string_view label(FieldFont font) {
  static constexpr std::string_view kLabels[] = {"Helvetica", "Times Roman", "Courier"};
  return kLabels[static_cast<std::size_t>(font)];
}

std::string_view resource_name(FieldFont font) {
  // Indexed by the enumerator's value, so the order must follow the enum. These names go into DA
  // strings, and look() recognises "TiRo" and "Cour" when reading them back, so both places change
  // together.
  static constexpr std::string_view kNames[] = {"Helv", "TiRo", "Cour"};
  return kNames[static_cast<std::size_t>(font)];
}

std::string_view label(BorderStyle style) {
  static constexpr std::string_view kLabels[] = {"Solid", "Dashed", "Beveled", "Inset", "Underline"};
  return kLabels[static_cast<std::size_t>(style)];
}

char letter(BorderStyle style) {
  // patch_widget_look writes these letters as the S entry of BS, and look() maps them back; a
  // letter changed here must change there.
  static constexpr char kLetters[] = {'S', 'D', 'B', 'I', 'U'};
  return kLetters[static_cast<std::size_t>(style)];
}

namespace {
constexpr std::string_view kCheckLabels[] = {"Check", "Circle", "Cross", "Diamond", "Square", "Star"};
constexpr char kCheckCaptions[] = {'4', 'l', '8', 'u', 'n', 'H'};
}  // namespace

std::string_view CheckStyle::label() const { return kCheckLabels[value_]; }

char CheckStyle::caption() const { return kCheckCaptions[value_]; }

CheckStyle CheckStyle::of_widget(const cos::Document& doc, const cos::Dict& widget, FieldKind kind) {
  const cos::Dict mk = sub_dict(doc, widget, "MK");
  if (const cos::Object* ca = mk.get("CA")) {
    const cos::SharedObject value = doc.resolve(*ca);
    if (const cos::PdfString* s = value->as_string()) {
      const std::string text = s->to_text();
      // The length test in the loop condition keeps text[0] from being read on an empty caption
      // and lets longer captions fall to the default. A caption "4" matches index 0, the style
      // labelled "Check".
      for (int i = 0; text.size() == 1 && i < kCount; ++i)
        if (text[0] == kCheckCaptions[i]) return CheckStyle(static_cast<Value>(i));
    }
  }
  return kind == FieldKind::Radio ? Circle : Check;
}

std::string da_string(FieldFont font, double size, const Rgb& text_color) {
  // NaN is tested first because std::clamp would hand it back unchanged.
  const double clamped = std::isnan(size) ? 0 : std::clamp(size, 0.0, 100.0);
  return fmt::format("/{} {} Tf {} {} {} rg", resource_name(font), appearance::n(clamped), appearance::n(text_color[0]),
                     appearance::n(text_color[1]), appearance::n(text_color[2]));
}

// Edits the token list instead of building a new string, so operators it does not know survive.
// With nothing to change the text comes back exactly as given; otherwise its white space becomes
// single spaces.
std::string patch_da(std::string_view da, std::optional<double> size, const LookPatch& patch) {
  if (!size && !patch.font && !patch.text_color) return std::string(da);
  const std::vector<std::string_view> views = platform::split_white_space(da);
  std::vector<std::string> tokens(views.begin(), views.end());
  if (size || patch.font) {
    // Tf carries both font and size, so the half the caller leaves out is taken from the current
    // string.
    const appearance::Da parsed = appearance::parse_da(da);
    const std::string font = patch.font ? std::string(resource_name(*patch.font)) : parsed.font;
    const double raw = size.value_or(parsed.size);
    const std::string size_text = appearance::n(std::isnan(raw) ? 0 : std::clamp(raw, 0.0, 300.0));
    std::optional<std::size_t> at;
    // Runs from the last token down to index 2, which leaves room for two operands and finds the
    // same Tf that parse_da reports.
    for (std::size_t i = tokens.size(); i-- > 2;) {
      if (tokens[i] == "Tf") {
        at = i;
        break;
      }
    }
    if (at) {
      tokens[*at - 2] = "/" + font;
      tokens[*at - 1] = size_text;
    } else {
      tokens.insert(tokens.end(), {"/" + font, size_text, "Tf"});
    }
  }
  if (patch.text_color) {
    const Rgb& c = *patch.text_color;
    const std::vector<std::string> color{appearance::n(c[0]), appearance::n(c[1]), appearance::n(c[2]), "rg"};
    // These views point into the strings of `tokens`, so they are made after the Tf edit and not
    // used once the erase below has moved things.
    std::vector<std::string_view> current(tokens.begin(), tokens.end());
    std::optional<std::size_t> at;
    for (std::size_t i = current.size(); i-- > 0;) {
      if (is_color_at(current, i)) {
        at = i;
        break;
      }
    }
    if (at) {
      // The new colour takes the old one's place, keeping the order of operators. In "/Helv 12 Tf
      // 0 g" the operator is at 4 and its operand at 3: tokens 3 and 4 go, and the four new ones
      // are inserted at 3.
      const std::size_t first = *at - color_operands(tokens[*at]);
      tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(first),
                   tokens.begin() + static_cast<std::ptrdiff_t>(*at) + 1);
      tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(first), color.begin(), color.end());
    } else {
      tokens.insert(tokens.end(), color.begin(), color.end());
    }
  }
  std::string out;
  for (const std::string& t : tokens) {
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

std::optional<Rgb> rgb_of(const cos::Document& doc, const cos::Object* value) {
  if (!value) return std::nullopt;
  const cos::SharedObject resolved = doc.resolve(*value);
  const cos::Array* items = resolved->as_array();
  if (!items) return std::nullopt;
  return rgb_from(numbers_of(doc, *items, false));
}

cos::Object rgb(const Rgb& color) {
  return cos::Object(cos::Array{cos::Object::real(color[0]), cos::Object::real(color[1]), cos::Object::real(color[2])});
}

Look look(const cos::Document& doc, const Field& field) {
  const cos::Dict widget = first_widget(doc, field);
  const cos::Dict mk = sub_dict(doc, widget, "MK");
  const cos::Dict bs = sub_dict(doc, widget, "BS");
  std::string da_text = field.da;
  if (const cos::Object* da = widget.get("DA")) {
    const cos::SharedObject value = doc.resolve(*da);
    // The widget's own DA overrides the field's, but only when it is a string.
    if (const cos::PdfString* s = value->as_string()) da_text = s->to_text();
  }
  const appearance::Da da = appearance::parse_da(da_text);

  Look look;
  std::vector<double> components;
  // The colour text ends with its operator, which does not read as a number and drops out. "0 0 1
  // rg" leaves three components, hence RGB; an empty colour leaves none and the text is black.
  for (std::string_view token : platform::split_white_space(da.color))
    if (auto v = platform::parse_decimal(token)) components.push_back(*v);
  look.text_color = rgb_from(components).value_or(Rgb{0, 0, 0});
  look.border = rgb_of(doc, mk.get("BC"));
  look.fill = rgb_of(doc, mk.get("BG"));
  if (const cos::Object* w = bs.get("W")) {
    const cos::SharedObject value = doc.resolve(*w);
    if (value->kind() == cos::Object::Kind::Integer || value->kind() == cos::Object::Kind::Real)
      look.width = *value->as_f64();
  }
  if (const cos::Object* s = bs.get("S")) {
    const cos::SharedObject value = doc.resolve(*s);
    const auto name = value->as_name();
    // Any other name, "S" included, keeps the default style of Look.
    if (name == "B") look.style = BorderStyle::Beveled;
    if (name == "D") look.style = BorderStyle::Dashed;
    if (name == "I") look.style = BorderStyle::Inset;
    if (name == "U") look.style = BorderStyle::Underline;
  }
  // Both the full font name and the short resource name are recognised; any other font keeps the
  // default.
  if (da.font == "Times-Roman" || da.font == "TiRo") look.font = FieldFont::TimesRoman;
  if (da.font == "Courier" || da.font == "Cour") look.font = FieldFont::Courier;
  return look;
}

FormResult<> patch_widget_look(cos::Document& doc, cos::ObjRef widget, const LookPatch& patch) {
  const bool colors =
      !std::holds_alternative<LookPatch::Keep>(patch.border) || !std::holds_alternative<LookPatch::Keep>(patch.fill);
  const bool border = patch.width || patch.style;
  // A patch with only a font or text colour changes nothing here; those belong to the DA string,
  // which patch_da edits.
  if (!colors && !border) return {};
  if (!dict_of(doc.get(widget))) return std::unexpected(FormError::invalid("the widget is not a dictionary"));
  if (colors) {
    auto done = change_member(doc, widget, "MK", [&](cos::Dict& mk) {
      apply_color(mk, "BC", patch.border);
      apply_color(mk, "BG", patch.fill);
    });
    // A failure with the colours returns before the border entry is touched.
    if (!done) return done;
  }
  if (border) {
    return change_member(doc, widget, "BS", [&](cos::Dict& bs) {
      if (patch.width) bs.set("W", cos::Object::real(*patch.width));
      if (patch.style) {
        bs.set("S", cos::Object::name(std::string(1, letter(*patch.style))));
        // A dashed border gets a dash array of 3 only when it has none, so an existing pattern is
        // kept.
        if (*patch.style == BorderStyle::Dashed && !bs.contains("D"))
          bs.set("D", cos::Object(cos::Array{cos::Object(3)}));
      }
    });
  }
  return {};
}

CheckStyle check_style(const cos::Document& doc, const Field& field) {
  return CheckStyle::of_widget(doc, first_widget(doc, field), field.kind);
}

}  // namespace author

}  // namespace tavrel::forms
