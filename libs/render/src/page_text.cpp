/*
 * Answers questions about a page's extracted glyphs: the text of a range, searches, the word or
 * glyph at a place, and the rectangles a selection covers. Everything rests on three parallel
 * lists, where lines_[i] tells the line of glyph i and gaps_[i] marks a gap before it; the
 * constructor rejects lists of unequal length, so the methods use one index for all three.
 * Searches flatten the glyphs to code points and map hits back to glyph indices. column_text
 * instead rebuilds rows and columns from the glyph boxes.
 */
#include "render/page_text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/float_order.h"
#include "platform/text.h"
#include "redact/patterns.h"
#include "text_chars.h"

namespace tavrel::render {
namespace {

using platform::max_ignoring_nan;
using platform::min_ignoring_nan;

using text::has_strong_rtl;
using text::is_blank;
using text::is_white_space;

// Alphabetic or numeric (any N* category); the underscore is not a word
// character.
using platform::is_alphanumeric;

// A NaN edge on one side gives way to the other side's number, so one bad glyph box does not spoil
// the union.
Rect unite(const Rect& a, const Rect& b) {
  return {min_ignoring_nan(a.x0, b.x0), min_ignoring_nan(a.y0, b.y0), max_ignoring_nan(a.x1, b.x1),
          max_ignoring_nan(a.y1, b.y1)};
}

// A total order even with NaN, which the sorts below need: with plain < a NaN coordinate would
// break the strict weak ordering that std::stable_sort requires.
bool total_less(float a, float b) { return platform::total_cmp(a, b) < 0; }

}  // namespace

PageText::PageText(std::vector<TextGlyph> glyphs, std::vector<std::uint32_t> lines, std::vector<bool> gaps)
    : glyphs_(std::move(glyphs)), lines_(std::move(lines)), gaps_(std::move(gaps)) {
  if (lines_.size() != glyphs_.size() || gaps_.size() != glyphs_.size()) {
    throw std::logic_error("page text lists differ in length");
  }
}

// The range is half open, and end may lie past the last glyph. A gap on the first glyph or at a
// line change adds no space: A, then B after a gap, then C on the next line give "A B", a newline
// and "C".
std::string PageText::text_of(std::size_t start, std::size_t end) const {
  std::string out;
  if (start >= end || start >= glyphs_.size()) return out;
  const std::size_t stop = std::min(end, glyphs_.size());
  out = glyphs_[start].text;
  for (std::size_t i = start + 1; i < stop; ++i) {
    if (lines_[i] == lines_[i - 1]) {
      if (gaps_[i]) out += ' ';
    } else {
      out += '\n';
    }
    out += glyphs_[i].text;
  }
  return out;
}

std::vector<GlyphRange> PageText::find_with(redact::patterns::Pattern pattern) const {
  std::u32string text;
  // One entry per code point of text, so that a match position leads back to its glyph; whatever
  // is added to text needs its entry here.
  std::vector<std::size_t> glyph_of;
  for (std::size_t i = 0; i < glyphs_.size(); ++i) {
    if (i > 0 && (gaps_[i] || lines_[i] != lines_[i - 1]) && !text.empty() && text.back() != U' ') {
      text += U' ';
      glyph_of.push_back(i);
    }
    for (const char32_t c : platform::decode_utf8_lossy(glyphs_[i].text)) {
      text += is_white_space(c) ? U' ' : c;
      glyph_of.push_back(i);
    }
  }
  std::vector<GlyphRange> out;
  for (const redact::patterns::Match& m : redact::patterns::find(pattern, text)) {
    if (m.start >= m.end || m.end > text.size()) continue;
    // The end is the glyph of the last matched character plus one, so a match that ends inside a
    // two-letter glyph takes the whole glyph.
    out.push_back({glyph_of[m.start], glyph_of[m.end - 1] + 1});
  }
  return out;
}

std::vector<GlyphRange> PageText::find_opts(std::string_view query, bool case_sensitive, bool whole_words) const {
  std::vector<GlyphRange> matches;

  std::u32string needle;
  {
    const std::u32string q = platform::decode_utf8_lossy(case_sensitive ? std::string(query) : text::fold_case(query));
    bool pending_space = false;
    for (char32_t c : q) {
      if (is_white_space(c)) {
        // Whitespace is only noted here and written before the next visible character, so runs
        // shrink to one space and both ends are trimmed: "  a   b " becomes "a b".
        pending_space = !needle.empty();
        continue;
      }
      if (pending_space) needle += U' ';
      pending_space = false;
      needle += c;
    }
  }
  // A query of only whitespace finds nothing; with m at zero the loop below would not advance
  // after a match.
  if (needle.empty()) return matches;

  struct Entry {
    char32_t c;
    std::size_t glyph;
  };
  std::vector<Entry> hay;
  auto ends_in_space = [&] { return !hay.empty() && hay.back().c == U' '; };
  for (std::size_t i = 0; i < glyphs_.size(); ++i) {
    if (i > 0 && (gaps_[i] || lines_[i] != lines_[i - 1]) && !hay.empty() && !ends_in_space()) {
      hay.push_back({U' ', i});
    }
    const std::u32string chars = platform::decode_utf8_lossy(
        case_sensitive ? std::string_view(glyphs_[i].text) : std::string_view(text::fold_case(glyphs_[i].text)));
    for (char32_t c : chars) {
      if (is_white_space(c)) {
        if (!ends_in_space()) hay.push_back({U' ', i});
      } else {
        hay.push_back({c, i});
      }
    }
  }

  const std::size_t m = needle.size();
  if (hay.size() < m) return matches;
  std::size_t p = 0;
  while (p + m <= hay.size()) {
    // Only the characters just outside the candidate are tested; the start and end of the page
    // count as word boundaries.
    if (whole_words &&
        ((p > 0 && is_alphanumeric(hay[p - 1].c)) || (p + m < hay.size() && is_alphanumeric(hay[p + m].c)))) {
      ++p;
      continue;
    }
    bool equal = true;
    for (std::size_t k = 0; k < m; ++k) {
      if (hay[p + k].c != needle[k]) {
        equal = false;
        break;
      }
    }
    if (!equal) {
      ++p;
      continue;
    }
    matches.push_back({hay[p].glyph, hay[p + m - 1].glyph + 1});
    // Matches do not overlap: "aa" in "aaaa" gives two, not three.
    p += m;
  }
  return matches;
}

// Grows from index in both directions until a gap, a line change or a blank glyph. Both ends of
// the span are inclusive, unlike those of a GlyphRange.
std::optional<WordSpan> PageText::word_at(std::size_t index) const {
  if (index >= glyphs_.size()) return std::nullopt;
  std::size_t first = index;
  std::size_t last = index;
  while (first > 0 && !gaps_[first] && lines_[first - 1] == lines_[first] && !is_blank(glyphs_[first - 1].text)) {
    --first;
  }
  while (last + 1 < glyphs_.size() && !gaps_[last + 1] && lines_[last + 1] == lines_[last] &&
         !is_blank(glyphs_[last + 1].text)) {
    ++last;
  }
  return WordSpan{first, last};
}

std::optional<std::size_t> PageText::nearest(float x, float y) const {
  std::optional<std::size_t> best;
  float best_score = 0;
  auto distance = [](float v, float lo, float hi) {
    if (v < lo) return lo - v;
    if (v > hi) return v - hi;
    return 0.0f;
  };
  for (std::size_t i = 0; i < glyphs_.size(); ++i) {
    const Rect& r = glyphs_[i].rect;
    // Vertical distance weighs three times as much, which favours glyphs on the point's own line:
    // one 6 to the side scores 6 and wins over one 3 above, which scores 9.
    const float score = distance(x, r.x0, r.x1) + 3 * distance(y, r.y0, r.y1);
    // Strictly less, so the earliest of equally near glyphs wins.
    if (!best || total_less(score, best_score)) {
      best = i;
      best_score = score;
    }
  }
  return best;
}

std::vector<std::size_t> PageText::glyphs_in(Rect area) const {
  const float x0 = std::min(area.x0, area.x1), x1 = std::max(area.x0, area.x1);
  const float y0 = std::min(area.y0, area.y1), y1 = std::max(area.y0, area.y1);
  std::vector<std::size_t> inside;
  for (std::size_t i = 0; i < glyphs_.size(); ++i) {
    const Rect& r = glyphs_[i].rect;
    // A glyph belongs to the area by its centre, edges included; one cut by the border counts only
    // if its middle lies inside.
    const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    if (cx >= x0 && cx <= x1 && cy >= y0 && cy <= y1) inside.push_back(i);
  }
  return inside;
}

std::vector<Rect> PageText::line_rects(std::size_t start, std::size_t end) const {
  std::vector<Rect> rects;
  const std::size_t stop = std::min(end, glyphs_.size());
  for (std::size_t i = start; i < stop; ++i) {
    if (i > start && lines_[i] == lines_[i - 1]) {
      rects.back() = unite(rects.back(), glyphs_[i].rect);
    } else {
      rects.push_back(glyphs_[i].rect);
    }
  }
  return rects;
}

std::vector<Rect> PageText::glyph_rects(std::span<const std::size_t> indices) const {
  std::vector<Rect> rects;
  std::optional<std::size_t> previous;
  for (std::size_t index : indices) {
    if (index >= glyphs_.size()) break;
    if (previous && index == *previous + 1 && lines_[index] == lines_[*previous]) {
      rects.back() = unite(rects.back(), glyphs_[index].rect);
    } else {
      rects.push_back(glyphs_[index].rect);
    }
    previous = index;
  }
  return rects;
}

// Splits the glyphs into pieces, one per run on the same line, gathers pieces of similar height
// into rows, then joins pieces with tabs and rows with newlines.
std::string PageText::column_text(std::span<const std::size_t> indices) const {
  struct Piece {
    std::vector<std::size_t> glyphs;
    Rect box;
    float centre() const { return (box.y0 + box.y1) / 2; }
  };
  std::vector<Piece> pieces;
  bool rotated = false;
  for (std::size_t index : indices) {
    if (index >= glyphs_.size()) continue;
    const TextGlyph& g = glyphs_[index];
    // One slanted glyph is enough to give up rows and columns for the whole selection: the pieces
    // then come out in the order given, one per line.
    if (std::abs(g.dir.y) > 0.15f) rotated = true;
    if (!pieces.empty() && lines_[pieces.back().glyphs.back()] == lines_[index]) {
      pieces.back().glyphs.push_back(index);
      pieces.back().box = unite(pieces.back().box, g.rect);
    } else {
      pieces.push_back({{index}, g.rect});
    }
  }

  auto piece_text = [&](const Piece& piece) {
    std::string out;
    for (std::size_t k = 0; k < piece.glyphs.size(); ++k) {
      const std::size_t index = piece.glyphs[k];
      // A jump in the indices also means a space, since the glyphs between the two were left out
      // of the selection.
      if (k > 0 && (gaps_[index] || index != piece.glyphs[k - 1] + 1)) out += ' ';
      out += glyphs_[index].text;
    }
    return out;
  };

  std::string out;
  if (rotated) {
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      if (k > 0) out += '\n';
      out += piece_text(pieces[k]);
    }
    return out;
  }

