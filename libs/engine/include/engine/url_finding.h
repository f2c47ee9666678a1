// The page-text side of "Create links from URLs": a page's glyphs laid out
// as one character sequence for the annotation library's address finder,
// and the finder's matches mapped back to glyphs. The session wires these to
// the page renderer, the page text layer and the finder.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::engine::links {

// A rectangle in page user space: lower-left x, lower-left y, upper-right x,
// upper-right y.
using PageRect = std::array<double, 4>;

// One result of finding addresses in a document's pages.
struct FoundUrl {
  std::size_t page = 0;  // zero-based
  std::vector<PageRect> rects;
  std::string url;
};

// One match of the address finder: a range of the character sequence (end
// exclusive) and the address to link to.
struct UrlMatch {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string url;
};

// The annotation library's finder, taking one page's characters.
using UrlFinder = std::function<std::vector<UrlMatch>(std::u32string_view)>;

// One glyph of the page text layer, as far as the layout needs it.
struct GlyphText {
  std::string_view text;  // UTF-8
  bool starts_word = false;
  std::size_t line = 0;
};

struct PageCharacters {
  std::u32string chars;            // white space made plain spaces
  std::vector<std::size_t> glyph;  // for each character, the glyph it came from
};

// The glyphs' texts in order; a space goes before a glyph that starts a word
// or a new line unless the sequence already ends in one.
PageCharacters page_characters(std::span<const GlyphText> glyphs);

// The glyphs from the first to the last character of the match, inclusive;
// none for an empty match or one that runs past the end.
std::optional<std::pair<std::size_t, std::size_t>> matched_glyphs(const PageCharacters& page, const UrlMatch& match);

// Whether two rectangles share some area (touching edges do not count).
bool overlaps(const PageRect& a, const PageRect& b);

}  // namespace tavrel::engine::links
