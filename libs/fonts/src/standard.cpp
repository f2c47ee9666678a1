#include "fonts/standard.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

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

using Advances = std::vector<std::pair<char32_t, std::uint16_t>>;

// Each face's glyphs by character, sorted; a character that several glyph
// names stand for keeps the first glyph of the file.
const std::array<Advances, kStandardFaceCount>& advances() {
  static const std::array<Advances, kStandardFaceCount> tables = [] {
    std::array<Advances, kStandardFaceCount> out;
    for (std::size_t f = 0; f < out.size(); ++f) {
      for (const detail::AfmGlyph& g : detail::kAfmFaces[f]) {
        if (auto c = pdf::glyph_unicode(g.name)) out[f].emplace_back(*c, g.width);
      }
      std::stable_sort(out[f].begin(), out[f].end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      out[f].erase(
          std::unique(out[f].begin(), out[f].end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
          out[f].end());
    }
    return out;
  }();
  return tables;
}

}  // namespace

std::string_view standard_face_name(StandardFace face) { return kNames[static_cast<std::size_t>(face)]; }

std::optional<StandardFace> standard_face_named(std::string_view base_font) {
  const auto it = std::find(kNames.begin(), kNames.end(), base_font);
  if (it == kNames.end()) return std::nullopt;
  return static_cast<StandardFace>(it - kNames.begin());
}

std::optional<int> standard_advance(StandardFace face, char32_t c) {
  const Advances& table = advances()[static_cast<std::size_t>(face)];
  const auto it = std::lower_bound(table.begin(), table.end(), c,
                                   [](const auto& entry, char32_t key) { return entry.first < key; });
  if (it == table.end() || it->first != c) return std::nullopt;
  return it->second;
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
