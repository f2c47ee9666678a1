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
#include "xfa/model.h"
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

  explicit Emitter(cos::Document& document) : doc(document) {}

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

}  // namespace tavrel::xfa::pdf