  std::stable_sort(pieces.begin(), pieces.end(),
                   [](const Piece& a, const Piece& b) { return total_less(a.centre(), b.centre()); });
  struct Row {
    float y0, y1;
    // Points into the pieces vector, which must not be sorted or grown from here on.
    std::vector<const Piece*> pieces;
  };
  std::vector<Row> rows;
  for (const Piece& piece : pieces) {
    const float c = piece.centre();
    // A row keeps the extent of its first piece: with 100 to 112, a centre at 108 joins and one at
    // 113 opens a new row. The pieces are sorted by centre, so only the latest row is looked at.
    if (!rows.empty() && c >= rows.back().y0 && c <= rows.back().y1) {
      rows.back().pieces.push_back(&piece);
    } else {
      rows.push_back({piece.box.y0, piece.box.y1, {&piece}});
    }
  }

  for (std::size_t r = 0; r < rows.size(); ++r) {
    Row& row = rows[r];
    // A single piece without strong right-to-left text makes the whole row read left to right.
    const bool rtl = std::all_of(row.pieces.begin(), row.pieces.end(), [&](const Piece* p) {
      return std::any_of(p->glyphs.begin(), p->glyphs.end(),
                         [&](std::size_t i) { return has_strong_rtl(glyphs_[i].text); });
    });
    std::stable_sort(row.pieces.begin(), row.pieces.end(), [rtl](const Piece* a, const Piece* b) {
      return rtl ? total_less(b->box.x0, a->box.x0) : total_less(a->box.x0, b->box.x0);
    });
    if (r > 0) out += '\n';
    for (std::size_t k = 0; k < row.pieces.size(); ++k) {
      if (k > 0) out += '\t';
      out += piece_text(*row.pieces[k]);
    }
  }
  return out;
}

namespace text {

std::string fold_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : platform::decode_utf8_lossy(text)) {
    // These four forms of i fold to plain i, so dotted and dotless spellings find each other
    // whatever the language.
    if (c == U'I' || c == U'i' || c == 0x130 || c == 0x131) {
      out += 'i';
    } else if (c < 0xC0) {
      platform::append_utf8(out, (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c);
    } else {
      // Full lower-case mapping of the single character, root locale.
      UChar source[2];
      int32_t source_length = 0;
      U16_APPEND_UNSAFE(source, source_length, static_cast<UChar32>(c));
      UChar lowered[8];
      UErrorCode status = U_ZERO_ERROR;
      const int32_t length = u_strToLower(lowered, 8, source, source_length, "", &status);
      // If the mapping fails, the character is kept as it was.
      if (U_FAILURE(status) || length <= 0 || length > 8) {
        platform::append_utf8(out, c);
        continue;
      }
      for (int32_t k = 0; k < length;) {
        UChar32 cp;
        U16_NEXT_UNSAFE(lowered, k, cp);
        platform::append_utf8(out, static_cast<char32_t>(cp));
      }
    }
  }
  return out;
}

bool is_strong_rtl(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
         (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

}  // namespace text

}  // namespace tavrel::render
