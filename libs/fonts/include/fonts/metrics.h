// What the system knows of one font of an existing PDF page, read from its
// font dictionary without loading any font program: how shown bytes split
// into codes, each code's width and text, which code shows a character, and
// a few style facts. Building never fails: anything missing or malformed
// falls back to a default. A reader that needs the glyphs' ink reads it
// from the program apart (fonts/glyph_ink.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fonts/unicode_map.h"

namespace tavrel::cos {
class Document;
class Dict;
class Object;
}  // namespace tavrel::cos

namespace tavrel::fonts::pdf {

class GlyphInk;

// One codespace range of an embedded encoding CMap: low and high byte
// strings of the same length n.
struct CodeRange {
  std::string lo;
  std::string hi;
  std::size_t n = 0;
  friend bool operator==(const CodeRange&, const CodeRange&) = default;
};

// How shown bytes split into codes.
struct Codes {
  enum Kind : std::uint8_t {
    OneByte,  // every byte is a code (simple fonts)
    TwoByte,  // big-endian byte pairs (composite fonts without codespace ranges)
    Ranges,   // the codespace ranges, shortest first, CMap order among equals
  };
  Kind kind = OneByte;
  std::vector<CodeRange> ranges;
};

// Codes lo..hi map to CIDs from `cid` on.
struct CidRange {
  std::uint32_t lo = 0;
  std::uint32_t hi = 0;
  std::uint32_t cid = 0;
  friend bool operator==(const CidRange&, const CidRange&) = default;
};

// The range form of /W: CIDs first..last have `width`.
struct WidthRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  double width = 0;
  friend bool operator==(const WidthRange&, const WidthRange&) = default;
};

// How a code is placed in vertical writing, in text-space units at font size
// 1: the displacement w1 (negative: downward) and the position vector (vx,
// vy) from the glyph's horizontal origin to its vertical origin, so the glyph
// hangs below and beside the current point by those amounts.
struct VerticalMetrics {
  double w1 = -1;
  double vx = 0;
  double vy = 0.88;
  friend bool operator==(const VerticalMetrics&, const VerticalMetrics&) = default;
};

// The cell of a glyph in vertical writing (x0, y0, x1, y1), in text space at
// font size 1 from the vertical origin (the current point): as wide as the
// horizontal advance `w0`, beside the origin as the position vector places
// it, from the origin along the vertical advance. Where the glyph is drawn
// for the page text and for redaction alike.
inline std::array<double, 4> vertical_cell(double w0, const VerticalMetrics& v) {
  return {-v.vx, v.w1 < 0 ? v.w1 : 0.0, w0 - v.vx, v.w1 < 0 ? 0.0 : v.w1};
}

// The range form of /W2: CIDs first..last share w1, vx and vy (glyph space).
struct VerticalRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  VerticalMetrics metrics;
  friend bool operator==(const VerticalRange&, const VerticalRange&) = default;
};

// One code of a shown string and the bytes it took.
struct Code {
  std::uint32_t code = 0;
  std::size_t bytes = 0;
  friend bool operator==(const Code&, const Code&) = default;
};

// An embedded encoding CMap of a composite font.
struct EncodingCMap {
  std::vector<CodeRange> codespace;    // sorted by length, stable
  std::vector<CidRange> cids;          // in CMap order
  std::optional<std::uint32_t> wmode;  // "/WMode n def" of the program
  std::string use_cmap;                // the name before "usecmap", without the slash
};

class Metrics {
 public:
  // Width classes of simple fonts without /Widths.
  static constexpr std::uint8_t kNoClass = 255;
  static constexpr std::uint8_t kHelveticaLike = 0;
  static constexpr std::uint8_t kTimesLike = 1;
  static constexpr std::uint8_t kCourier = 2;
  static constexpr std::uint8_t kSymbolic = 3;

