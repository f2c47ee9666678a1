// Changing a form's fields: the form set-up every authoring step shares,
// adding, duplicating and deleting fields, button icons and the redraw of a
// field's appearances. Every operation lists the fields afresh and stops at
// its first failure, leaving the writes made before it: callers run it on a
// working copy of the document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cos/object.h"
#include "forms/actions.h"
#include "forms/appearance.h"
#include "forms/error.h"
#include "forms/field.h"
#include "forms/look.h"

namespace tavrel::cos {
class Document;
}

namespace tavrel::forms::author {

// The kind of a new field, with what it needs.
struct NewField {
  struct Text {
    bool multiline = false;
    bool operator==(const Text&) const = default;
  };
  // A text field that formats and checks dates as mm/dd/yyyy.
  struct Date {
    bool operator==(const Date&) const = default;
  };
  struct CheckBox {
    bool operator==(const CheckBox&) const = default;
  };
  struct Radio {
    // The on state's name.
    std::string export_value;
    // The radio group to join, or to create under that name.
    std::optional<std::string> group;
    bool operator==(const Radio&) const = default;
  };
  struct Combo {
    std::vector<std::string> options;
    bool editable = false;
    bool operator==(const Combo&) const = default;
  };
  struct List {
    std::vector<std::string> options;
    bool multi_select = false;
    bool operator==(const List&) const = default;
  };
  struct Button {
    std::string caption;
    bool operator==(const Button&) const = default;
  };
  // A push button that asks for a picture when clicked.
  struct Image {
    bool operator==(const Image&) const = default;
  };
  struct Signature {
    bool operator==(const Signature&) const = default;
  };
  // In this order; the order is part of the interface.
  std::variant<Text, Date, CheckBox, Radio, Combo, List, Button, Image, Signature> kind;
  bool operator==(const NewField&) const = default;
};

// --- The shared steps ---

// The form dictionary, made fit to take fields: an object of its own (an
// inline one moved out whole), /Fields, /DA and the fonts Helv, TiRo and
// Cour in /DR; existing entries are kept. Written back on every call.
FormResult<cos::ObjRef> ensure_form(cos::Document& doc);
// Appends a reference to the field (generation 0) to the form's /Fields.
void add_to_fields(cos::Document& doc, cos::ObjRef form, std::uint32_t field);
// Appends a reference to the widget (generation 0) to the page's /Annots; an
// /Annots array of its own object grows there.
FormResult<> add_to_page(cos::Document& doc, cos::ObjRef page, std::uint32_t widget);
// A form XObject of the content, Flate-compressed, in the box.
cos::Object form_stream(std::string_view content, const FormBox& box, cos::Dict resources);

// The plain frame of a push button or signature field.
struct PlainFrame {
  // A line "r g b rg 0 0 w h re f" for /MK /BG and a line
  // "r g b RG 1 w 0.5 0.5 w-1 h-1 re S" for /MK /BC (three numbers each).
  std::string content;
  FormBox box;
};
PlainFrame frame_only(const cos::Document& doc, const Widget& widget);

// The library's error carrying the message unchanged.
FormError invalid(std::string message);

// --- Operations by field name (the first field listed of that name) ---

// New normal appearances for every widget of the field from the field as it
// stands; /AS and /V stay.
FormResult<> redraw_field(cos::Document& doc, std::string_view name);
// The same for every listed field in list order, except signature fields
// that hold a signature (a V entry); the first failure ends it with the
// field's full name.
std::expected<void, std::pair<std::string, FormError>> redraw_unsigned_fields(cos::Document& doc);
// Makes the image (already in the document) the icon of every widget of a
// push button, then redraws it. Sizes of 0 count as 1.
FormResult<> set_button_icon(cos::Document& doc, std::string_view name, cos::ObjRef image, std::uint32_t width,
                             std::uint32_t height);

// Puts a new field on the page (0-based) at the rectangle (any two opposite
// corners, user space) and gives the full name of the field that received
// the new widget: the given name, the radio group's, or the first free one
// of the kind's prefix ("Text1", "Check Box2", …). A caller that holds the
// full names of the document's fields as they stand (in any order) gives
// them, and the form is then not listed to choose the name.
FormResult<std::string> add_field(cos::Document& doc, std::size_t page, const Rect& rect, const NewField& kind,
                                  const std::optional<std::string>& name,
                                  std::optional<std::span<const std::string_view>> listed_names = std::nullopt);

// Copies the field's first widget onto the pages (0-based) that hold none of
// its widgets; a field merged with its widget is split first. The number of
// widgets added.
FormResult<std::size_t> duplicate_field(cos::Document& doc, std::string_view name, std::span<const std::size_t> pages);

// Removes the field's widgets from the pages and the field from its parent's
// /Kids or the form's /Fields. The objects themselves stay, unreferenced.
FormResult<> delete_field(cos::Document& doc, std::string_view name);
// The same for several fields at once (each name once); none is deleted when
// one of them is missing.
FormResult<> delete_fields(cos::Document& doc, std::span<const std::string_view> names);

// --- Field properties ---

// A partial set of a field's properties: a member that is not set keeps its
// property; for the optionals of optionals, an empty inner value removes the
// property.
struct FieldProps {
  // The new partial name (the last component of the full name); trimmed.
  std::optional<std::string> name;
  // /TU; empty removes it.
  std::optional<std::string> tooltip;
  std::optional<bool> read_only;
  std::optional<bool> required;
  // Text fields only.
  std::optional<bool> multiline;
  // The annotation flag Locked of every widget.
  std::optional<bool> locked;
  // The annotation flag Hidden of every widget; false clears NoView too, so
  // that the field shows.
  std::optional<bool> hidden;
  // Further /Ff bits set (true) or cleared, in order.
  std::vector<std::pair<std::uint32_t, bool>> flag_changes;
  std::optional<std::optional<std::uint64_t>> max_length;
  // Each text both export value and display text.
  std::optional<std::vector<std::string>> options;
  std::optional<std::optional<std::string>> default_value;
  // /Q: 0 left, 1 centre, 2 right.
  std::optional<std::uint32_t> alignment;
  // The default appearance's size; 0 means automatic.
  std::optional<double> font_size;
  std::optional<Look> look;
  std::optional<LookPatch> look_patch;
  std::optional<CheckStyle> check_style;
  // A widget (by index in the field's widget order) and its new rectangle.
  std::optional<std::pair<std::size_t, Rect>> rect;
  // A widget and its new /MK /R: 0, 90, 180 or 270.
  std::optional<std::pair<std::size_t, std::uint32_t>> rotation;
  std::optional<af::Format> format;
  std::optional<std::optional<af::Validate>> validate;
  std::optional<af::Calculate> calculate;
  std::optional<actions::Pairs> actions;

  bool operator==(const FieldProps&) const = default;
  // Whether nothing is set (an empty flag list sets nothing).
  bool empty() const;
};

// Applies the set members to the field of that full name, redraws it and,
// after a change of calculation, recalculates the form natively. The field's
// full name afterwards (the new one after a rename). A locked field takes
// only a change of `locked` or `hidden`, or an unlocking with other changes.
FormResult<std::string> set_props(cos::Document& doc, std::string_view name, const FieldProps& props);
// Several fields' changes in order, the form listed once when none renames
// a field (each change stops the rest on failure, as one at a time would).
FormResult<> set_props_each(cos::Document& doc, std::span<const std::pair<std::string, FieldProps>> changes);

}  // namespace tavrel::forms::author
