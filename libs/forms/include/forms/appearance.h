// The normal appearances the forms library draws for widgets: every one a
// form XObject in a box of the widget's size turned by its /MK /R, starting
// with the widget's frame (background and border), then the text of a text
// field, combo box or list box, or the mark of a check box or radio button.
// Builders read the document and never change it, except that
// check_box_states adds its two streams.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "cos/object.h"
#include "fonts/metrics.h"
#include "fonts/written.h"
#include "forms/field.h"

namespace tavrel::cos {
class Document;
}

namespace tavrel::forms {

// The box of a generated form XObject.
struct FormBox {
  // /Matrix, only for a rotated widget.
  std::optional<std::array<double, 6>> matrix;
  double width = 0;
  double height = 0;
  bool operator==(const FormBox&) const = default;
};

namespace appearance {

// The box of a widget rectangle (each side at least 1) turned by a rotation
// of 0, 90, 180 or 270 degrees.
FormBox form_box(const Rect& rect, int rotation);
// The turn a widget's appearance is drawn in: /MK /R when the widget has
// it; otherwise the turn of its present normal appearance's /Matrix when
// that is a multiple of 90 degrees, so that a value runs the way the form's
// author drew the widget; 0 for any other matrix.
int drawing_rotation(const cos::Document& doc, const cos::Dict& widget);
// Sets /BBox [0 0 width height] and, for a rotated box, /Matrix.
void set_form_box(cos::Dict& dict, const FormBox& box);

// The fill operator of an /MK colour array ("BG" or "BC"): one component
// "v g", three "r g b rg", four "c m y k k"; none for anything else.
std::optional<std::string> color_array(const cos::Document& doc, const cos::Dict* mk, std::string_view key);
// The stroke form of a fill operator ("… G", "… RG", "… K"); "0 G" for
// anything else.
std::string stroke_op(std::string_view fill);

struct Frame {
  std::string content;
  // How far the frame reaches into the box from each edge.
  double inset = 0;
};
// The background and border of a widget in a box of w by h.
Frame frame(const cos::Document& doc, const cos::Dict& widget, double w, double h);

// How the text of an appearance is encoded and measured.
struct FontText {
  // The built-in Helvetica with WinAnsiEncoding.
  struct Standard {};
  // A simple font of the form's resources.
  struct Metrics {
    fonts::pdf::Metrics metrics;
    // The bytes and code of each character met so far: encoding walks the
    // font's whole map, so the characters of a text are looked up in one
    // pass and each is looked up once.
    mutable std::unordered_map<char32_t, std::pair<std::string, std::uint32_t>> known;
  };
  // A Type0 font whose encoding is a predefined Unicode CMap.
  struct Cmap {
    fonts::UnicodeCMap cmap;
  };
  std::variant<Standard, Metrics, Cmap> font;

  bool can_encode(std::string_view text) const;
  // The bytes that show the text (none when a resource font cannot).
  std::string encode(std::string_view text) const;
  // The width of the text at the size: a resource font by its own widths
  // (the standard widths for a standard font without /Widths), the CJK
  // widths for a Unicode CMap, the Helvetica widths for the built-in font.
  double width(std::string_view text, double size) const;
};

// While one stands, the fonts of the form's default resources that
// appearances use are read once on this thread, by the object that holds
// each: for a pass that draws many fields of one document, whose fonts it
// does not change meanwhile.
class FontReadings {
 public:
  FontReadings();
  ~FontReadings();
  FontReadings(const FontReadings&) = delete;
  FontReadings& operator=(const FontReadings&) = delete;
};

// The normal appearance of one widget of a text field, combo box or list
// box showing the values (the field's value, or the one text a Format
// script produced); the native format is applied when `apply_format` is
// set. A Flate-compressed form XObject that the caller adds. Never fails.
cos::Object field_appearance_as(const cos::Document& doc, const Field& field, const Widget& widget,
                                const std::vector<std::string>& values, bool apply_format);

// The top index (/TI) a list box widget needs so that the first option
// chosen by the values is drawn: none when nothing is chosen or the rows
// drawn from the widget's present /TI already show it, else that option's
// index, so that the rows start from it.
std::optional<std::size_t> list_top_index(const cos::Document& doc, const Field& field, const Widget& widget,
                                          const std::vector<std::string>& values);

// The two normal appearances of a check box or radio button widget, added to
// the document: << /N << /{on} {ref} /Off {ref} >> >>, the on state named
// by the text `on_state`.
cos::Object check_box_states(cos::Document& doc, const Widget& widget, FieldKind kind, std::string_view on_state);

// A filled black polygon: "0 g", then the path and "h f" on one line.
std::string check_mark(std::span<const std::array<double, 2>> points);

}  // namespace appearance

}  // namespace tavrel::forms