  std::string name;
  bool composite = false;
  Codes code_space;
  std::size_t code_bytes = 1;
  std::uint32_t first_char = 0;
  std::vector<double> widths;        // glyph-space units, from first_char on
  std::vector<CidRange> cid_ranges;  // empty: the CID is the code
  CodeMap<double> cid_widths;
  std::vector<WidthRange> width_ranges;
  double default_width = 500;
  double scale = 0.001;  // glyph space to text space at size 1
  std::uint8_t standard_class = kHelveticaLike;
  // A standard font without /Widths: its face's width of each code 0-255 in
  // glyph space (fonts::standard_font_widths), -1 where the face lacks the
  // glyph; the width class estimates only what this leaves out.
  std::vector<double> face_widths;
  double ascent = 0.9;     // fraction of the size, positive
  double descent = -0.25;  // fraction of the size, negative
  // A Type 3 font's glyph boxes by code (0-255) in text space at size 1
  // (x0, y0, x1, y1), from the d1 that begins each glyph's procedure; all
  // zero where the glyph gives none. Empty for every other font.
  std::vector<std::array<double, 4>> glyph_boxes;
  // Where the other fonts' glyphs put their ink (GlyphInk::read); none
  // until a reader that needs it reads it.
  std::shared_ptr<const GlyphInk> ink;
  bool subset = false;
  bool bold = false;
  bool italic = false;
  Unicode unicode;
  // Writing mode 1 (composite fonts whose CMap is vertical): shows advance
  // downward by vertical_metrics().w1.
  bool vertical = false;
  CodeMap<VerticalMetrics> cid_vertical;       // the list form of /W2, glyph space
  std::vector<VerticalRange> vertical_ranges;  // the range form of /W2, glyph space
  double default_vy = 880;                     // /DW2, glyph space
  double default_w1 = -1000;

  // Reads a font dictionary (of a page's /Font resources). Never fails.
  static Metrics from_dict(const cos::Document& doc, const cos::Dict& font);
  // Helvetica-like metrics for a font that cannot be found.
  static Metrics fallback();

  // The codes of a shown string, covering every byte in order.
  std::vector<Code> codes(std::string_view bytes) const;
  // Advance width in text-space units at font size 1.
  double width(std::uint32_t code) const;
  // Where the code stands in vertical writing (text space at size 1): /W2,
  // else /DW2 with vx half the horizontal width.
  VerticalMetrics vertical_metrics(std::uint32_t code) const;
  // The box of the code's glyph in text space at size 1 (x0, y0, x1, y1):
  // a Type 3 glyph's d1, else its ink; none when neither is known.
  std::optional<std::array<double, 4>> glyph_box(std::uint32_t code) const;
  // Whether the code is known to show exactly that character.
  bool shows(std::uint32_t code, char32_t c) const;
  // The text (UTF-8) that the bytes stand for; codes without text add nothing.
  std::string decode(std::string_view bytes) const;
  // The bytes that show the UTF-8 text in this font, or none when a
  // character has no code that shows it.
  std::optional<std::string> encode(std::string_view text) const;
  Metrics clone() const { return *this; }

  // The CID of a code of a composite font.
  std::uint32_t cid(std::uint32_t code) const;
};

// The dictionary of a value (resolved one step) that is a Dictionary or a
// Stream, copied; none otherwise.
std::optional<cos::Dict> dict(const cos::Document& doc, const cos::Object* value);
// The numbers of an array (each element resolved; non-numbers give 0); empty
// for anything else.
std::vector<double> nums(const cos::Document& doc, const cos::Object* value);
// The character of a glyph name: a known name, uniXXXX, or uXXXX to uXXXXXX.
std::optional<char32_t> glyph_unicode(std::string_view name);
// The character of a glyph name of the dingbats font ("a1" to "a206", by
// the glyph list for that font); none for any other name.
std::optional<char32_t> dingbat_unicode(std::string_view name);
// Stores the code for the character unless a smaller code is stored.
void keep(std::unordered_map<char32_t, std::uint32_t>& map, char32_t c, std::uint32_t code);
// Whether a predefined CMap of that name writes vertically ("V" and the
// names ending in "-V", such as Identity-V).
bool predefined_vertical(std::string_view cmap_name);
// Reads the codespace ranges, CID mappings, writing mode and used CMap of an
// encoding CMap.
EncodingCMap parse_cmap(std::string_view data);

}  // namespace tavrel::fonts::pdf
