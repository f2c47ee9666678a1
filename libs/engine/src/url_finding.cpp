/*
 * Flattens a page's glyphs into characters that can be searched for addresses, and leads a match
 * back to its glyphs. The two arrays grow together, so a character's index also finds its glyph.
 */
#include "engine/url_finding.h"

#include <algorithm>

#include <unicode/uchar.h>

#include "platform/text.h"

namespace tavrel::engine::links {

PageCharacters page_characters(std::span<const GlyphText> glyphs) {
  PageCharacters out;
  for (std::size_t g = 0; g < glyphs.size(); ++g) {
    const bool breaks = glyphs[g].starts_word || (g > 0 && glyphs[g].line != glyphs[g - 1].line);
    if (breaks && !out.chars.empty() && out.chars.back() != U' ') {
      out.chars.push_back(U' ');
      // The added space belongs to the glyph after it: "ab" followed by a new word "c" gives "ab
      // c" with glyphs 0, 0, 1, 1.
      out.glyph.push_back(g);
    }
    for (char32_t c : platform::decode_utf8_lossy(glyphs[g].text)) {
      if (u_isUWhiteSpace(static_cast<UChar32>(c))) c = U' ';
      out.chars.push_back(c);
      out.glyph.push_back(g);
    }
  }
  return out;
}

std::optional<std::pair<std::size_t, std::size_t>> matched_glyphs(const PageCharacters& page, const UrlMatch& match) {
  // The match's end is exclusive, while the returned pair includes its last glyph.
  if (match.start >= match.end || match.end > page.chars.size()) return std::nullopt;
  return std::pair{page.glyph[match.start], page.glyph[match.end - 1]};
}

bool overlaps(const PageRect& a, const PageRect& b) {
  // Corners may come in either order. Rectangles that only touch don't overlap.
  const auto [ax0, ax1] = std::minmax(a[0], a[2]);
  const auto [ay0, ay1] = std::minmax(a[1], a[3]);
  const auto [bx0, bx1] = std::minmax(b[0], b[2]);
  const auto [by0, by1] = std::minmax(b[1], b[3]);
  return ax0 < bx1 && bx0 < ax1 && ay0 < by1 && by0 < ay1;
}

}  // namespace tavrel::engine::links
