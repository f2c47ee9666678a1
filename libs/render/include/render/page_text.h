// The text layer of one page: every glyph in reading order with its Unicode
// text and its place on the page, a line number and a word-gap flag per
// glyph, and the queries that search, selection and export run on it.
//
// Coordinates are in the page's display space at scale 1: origin at the
// top-left corner of the displayed (cropped, rotated) page, x to the right,
// y downward, in points times the page's user unit. A page text is built
// once and then shared read-only between threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrel::redact::patterns {
class Pattern;
}

namespace tavrel::render {

struct Point {
  float x = 0;
  float y = 0;
  bool operator==(const Point&) const = default;
};

// x0 <= x1 and y0 <= y1 where the producer guarantees it; query arguments
// are normalised by the query that needs it.
struct Rect {
  float x0 = 0;
  float y0 = 0;
  float x1 = 0;
  float y1 = 0;
  bool operator==(const Rect&) const = default;
};

struct TextGlyph {
  // Usually one character; several for ligatures. Never empty, never only
  // control characters.
  std::string text;
  // Bounding box of `quad`.
  Rect rect;
  // The glyph's box as drawn: for horizontal text A and B on the descent
  // line (start, end of the advance), C and D on the ascent line (end, start).
  std::array<Point, 4> quad{};
  // Unit vector of the writing direction; (1, 0) for left-to-right text.
  Point dir{1, 0};
};

// A half-open range of glyph positions.
struct GlyphRange {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const GlyphRange&) const = default;
};

// Inclusive first and last glyph of a word.
struct WordSpan {
  std::size_t first = 0;
  std::size_t last = 0;
  bool operator==(const WordSpan&) const = default;
};

class PageText {
 public:
  PageText() = default;
  // The three lists must have the same length (the extraction guarantees
  // it); a mismatch is a programming error and throws std::logic_error.
  PageText(std::vector<TextGlyph> glyphs, std::vector<std::uint32_t> lines, std::vector<bool> gaps);

  const std::vector<TextGlyph>& glyphs() const { return glyphs_; }
  const std::vector<std::uint32_t>& lines() const { return lines_; }
  const std::vector<bool>& gaps() const { return gaps_; }
  std::size_t size() const { return glyphs_.size(); }
  bool empty() const { return glyphs_.empty(); }

  // Text of [start, end): words joined by one space where a gap flag is set,
  // lines by one "\n"; nothing trimmed.
  std::string text_of(std::size_t start, std::size_t end) const;
  std::string plain_text() const { return text_of(0, glyphs_.size()); }

  // Case-insensitive search, words anywhere.
  std::vector<GlyphRange> find(std::string_view query) const { return find_opts(query, false, false); }
  // Non-overlapping matches in page order; white space in the query and runs
  // of white space and line breaks on the page each count as one space.
  std::vector<GlyphRange> find_opts(std::string_view query, bool case_sensitive, bool whole_words) const;
  // Every match of a built-in search pattern, over the page's text with one
  // space between words and between lines and white space read as spaces;
  // each range runs from the glyph of its first character to the glyph of
  // its last.
  std::vector<GlyphRange> find_with(redact::patterns::Pattern pattern) const;

  // The word around a glyph: neighbours on the same line without a gap flag
  // and not blank.
  std::optional<WordSpan> word_at(std::size_t index) const;
  // The glyph with the smallest dx + 3·dy distance to the point; the earlier
  // one on ties.
  std::optional<std::size_t> nearest(float x, float y) const;
  // Glyphs whose box centre lies in the rectangle (bounds included), ascending.
  std::vector<std::size_t> glyphs_in(Rect area) const;
  // One box per line piece of [start, end).
  std::vector<Rect> line_rects(std::size_t start, std::size_t end) const;
  // One box per run of consecutive indices on one line; stops at the first
  // index that is not a glyph.
  std::vector<Rect> glyph_rects(std::span<const std::size_t> indices) const;
  // The selection laid out as rows (joined by "\n") of pieces (joined by "\t").
  std::string column_text(std::span<const std::size_t> indices) const;

 private:
  std::vector<TextGlyph> glyphs_;
  std::vector<std::uint32_t> lines_;
  std::vector<bool> gaps_;
};

namespace text {

// The folding used by case-insensitive search: the four forms of the letter
// i become "i", ASCII capitals become lower case, characters from U+00C0 on
// take their full Unicode lower-case mapping. No normalisation.
std::string fold_case(std::string_view text);

// Whether the character is strongly right-to-left (Hebrew, Arabic and the
// other right-to-left blocks).
bool is_strong_rtl(char32_t c);

}  // namespace text

}  // namespace tavrel::render
