/*
 * Supplies small building blocks for PDF output: standard font names, the text-appearance string,
 * an empty form XObject, and the size and component count read from a JPEG header. Numbers reach
 * the output text through n, which rgb uses for colours and da for the font size, so they are
 * written alike. font_name and font_names read one constant table, whose order the index
 * arithmetic depends on. Only empty_form changes anything outside itself: it adds an object to the
 * document it is given.
 */
#include "xfa/pdf.h"

#include <fmt/format.h>

#include <cmath>

#include "cos/document.h"
#include "fonts/standard.h"

namespace tavrel::xfa::pdf {

namespace {

// Regular, italic, bold, bold italic.
constexpr std::array<FontName, 12> kNames{{
    {"Helv", "Helvetica"},
    {"HeOb", "Helvetica-Oblique"},
    {"HeBo", "Helvetica-Bold"},
    {"HeBO", "Helvetica-BoldOblique"},
    {"Cour", "Courier"},
    {"CoOb", "Courier-Oblique"},
    {"CoBo", "Courier-Bold"},
    {"CoBO", "Courier-BoldOblique"},
    {"TiRo", "Times-Roman"},
    {"TiIt", "Times-Italic"},
    {"TiBo", "Times-Bold"},
    {"TiBI", "Times-BoldItalic"},
}};

}  // namespace

FontName font_name(text::Family family, bool bold, bool italic) {
  // Four entries per family, with bold adding 2 and italic 1: family value 1 in bold is entry 6,
  // "CoBo". The family values must run from 0 to 2 in the table's order, or the index picks a
  // wrong name or leaves the array.
  return kNames[4 * static_cast<std::size_t>(family) + (bold ? 2 : 0) + (italic ? 1 : 0)];
}

std::array<FontName, 12> font_names() { return kNames; }

std::string Emitter::da(const text::Style& style) {
  return fmt::format("/{} {} Tf {} rg", font_name(style.family, style.bold, style.italic).resource, n(style.size),
                     rgb(style.color));
}

cos::Object standard_font(std::string_view base_font) { return fonts::standard_font_dict(base_font); }

cos::Object empty_form(cos::Document& doc, double width, double height) {
  cos::Dict dict;
  dict.set("Type", cos::Object::name("XObject"));
  dict.set("Subtype", cos::Object::name("Form"));
  dict.set("BBox",
           cos::Array{cos::Object::real(0), cos::Object::real(0), cos::Object::real(width), cos::Object::real(height)});
  // A stream has to be an indirect object in PDF, so it is added to the document and the caller
  // gets a reference to it.
  const std::uint32_t number = doc.add(cos::Stream::from_raw(std::move(dict), {}));
  return cos::ObjRef{number, 0};
}

std::string n(double value) {
  // Infinity and NaN have no PDF notation, and smaller values would round to zero anyway.
  if (!std::isfinite(value) || std::fabs(value) < 0.0005) return "0";
  // Fixed notation, because PDF numbers allow no exponent. 12.5 goes from "12.500" to "12.5"; 100
  // goes from "100.000" to "100", as the point stops the stripping of zeros.
  std::string text = fmt::format("{:.3f}", value);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

std::string rgb(const model::Color& color) { return fmt::format("{} {} {}", n(color.r), n(color.g), n(color.b)); }

std::optional<JpegInfo> jpeg_info(std::span<const std::uint8_t> b) {
  if (b.size() < 6 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
  JpegInfo info;
  std::size_t at = 2;
  for (int step = 0; step < 10'000; ++step) {
    if (at + 1 >= b.size()) return std::nullopt;
    // Moves on one byte at a time over stray bytes and over repeated 0xFF fill bytes until a
    // marker code follows.
    if (b[at] != 0xFF || b[at + 1] == 0xFF) {
      ++at;
      continue;
    }
    const std::uint8_t marker = b[at + 1];
    // These markers stand alone, without a length field, so only their two bytes are skipped.
    if ((marker >= 0xD0 && marker <= 0xD9) || marker == 0x01) {
      at += 2;
      continue;
    }
    if (at + 4 > b.size()) return std::nullopt;
    const std::size_t length = std::size_t{b[at + 2]} << 8 | b[at + 3];
    // Noted only if the segment comes before the frame header, because the scan returns there.
    if (marker == 0xEE && at + 4 + 5 <= b.size() &&
        std::string_view(reinterpret_cast<const char*>(b.data() + at + 4), 5) == "Adobe")
      info.app14 = true;
    // The frame headers; C4, C8 and CC lie in the same range but carry no image size. After the
    // length come one byte of precision, two of height, two of width and one for the component
    // count.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (at + 10 > b.size()) return std::nullopt;
      info.height = static_cast<std::uint16_t>(b[at + 5] << 8 | b[at + 6]);
      info.width = static_cast<std::uint16_t>(b[at + 7] << 8 | b[at + 8]);
      info.components = b[at + 9];
      if (info.height == 0 || info.width == 0) return std::nullopt;
      return info;
    }
    // The length includes its own two bytes but not the marker: a segment at 2 with length 16 ends
    // at 20. A stated length of 0 or 1 is taken as 2, so the scan always advances.
    at += 2 + std::max<std::size_t>(length, 2);
    if (at > b.size() || b.size() - at < 4) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace tavrel::xfa::pdf
