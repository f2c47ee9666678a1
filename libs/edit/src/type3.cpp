/*
 * Turns text that the standard encoding has no bytes for into Type3 fonts built from glyph
 * outlines, and encodes text with them. type3_font numbers the distinct characters, writes each
 * outline as a glyph procedure, and stores them in groups of at most kType3Glyphs, one font to a
 * group. The Type3Fallback it returns ties each character to a font index and a one-byte code, and
 * type3_encode reads those back to split text into runs by font. Codes start at 1 in every font,
 * and FirstChar, Widths, the glyph names and the ToUnicode map all depend on that.
 */
#include "edit/text/type3.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <expected>
#include <unordered_set>

#include "fonts/written.h"
#include "platform/text.h"

namespace tavrel::edit::text {
namespace {

// The code space is one byte, from 01 to FF, so code 0 can't be mapped. Head and tail together
// make eleven lines, which the Arabic drawing test counts.
constexpr std::string_view kCMapHead =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CMapType 2 def\n1 begincodespacerange\n"
    "<01> <FF>\nendcodespacerange\n";
constexpr std::string_view kCMapTail = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

// Order of first appearance decides the codes: "abca" gives a, b, c and so codes 1, 2, 3. The set
// only tells what was seen; its own order would make the output vary.
std::vector<char32_t> distinct_characters(std::string_view text) {
  std::vector<char32_t> out;
  std::unordered_set<char32_t> seen;
  for (const char32_t c : platform::decode_utf8_lossy(text)) {
    if (seen.insert(c).second) out.push_back(c);
  }
  return out;
}

// Greek and Coptic, Cyrillic and its supplement, Greek Extended: the face
// sets them on full-width advances meant for Japanese text.
bool narrowed(char32_t c) { return (c >= 0x370 && c <= 0x52F) || (c >= 0x1F00 && c <= 0x1FFF); }

// ToUnicode targets are UTF-16BE, so a character above U+FFFF becomes a surrogate pair: U+1F600
// leaves 0xF600, whose upper bits give D83D and lower ten bits DE00.
std::string utf16_hex(char32_t c) {
  if (c > 0xFFFF && c <= 0x10FFFF) {
    const char32_t v = c - 0x10000;
    return fmt::format("{:04X}{:04X}", 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
  }
  return fmt::format("{:04X}", static_cast<std::uint32_t>(c & 0xFFFF));
}

// Both the Differences array and CharProcs take their names from here; a code finds its procedure
// only while the two agree.
std::string glyph_name(std::uint8_t code) { return fmt::format("g{:02X}", code); }

// The data goes in as it is, with no Filter entry, so Length is simply its byte count.
cos::Object raw_stream(std::string_view data) {
  cos::Dict dict;
  dict.set("Length", cos::Object(static_cast<std::int64_t>(data.size())));
  return cos::Object(cos::Stream::from_raw(std::move(dict), cos::Buffer(data.begin(), data.end())));
}

}  // namespace

// Writes the map in blocks of at most kBfcharBlock entries. The number before beginbfchar must
// equal the entries that follow, so the last block counts only what is left: 240 codes make blocks
// of 100, 100 and 40.
std::string to_unicode_map(std::span<const std::pair<std::uint8_t, std::string>> codes) {
  std::string data(kCMapHead);
  for (std::size_t first = 0; first < codes.size(); first += kBfcharBlock) {
    const std::size_t count = std::min(kBfcharBlock, codes.size() - first);
    data += fmt::format("{} beginbfchar\n", count);
    for (std::size_t i = first; i < first + count; ++i) {
      std::string units;
      // One code may stand for several characters; their units run together in a single target, so
      // copying the glyph gives the whole text.
      for (const char32_t c : platform::decode_utf8_lossy(codes[i].second)) units += utf16_hex(c);
      data += fmt::format("<{:02X}> <{}>\n", codes[i].first, units);
    }
    data += "endbfchar\n";
  }
  data += kCMapTail;
  return data;
}

std::string type3_to_unicode(std::span<const Type3Glyph> glyphs) {
  std::vector<std::pair<std::uint8_t, std::string>> codes;
  codes.reserve(glyphs.size());
  for (const Type3Glyph& g : glyphs) {
    std::string text;
    platform::append_utf8(text, g.character);
    codes.emplace_back(g.code, std::move(text));
  }
  return to_unicode_map(codes);
}

namespace {

// Tries LVJp, then LVJp1, LVJp2 and so on. The caller must store its font under the name before
// asking again, or a second group would get the same one.
std::string free_name(const cos::Dict& fonts) {
  if (!fonts.contains("LVJp")) return "LVJp";
  for (std::uint64_t n = 1;; ++n) {
    std::string name = fmt::format("LVJp{}", n);
    if (!fonts.contains(name)) return name;
  }
}

// Stores one font of up to 240 glyphs and gives its resource name.
std::string add_font(cos::Document& doc, cos::Dict& fonts, std::span<const Type3Glyph> glyphs,
                     const fonts::QuarnFont& face) {
  // Type3Glyphs counts its own codes and doesn't look at g.code, so the glyphs must come in code
  // order from 1, as type3_font makes them.
  Type3Glyphs parts;
  for (const Type3Glyph& g : glyphs) parts.add(doc.add(raw_stream(g.procedure)), g.advance);
  const std::uint32_t cmap = doc.add(raw_stream(type3_to_unicode(glyphs)));
  std::string font_name = fmt::format("{}-{}", face.family, face.style);
  // Only the font name loses its spaces; the descriptor's family keeps them.
  std::erase(font_name, ' ');
  // In the descriptor's flags 4 means symbolic, and 6 adds the serif bit.
  const std::uint32_t descriptor =
      add_type3_descriptor(doc, font_name, face.family, face.family.find("Mincho") != std::string_view::npos ? 6 : 4);
  // A fixed box in thousandths of the font size, the same for every group whatever its outlines.
  cos::Array bbox{cos::Object(std::int64_t{0}), cos::Object(std::int64_t{-300}), cos::Object(std::int64_t{1000}),
                  cos::Object(std::int64_t{1000})};
  std::string name = free_name(fonts);
  fonts.set(name, cos::Object(type3_font_dict("LVJapanese", descriptor, std::move(bbox), std::move(parts), cmap)));
  return name;
}

}  // namespace

// The count goes up before it is used, so the first glyph is code 1, "g01". Procedure, name and
// width are added together to keep the three in step. The code is cut to one byte, so a caller
// must stop at 255 glyphs. An advance of 0.5 is stored as 500.
void Type3Glyphs::add(std::uint32_t procedure, double advance_em) {
  const std::string name = glyph_name(static_cast<std::uint8_t>(++count));
  procs.set(name, cos::Object(cos::ObjRef{procedure, 0}));
  differences.push_back(cos::Object::name(name));
  widths.push_back(cos::Object(static_cast<double>(std::round(advance_em * 1000))));
}

std::uint32_t add_type3_descriptor(cos::Document& doc, std::string_view font_name, std::string_view family,
                                   std::int64_t flags) {
  cos::Dict descriptor;
  descriptor.set("Type", cos::Object::name("FontDescriptor"));
  descriptor.set("FontName", cos::Object::name(font_name));
  descriptor.set("FontFamily", cos::Object::string(family));
  descriptor.set("Flags", cos::Object(flags));
  descriptor.set("ItalicAngle", cos::Object(std::int64_t{0}));
  return doc.add(cos::Object(std::move(descriptor)));
}

// Takes the glyphs by value and moves their parts out one by one; the count is a separate member
// and stays readable for LastChar. Name is written only when given. The descriptor and the map
// must already be in the document, since only their object numbers are stored here.
cos::Dict type3_font_dict(std::optional<std::string_view> name, std::uint32_t descriptor, cos::Array bbox,
                          Type3Glyphs glyphs, std::uint32_t to_unicode) {
  cos::Dict encoding;
  encoding.set("Type", cos::Object::name("Encoding"));
  encoding.set("Differences", cos::Object(std::move(glyphs.differences)));
  cos::Dict font;
  font.set("Type", cos::Object::name("Font"));
  font.set("Subtype", cos::Object::name("Type3"));
  if (name) font.set("Name", cos::Object::name(*name));
  font.set("FontDescriptor", cos::Object(cos::ObjRef{descriptor, 0}));
  font.set("FontBBox", cos::Object(std::move(bbox)));
  // Scales glyph space by a thousandth, which is why procedures, widths and the box are all
  // written as ems times 1000.
  font.set("FontMatrix",
           cos::Object(cos::Array{cos::Object(0.001), cos::Object(std::int64_t{0}), cos::Object(std::int64_t{0}),
                                  cos::Object(0.001), cos::Object(std::int64_t{0}), cos::Object(std::int64_t{0})}));
  font.set("FirstChar", cos::Object(std::int64_t{1}));
  font.set("LastChar", cos::Object(glyphs.count));
  font.set("Widths", cos::Object(std::move(glyphs.widths)));
  font.set("Encoding", cos::Object(std::move(encoding)));
  font.set("CharProcs", cos::Object(std::move(glyphs.procs)));
  font.set("ToUnicode", cos::Object(cos::ObjRef{to_unicode, 0}));
  return font;
}

// One character without a WinAnsi byte is enough. Only the tab is let through without one;
// first_undrawable_plain passes line breaks and the form feed too.
bool needs_type3(std::string_view text) {
  for (const char32_t c : platform::decode_utf8_lossy(text)) {
    if (c != '\t' && !fonts::win_ansi_byte(c)) return true;
  }
  return false;
}

// Writes the outline as a d1 procedure, which sets no colour of its own, so the glyph takes the
// colour of the text around it. The advance kept in the glyph is the narrowed one, so measuring
// and drawing agree.
Type3Glyph type3_glyph(char32_t character, const fonts::GlyphOutline& outline, std::uint8_t code) {
  Type3Glyph glyph;
  glyph.character = character;
  glyph.code = code;
  glyph.advance = outline.advance;
  const double ink = outline.max_x - outline.min_x;
  double shift = 0;
  // Moves the ink to start at 0.05 and leaves 0.05 after it. Ink from 0.25 to 0.75 on an advance
  // of 1 gets a shift of -0.2 and an advance of 0.6. Without ink there is nothing to fit, so the
  // face's own advance stays.
  if (narrowed(character) && !outline.contours.empty() && ink > 0 && outline.advance > ink) {
    shift = 0.05 - outline.min_x;
    glyph.advance = ink + 0.1;
  }
  std::string& p = glyph.procedure;
  if (outline.contours.empty()) {
    // A glyph without ink, such as a space, still has to declare its advance; its box is empty.
    p = fmt::format("{} 0 0 0 0 0 d1\n", pdf_num(glyph.advance * 1000));
  } else {
    // The box is rounded outwards, since marks outside the box declared to d1 may be drawn
    // wrongly: a left edge at 123.4 becomes 123, a right edge at 456.1 becomes 457.
    p = fmt::format("{} 0 {} {} {} {} d1\n", pdf_num(glyph.advance * 1000),
                    pdf_num(std::floor((outline.min_x + shift) * 1000)), pdf_num(std::floor(outline.min_y * 1000)),
                    pdf_num(std::ceil((outline.max_x + shift) * 1000)), pdf_num(std::ceil(outline.max_y * 1000)));
  }
  for (const fonts::Contour& contour : outline.contours) {
    for (std::size_t i = 0; i < contour.size(); ++i) {
      p += fmt::format("{} {} {}\n", pdf_num((contour[i].x + shift) * 1000), pdf_num(contour[i].y * 1000),
                       i == 0 ? "m" : "l");
    }
    // An empty contour has set no current point, so there is no path to close.
    if (!contour.empty()) p += "h\n";
  }
  p += "f\n";
  return glyph;
}

// Every glyph is found and built before the first object is added, so an error leaves the document
// and the font resources as they were.
EditResult<Type3Fallback> type3_font(cos::Document& doc, cos::Dict& fonts, std::string_view text,
                                     std::span<const fonts::QuarnFont* const> faces) {
  const std::vector<char32_t> chars = distinct_characters(text);
  if (chars.empty()) return std::unexpected(EditError::message("replacement text is empty"));
  if (faces.empty()) return std::unexpected(no_japanese_font());

  // The first face that has all the characters is taken, to keep the text in one design. If none
  // has them all, the first face leads and the others fill its gaps.
  const fonts::QuarnFont* face = faces.front();
  for (const fonts::QuarnFont* candidate : faces) {
    const bool covers = std::ranges::all_of(
        chars, [&](char32_t c) { return fonts::script::japanese_glyph_from(*candidate, c).has_value(); });
    if (covers) {
      face = candidate;
      break;
    }
  }

  std::vector<Type3Glyph> glyphs;
  glyphs.reserve(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    auto outline = fonts::script::japanese_glyph_from(*face, chars[i]);
    // A character the chosen face lacks comes from the first face that has it.
    for (const fonts::QuarnFont* other : faces) {
      // A glyph that is too complex ends the search and is reported as such, not replaced from
      // another face. The lead face is skipped below, having been asked already.
      if (outline || outline.error().kind() == fonts::GlyphError::TooComplex) break;
      if (other != face) outline = fonts::script::japanese_glyph_from(*other, chars[i]);
    }
    if (!outline) {
      const auto c = static_cast<std::uint32_t>(chars[i]);
      if (outline.error().kind() == fonts::GlyphError::TooComplex)
        return std::unexpected(EditError::message(fmt::format("Japanese fallback glyph U+{:04X} is too complex", c)));
      return std::unexpected(EditError::message(fmt::format("no fallback font has a glyph for U+{:04X}", c)));
    }
    // Codes start again in each font: with groups of 240, the character at index 239 has code 240
    // and the next has code 1 in the second font.
    glyphs.push_back(type3_glyph(chars[i], *outline, static_cast<std::uint8_t>(i % kType3Glyphs + 1)));
  }

  Type3Fallback fallback;
  fallback.family = face->family;
  for (std::size_t first = 0; first < glyphs.size(); first += kType3Glyphs) {
    const auto index = static_cast<std::uint32_t>(first / kType3Glyphs);
    const std::span<const Type3Glyph> group(glyphs.data() + first, std::min(kType3Glyphs, glyphs.size() - first));
    for (const Type3Glyph& g : group) {
      // The index equals the position its font name gets in font_names below, because each group
      // adds exactly one name in the same order.
      fallback.codes[g.character] = {index, g.code};
      fallback.widths.push_back(Advance{g.character, g.advance});
    }
    fallback.font_names.push_back(add_font(doc, fonts, group, *face));
  }
  return fallback;
}

EditResult<Type3Fallback> type3_font(cos::Document& doc, cos::Dict& fonts, std::string_view text) {
  const std::vector<const fonts::QuarnFont*> faces = fonts::quarn::document_fallback_faces();
  return type3_font(doc, fonts, text, faces);
}

// All or nothing: one character without a code gives nullopt, while empty text gives an empty
// list. Characters whose fonts are 0, 0, 1, 0 make three runs, as a run ends wherever the font
// changes.
std::optional<std::vector<Type3Run>> type3_encode(const Type3Fallback& fallback, std::string_view text) {
  std::vector<Type3Run> runs;
  if (text.empty()) return runs;
  if (fallback.codes.empty()) return std::nullopt;
  std::optional<std::uint32_t> current;
  for (const char32_t c : platform::decode_utf8_lossy(text)) {
    const auto it = fallback.codes.find(c);
    if (it == fallback.codes.end()) return std::nullopt;
    const auto [index, code] = it->second;
    if (index >= fallback.font_names.size()) return std::nullopt;
    // An unset current differs from every index, so the first character opens a run and
    // runs.back() below has something to refer to.
    if (current != index) {
      runs.push_back(Type3Run{fallback.font_names[index], {}});
      current = index;
    }
    runs.back().codes.push_back(static_cast<char>(code));
  }
  return runs;
}

// PDF numbers have no exponent form, so the value is written in fixed notation with at most four
// decimals: 500 gives "500" and 12.34567 gives "12.3457".
std::string pdf_num(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  if (v - std::trunc(v) == 0) return fmt::format("{:.0f}", v);
  std::string s = fmt::format("{:.4f}", v);
  while (s.ends_with('0')) s.pop_back();
  // A tiny fraction can round away: 3.00001 prints as "3.0000", is cut to "3." and ends as "3".
  if (s.ends_with('.')) s.pop_back();
  return s;
}

EditError no_japanese_font() {
  return EditError::message(
      "this text needs Tavrel's Japanese fallback font, which this build doesn't include (official releases do; to "
      "build it in, set QUARN_FONTS_DIR to a quarn-fonts checkout)");
}

}  // namespace tavrel::edit::text
