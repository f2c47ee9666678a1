// The twelve standard faces of the Helvetica, Times and Courier families and
// their advance widths and glyph boxes, read at build time from the AFM files
// of the metric-compatible URW faces (Debian's fonts-urw-base35). Text that
// the system sets in a standard font is measured with them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cos/object.h"

namespace tavrel::cos {
class Document;
}

namespace tavrel::fonts {

// In this order; the values are part of the interface.
enum class StandardFamily : std::uint8_t { Helvetica, Times, Courier };

// Regular, bold, italic, bold italic for each family in turn: the value is
// 4 × family + (bold ? 1 : 0) + (italic ? 2 : 0).
enum class StandardFace : std::uint8_t {
  Helvetica,
  HelveticaBold,
  HelveticaOblique,
  HelveticaBoldOblique,
  TimesRoman,
  TimesBold,
  TimesItalic,
  TimesBoldItalic,
  Courier,
  CourierBold,
  CourierOblique,
  CourierBoldOblique,
};
inline constexpr int kStandardFaceCount = 12;

constexpr StandardFace standard_face(StandardFamily family, bool bold, bool italic) {
  return static_cast<StandardFace>(4 * static_cast<int>(family) + (bold ? 1 : 0) + (italic ? 2 : 0));
}
constexpr StandardFamily family_of(StandardFace face) {
  return static_cast<StandardFamily>(static_cast<int>(face) / 4);
}
constexpr bool is_bold(StandardFace face) { return (static_cast<int>(face) & 1) != 0; }
constexpr bool is_italic(StandardFace face) { return (static_cast<int>(face) & 2) != 0; }

// The base font name: "Helvetica", "Helvetica-Bold", "Times-Roman",
// "Courier-BoldOblique" and so on.
std::string_view standard_face_name(StandardFace face);
// The face of exactly one of the twelve base font names.
std::optional<StandardFace> standard_face_named(std::string_view base_font);

// The advance width of a character in thousandths of the size; none when the
// face has no glyph for it.
std::optional<int> standard_advance(StandardFace face, char32_t c);
// The widths, in thousandths of the size, of codes 0-255 of a simple font
// whose /BaseFont is one of the fourteen standard fonts (the twelve faces,
// Symbol and ZapfDingbats): each code's glyph through the font's encoding
// (the face's own, WinAnsi or MacRoman, then /Differences by glyph name);
// -1 for a code whose glyph the face lacks. Empty for any other font.
std::vector<double> standard_font_widths(const cos::Document& doc, const cos::Dict& font);
// The glyph boxes (x0, y0, x1, y1 in fractions of the size) of the same
// codes of the same fonts, from the faces' metrics; all 0 for a code whose
// glyph has no ink or that the face lacks. Empty for any other font.
std::vector<std::array<double, 4>> standard_font_boxes(const cos::Document& doc, const cos::Dict& font);
// The width of a UTF-8 text at the font size as fonts::win_ansi writes it in
// that face: a tab measures as a space, a character without a WinAnsi byte
// as "?".
double standard_width(StandardFace face, std::string_view text, double size);

// A direct font dictionary of a standard face, so that nothing is
// embedded: Type /Font, Subtype /Type1, BaseFont, Encoding
// /WinAnsiEncoding, in this order.
cos::Dict standard_font_dict(std::string_view base_font);

}  // namespace tavrel::fonts
