// A column of four Japanese glyphs (い う 本 語) for vertical-writing tests,
// in the build's Japanese face embedded whole behind Identity-V, with the
// vertical metrics each case gives it. Tests that include this link the
// fonts library and fmt.
#pragma once

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fonts/faces.h"
#include "fonts/outline.h"

namespace tavrel::cos::testing {

struct VerticalFace {
  const fonts::QuarnFont* face = nullptr;
  // The four glyphs' codes (their glyph numbers) as one hex string.
  std::string shown;
  // bfchar lines of a ToUnicode map for them.
  std::string to_unicode;
  std::vector<std::uint32_t> gids;

  // None when the build has no Japanese face.
  static std::optional<VerticalFace> make() {
    VerticalFace v;
    v.face = fonts::quarn::document_japanese_font();
    if (!v.face) return std::nullopt;
    const std::optional<fonts::ParsedFace> parsed = fonts::ParsedFace::parse(v.face->data);
    if (!parsed) return std::nullopt;
    for (char32_t c : std::u32string(U"\u3044\u3046\u672C\u8A9E")) {
      v.gids.push_back(parsed->glyph_index(c).value_or(0));
      v.shown += fmt::format("{:04X}", v.gids.back());
      v.to_unicode += fmt::format("<{:04X}> <{:04X}>\n", v.gids.back(), static_cast<std::uint32_t>(c));
    }
    return v;
  }

  // The ToUnicode map's bytes.
  std::string cmap() const {
    return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <0000> <FFFF> "
           "endcodespacerange 4 beginbfchar\n" +
           to_unicode + "endbfchar endcmap end end";
  }

  // The Type 0 font dictionary, given references to the ToUnicode map and
  // the font file (/FontFile2) and the CID font's vertical metrics.
  static std::string font(const std::string& cmap_ref, const std::string& metrics, const std::string& file_ref) {
    return fmt::format(
        "<< /Type /Font /Subtype /Type0 /BaseFont /Face /Encoding /Identity-V /ToUnicode {} /DescendantFonts "
        "[<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Face /CIDSystemInfo << /Registry (Adobe) /Ordering "
        "(Identity) /Supplement 0 >> /CIDToGIDMap /Identity /DW 1000 {} /FontDescriptor << /Type /FontDescriptor "
        "/FontName /Face /Flags 4 /FontBBox [0 -120 1000 880] /Ascent 880 /Descent -120 /ItalicAngle 0 /CapHeight "
        "700 /StemV 80 /FontFile2 {} >> >>] >>",
        cmap_ref, metrics, file_ref);
  }

  struct Case {
    const char* name;
    std::string metrics;
    // The vertical advance of each glyph, in thousandths of the size.
    std::array<double, 4> advances;
  };
  // The default metrics, /DW2, and /W2 for the second glyph alone.
  std::vector<Case> cases() const {
    return {{"the default metrics", "", {1000, 1000, 1000, 1000}},
            {"/DW2", "/DW2 [900 -1100]", {1100, 1100, 1100, 1100}},
            {"/W2 for the second glyph", fmt::format("/W2 [{} [-1200 500 800]]", gids[1]), {1000, 1200, 1000, 1000}}};
  }
};

}  // namespace tavrel::cos::testing
