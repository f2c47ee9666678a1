// The vocabulary every generated widget appearance is written in: the number
// text of content streams, the default-appearance string (DA) read and
// written, and a field's look (colours, border and font) read from its first
// widget and written back as a partial change, with the check style of check
// boxes and radio buttons. Reading never fails: a missing or ill-typed entry
// reads as its default.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cos/object.h"
#include "forms/error.h"
#include "forms/field.h"

namespace tavrel::cos {
class Document;
}

namespace tavrel::forms {

namespace appearance {

// A parsed DA string.
struct Da {
  // The font resource name, without the leading slash.
  std::string font = "Helv";
  // The colour operator with its operands: each as written where it is in
  // the number syntax of content streams, else in plain syntax within 0..1.
  std::string color = "0 g";
  // 0 means automatic size.
  double size = 0;
  bool operator==(const Da&) const = default;
};

// The number text of generated content: the value brought into the drawing
// range (platform::drawing_value), then 0 below 0.0005 in magnitude (and for
// anything not finite), else rounded to three decimals with ties to even,
// without trailing zeros, a trailing point or "-0".
std::string n(double x);

// Reads a DA string; a later operator overrides an earlier one, and the
// size is capped at 300.
Da parse_da(std::string_view text);

}  // namespace appearance

namespace author {

// Red, green and blue in 0..1.
using Rgb = std::array<double, 3>;

// The field fonts authoring offers, in this order of values.
enum class FieldFont : std::uint8_t { Helvetica, TimesRoman, Courier };
// "Helvetica", "Times Roman", "Courier".
std::string_view label(FieldFont font);
// "Helv", "TiRo", "Cour".
std::string_view resource_name(FieldFont font);

// Border styles, in this order of values.
enum class BorderStyle : std::uint8_t { Solid, Dashed, Beveled, Inset, Underline };
// "Solid", "Dashed", "Beveled", "Inset", "Underline".
std::string_view label(BorderStyle style);
// The one-letter /BS /S name: S, D, B, I, U.
char letter(BorderStyle style);

// The glyph of a check box or radio button, in this order of values.
class CheckStyle {
 public:
  enum Value : std::uint8_t { Check, Circle, Cross, Diamond, Square, Star };
  static constexpr int kCount = 6;

  constexpr CheckStyle(Value value = Check) : value_(value) {}  // NOLINT: a value is a style
  constexpr operator Value() const { return value_; }           // NOLINT: compare and switch as a value

  // "Check", "Circle", "Cross", "Diamond", "Square", "Star".
  std::string_view label() const;
  // The ZapfDingbats character of /MK /CA: 4, l, 8, u, n, H.
  char caption() const;

  // The style of /MK /CA when it is exactly one of those characters, else
  // Circle for a radio button and Check for every other kind.
  static CheckStyle of_widget(const cos::Document& doc, const cos::Dict& widget, FieldKind kind);

 private:
  Value value_;
};

// The complete look of a field, as read from its first widget.
struct Look {
  // /MK /BC; none: no border.
  std::optional<Rgb> border;
  // /MK /BG; none: transparent.
  std::optional<Rgb> fill;
  // /BS /W.
  double width = 1;
  BorderStyle style = BorderStyle::Solid;
  Rgb text_color{0, 0, 0};
  FieldFont font = FieldFont::Helvetica;
  bool operator==(const Look&) const = default;
};

// A partial change of a look; what is not set stays as the document has it.
struct LookPatch {
  struct Keep {
    bool operator==(const Keep&) const = default;
  };
  struct Clear {
    bool operator==(const Clear&) const = default;
  };
  using ColorChange = std::variant<Keep, Clear, Rgb>;

  ColorChange border;
  ColorChange fill;
  std::optional<double> width;
  std::optional<BorderStyle> style;
  std::optional<Rgb> text_color;
  std::optional<FieldFont> font;
  bool operator==(const LookPatch&) const = default;
};

// "/{font} {size} Tf {r} {g} {b} rg", the size clamped to 0..100.
std::string da_string(FieldFont font, double size, const Rgb& text_color);
// The DA with the size (when given), the font and the text colour (when the
// patch sets them) replaced in place, every other token kept; the size is
// clamped to 0..300.
std::string patch_da(std::string_view da, std::optional<double> size, const LookPatch& patch);

// The look of a field's first widget; never fails.
Look look(const cos::Document& doc, const Field& field);
// A colour array read as RGB: four numbers as CMYK, three as RGB, one as
// grey (members that are not numbers skipped); none for anything else.
std::optional<Rgb> rgb_of(const cos::Document& doc, const cos::Object* value);
// [r g b] as three reals.
cos::Object rgb(const Rgb& color);
// Writes the /MK and /BS members of the patch into one widget; the DA
// members are the caller's (through patch_da).
FormResult<> patch_widget_look(cos::Document& doc, cos::ObjRef widget, const LookPatch& patch);
// The check style of the field's first widget.
CheckStyle check_style(const cos::Document& doc, const Field& field);

}  // namespace author

}  // namespace tavrel::forms
