#include "fonts/standard.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "cos/document.h"
#include "differences.h"
#include "encodings.h"
#include "fonts/metrics.h"
#include "fonts/written.h"
#include "platform/text.h"
#include "standard_data.h"

namespace tavrel::fonts {
namespace {

constexpr std::array<std::string_view, kStandardFaceCount> kNames = {
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
};

using Glyph = detail::AfmGlyph;
using ByChar = std::vector<std::pair<char32_t, const Glyph*>>;
using ByName = std::vector<std::pair<std::string_view, const Glyph*>>;

// One standard font's glyphs by character (sorted; a character that several
// glyph names stand for keeps the first glyph of the file), by glyph name
// (sorted; the first glyph of a name), and by code of its own encoding.
struct FaceTable {
  ByChar by_char;
  ByName by_name;
  std::array<const Glyph*, 256> by_code{};  // null: not encoded
};

template <class Table>
void sort_unique(Table& table) {
  std::stable_sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  table.erase(std::unique(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
              table.end());
}

const std::array<FaceTable, detail::kAfmFaceCount>& face_tables() {
  static const std::array<FaceTable, detail::kAfmFaceCount> tables = [] {
    std::array<FaceTable, detail::kAfmFaceCount> out;
    for (std::size_t f = 0; f < out.size(); ++f) {
      FaceTable& t = out[f];
      for (const Glyph& g : detail::afm_face(f)) {
        if (auto c = pdf::glyph_unicode(g.name)) t.by_char.emplace_back(*c, &g);
        t.by_name.emplace_back(g.name.view(), &g);
        if (g.code >= 0 && g.code < 256 && !t.by_code[static_cast<std::size_t>(g.code)])
          t.by_code[static_cast<std::size_t>(g.code)] = &g;
      }
      sort_unique(t.by_char);
      sort_unique(t.by_name);
    }
    return out;
  }();
  return tables;
}

template <class Table, class Key>
const Glyph* find_in(const Table& table, const Key& key) {
  const auto it = std::lower_bound(table.begin(), table.end(), key,
                                   [](const auto& entry, const Key& k) { return entry.first < k; });
  if (it == table.end() || it->first != key) return nullptr;
  return it->second;
}

// The table of one of the fourteen standard font names.
const FaceTable* standard_font_named(std::string_view base_font) {
  if (auto face = standard_face_named(base_font)) return &face_tables()[static_cast<std::size_t>(*face)];
  if (base_font == "Symbol") return &face_tables()[detail::kSymbolFace];
  if (base_font == "ZapfDingbats") return &face_tables()[detail::kDingbatsFace];
  return nullptr;
}

// A value resolved one step.
cos::SharedObject resolved(const cos::Document& doc, const cos::Dict& d, std::string_view key) {
  const cos::Object* o = d.get(key);
  return o ? doc.resolve(*o) : nullptr;
}

}  // namespace

std::string_view standard_face_name(StandardFace face) { return kNames[static_cast<std::size_t>(face)]; }

std::optional<StandardFace> standard_face_named(std::string_view base_font) {
  const auto it = std::find(kNames.begin(), kNames.end(), base_font);
  if (it == kNames.end()) return std::nullopt;
  return static_cast<StandardFace>(it - kNames.begin());
}

std::optional<int> standard_advance(StandardFace face, char32_t c) {
  const Glyph* g = find_in(face_tables()[static_cast<std::size_t>(face)].by_char, c);
  if (!g) return std::nullopt;
  return g->width;
}

namespace {

// The glyph of each code 0-255 of a simple font whose /BaseFont is one of
// the fourteen standard fonts (null where the face lacks it); empty for any
// other font.
std::vector<const Glyph*> standard_font_glyphs(const cos::Document& doc, const cos::Dict& font) {
  const cos::Object* base_font = font.get("BaseFont");
  const auto name = base_font ? base_font->as_name() : std::nullopt;
  const FaceTable* face = name ? standard_font_named(*name) : nullptr;
  if (!face) return {};

  // The face's own encoding, unless the font names one of the two tables
  // that differ from it (a Latin face's own encoding is StandardEncoding).
  std::vector<const Glyph*> out(256, nullptr);
  const cos::SharedObject enc = resolved(doc, font, "Encoding");
  const cos::Dict* enc_dict = enc ? enc->as_dict() : nullptr;
  std::optional<std::string_view> base = enc ? enc->as_name() : std::nullopt;
  if (enc_dict) {
    const cos::Object* b = enc_dict->get("BaseEncoding");
    base = b ? b->as_name() : std::nullopt;
  }
  const std::array<char16_t, 256>* table = base == "WinAnsiEncoding"    ? &pdf::tables::kWinAnsiEncoding
                                           : base == "MacRomanEncoding" ? &pdf::tables::kMacRomanEncoding
                                                                        : nullptr;
  for (std::size_t code = 0; code < 256; ++code) {
    if (!table) {
      out[code] = face->by_code[code];
    } else if (char32_t c = (*table)[code]; c != 0) {
      // The tables' no-break space and soft hyphen are the glyphs space and hyphen.
      if (c == U'\u00A0') c = U' ';
      if (c == U'\u00AD') c = U'-';
      out[code] = find_in(face->by_char, c);
    }
  }

  // /Differences by glyph name: the face's glyph of that name, else of the
  // name's character; a name the face lacks leaves the code unmeasured.
  const std::array<std::string, 256> names = pdf::difference_names(doc, font);
  for (std::size_t code = 0; code < 256; ++code) {
    const std::string_view glyph = names[code];
    if (glyph.empty()) continue;
    const Glyph* g = find_in(face->by_name, glyph);
    if (!g) {
      if (auto c = pdf::glyph_unicode(glyph)) g = find_in(face->by_char, *c);
    }
    out[code] = g;
  }
  return out;
}

}  // namespace

std::vector<double> standard_font_widths(const cos::Document& doc, const cos::Dict& font) {
  const std::vector<const Glyph*> glyphs = standard_font_glyphs(doc, font);
  std::vector<double> out(glyphs.size(), -1);
  for (std::size_t code = 0; code < glyphs.size(); ++code) {
    if (glyphs[code]) out[code] = glyphs[code]->width;
  }
  return out;
}

std::vector<std::array<double, 4>> standard_font_boxes(const cos::Document& doc, const cos::Dict& font) {
  const std::vector<const Glyph*> glyphs = standard_font_glyphs(doc, font);
  std::vector<std::array<double, 4>> out(glyphs.size(), {0, 0, 0, 0});
  for (std::size_t code = 0; code < glyphs.size(); ++code) {
    if (!glyphs[code]) continue;
    const std::array<std::int16_t, 4>& b = glyphs[code]->box;
    if (b[0] < b[2] && b[1] < b[3]) out[code] = {b[0] / 1000.0, b[1] / 1000.0, b[2] / 1000.0, b[3] / 1000.0};
  }
  return out;
}

double standard_width(StandardFace face, std::string_view text, double size) {
  long long sum = 0;
  for (char32_t c : platform::decode_utf8_lossy(text)) {
    if (c == U'\t') {
      c = U' ';
    } else if (!win_ansi_byte(c)) {
      c = U'?';
    }
    sum += standard_advance(face, c).value_or(0);
  }
  return size * static_cast<double>(sum) / 1000.0;
}

cos::Dict standard_font_dict(std::string_view base_font) {
  cos::Dict font;
  font.set("Type", cos::Object::name("Font"));
  font.set("Subtype", cos::Object::name("Type1"));
  font.set("BaseFont", cos::Object::name(base_font));
  font.set("Encoding", cos::Object::name("WinAnsiEncoding"));
  return font;
}

}  // namespace tavrel::fonts
