// The form writer: a laid-out form written into a document as pages, image
// objects, widgets and the AcroForm's fields, with a private layout record.
// What the form writer's pieces share: the state of one writing run, the
// signature fields already signed, the standard fonts' resource names, and
// the small helpers of content streams (numbers, colours, default
// appearances) and of pictures (a JPEG file's frame header).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/object.h"
#include "cos/ref.h"
#include "xfa/error.h"
#include "xfa/layout.h"
#include "xfa/model.h"
#include "xfa/report.h"
#include "xfa/text.h"

namespace tavrel::cos {
class Document;
}

namespace tavrel::xfa::pdf {

// A signature field that already carries a signature: kept as it is.
struct Signed {
  // The field's V entry exactly as stored.
  cos::Object value;
  // The field's AP, else that of its first widget with one.
  std::optional<cos::Object> appearance;
};

// From a JPEG file's frame header.
struct JpegInfo {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t components = 0;
  // An APP14 segment whose data begins "Adobe" came before the frame header.
  bool app14 = false;
  friend bool operator==(const JpegInfo&, const JpegInfo&) = default;
};

// A standard face: its resource name and base font name.
struct FontName {
  std::string_view resource;
  std::string_view base_font;
};
// By family, bold and italic: "Helv" Helvetica, "HeBo" Helvetica-Bold,
// "CoOb" Courier-Oblique, "TiBI" Times-BoldItalic and so on.
FontName font_name(text::Family family, bool bold, bool italic);
// All twelve, regular, italic, bold, bold italic for Sans, Mono, Serif.
std::array<FontName, 12> font_names();

// Said once per writing run when some text had characters that WinAnsi
// cannot encode, which are drawn as "?".
inline constexpr std::string_view kUnshownCharacters =
    "some characters can't be shown in the standard fonts and appear as ?";

// The state of one writing run.
struct Emitter {
  cos::Document& doc;
  // Each field widget and each radio group's parent, in the order written.
  std::vector<cos::ObjRef> fields;
  std::size_t field_count = 0;
  std::vector<std::string> warnings;
  // Image objects by the SHA-256 digest of their picture bytes.
  std::map<std::array<std::uint8_t, 32>, cos::ObjRef> images;
  // Per radio group: its parent field and its buttons in the order written.
  std::map<std::string, std::pair<cos::ObjRef, std::vector<cos::ObjRef>>> radio_groups;
  // Per radio group: the on state of the button that is on.
  std::map<std::string, std::string> radio_values;
  // Signed signature fields by full name.
  std::map<std::string, Signed> signed_fields;
  // kUnshownCharacters was given.
  bool unshown_warned = false;

  explicit Emitter(cos::Document& document) : doc(document) {}

  // One laid-out page under the page tree node `parent`: its content, fonts,
  // shared image objects and widget annotations; the new page's reference.
  // Pictures that cannot be used are left out with a warning.
  XfaResult<cos::ObjRef> page(const layout::Page& page, cos::ObjRef parent);
  // One widget annotation, which is also the field (a radio button: a widget
  // under its group's parent field), on a page of that height; never fails.
  XfaResult<cos::ObjRef> widget(const layout::Widget& widget, double page_height, std::uint32_t page);

  // A widget's default appearance: "/{font} {size} Tf {colour} rg", as
  // "/HeBo 9 Tf 0 0 0 rg" for 9-point black bold Helvetica.
  static std::string da(const text::Style& style);
};

// A direct Type1 font dictionary in WinAnsiEncoding.
cos::Object standard_font(std::string_view base_font);

// Adds a form XObject with empty content and that bounding box; a reference
// to it.
cos::Object empty_form(cos::Document& doc, double width, double height);

// A number for content streams: three decimals at most, trailing zeros and
// point dropped; not finite or below 0.0005 in magnitude as 0.
std::string n(double value);

// "r g b", each through n().
std::string rgb(const model::Color& color);

// The frame header of a JPEG file, read from its marker segments alone;
// none when there is none or its height or width is 0.
std::optional<JpegInfo> jpeg_info(std::span<const std::uint8_t> bytes);

// An on value as an appearance state name: trimmed, white space, control
// characters and ( ) < > [ ] { } / % # as "_"; empty or "Off" as "Yes".
std::string state_name(std::string_view on);

// A JavaScript action running the script's bytes as they are.
cos::Object js_action(std::string_view script);

// A choice field's V or DV: the text, or for a multi-select list its
// non-empty lines (one line as a single text, else an array).
cos::Object choice_value(bool multi_select, std::string_view text);

// The laid-out form's pages, fields and layout record, as written.
struct Written {
  std::vector<std::string> warnings;
  std::uint64_t pages = 0;
  std::uint64_t field_count = 0;
};

// Writes the laid-out form into the document: its pages replace those of
// the page tree (the old page objects stay, unreferenced), each widget
// becomes a field listed in the AcroForm, whose default resources get the
// standard fonts, and the AcroForm's "LVXfaLayout" records what was written.
// Pictures already stored by an earlier run on the replaced pages are
// reused; signed signature fields keep their signature. Changes the document
// it is given, also when it fails partway: callers pass a copy.
XfaResult<Written> write_form(cos::Document& doc, const layout::Form& form);

// The record of an earlier write_form, as a report (xfa_bytes 0); none when
// the AcroForm has no "LVXfaLayout" dictionary.
std::optional<Report> existing_layout(const cos::Document& doc);

}  // namespace tavrel::xfa::pdf
