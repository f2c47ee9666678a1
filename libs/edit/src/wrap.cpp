/*
 * Measures text by the font state in Measuring and breaks text into lines by a width function the
 * caller passes in. wrap splits at separators, has pieces cut the words of scripts without spaces
 * at ICU's line breaks, and fills each line as far as it goes. spaceless decides both where such a
 * word may be cut and whether two lines join without a space, so a change to it moves both.
 */
#include "edit/text/wrap.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "fonts/standard.h"
#include "fonts/written.h"
#include "platform/text.h"
#include "separators.h"

namespace tavrel::edit::text {
namespace {

// Text the program sets in a standard face is measured with that face's
// own widths, as it is drawn.
double standard_measure(const Measuring& m, std::string_view text) {
  return fonts::standard_width(fonts::standard_face(m.family, m.bold, m.italic), text, m.size);
}

}  // namespace

// With own_characters each character chooses between the document's font and a standard face;
// otherwise the whole text goes through one source. Both scales apply once at the end and so
// stretch the spacing too: at size 10, a width of 0.5 with character spacing 1 and a horizontal
// scale of 0.5 gives (5 + 1) * 0.5 = 3.
double paragraph_width(const Measuring& m, std::string_view text) {
  double width = 0;
  if (m.own_font && m.own_characters) {
    std::string one;
    for (const char32_t c : platform::decode_utf8_lossy(text)) {
      one.clear();
      platform::append_utf8(one, c);
      if (m.own_characters->contains(c)) {
        if (auto bytes = m.own_font->encode(one)) {
          for (const fonts::pdf::Code& code : m.own_font->codes(*bytes)) {
            // PDF applies word spacing only to the one-byte code 32; a two-byte code of the same
            // value gets none.
            width += m.own_font->width(code.code) * m.size + (code.code == 32 && code.bytes == 1 ? m.word_spacing : 0);
          }
        }
      } else if (c == U' ') {
        // The own font has no space here, so the gap stands for one, in ems like a glyph width.
        width += m.gap * m.size;
      } else {
        width += standard_measure(m, one);
      }
      width += m.char_spacing;
    }
  } else if (m.own_font && m.own_font_usable) {
    if (auto bytes = m.own_font->encode(text)) {
      for (const fonts::pdf::Code& code : m.own_font->codes(*bytes)) {
        width += m.own_font->width(code.code) * m.size + m.char_spacing +
                 (code.code == 32 && code.bytes == 1 ? m.word_spacing : 0);
      }
    }
  } else {
    const std::u32string chars = platform::decode_utf8_lossy(text);
    if (!m.fallback) {
      width = standard_measure(m, text);
    } else {
      // Counting first lets the list of advances be walked just once. It must hold a character
      // only once, as type3_font makes it, or that character would be counted twice. Three of one
      // character with advance 1 at size 10 give 30.
      std::unordered_map<char32_t, std::size_t> counts;
      for (const char32_t c : chars) ++counts[c];
      for (const Advance& a : *m.fallback) {
        const auto it = counts.find(a.character);
        if (it != counts.end()) width += static_cast<double>(it->second) * a.advance * m.size;
      }
    }
    width += static_cast<double>(chars.size()) * m.char_spacing;
  }
  return width * m.horizontal_scale * m.scale;
}

// Goes by Unicode line breaking class: ideographs and most kana, small kana, and scripts such as
// Thai. Closing marks such as "。" have a class of their own and don't count.
bool spaceless(char32_t c) {
  switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_LINE_BREAK)) {
    case U_LB_IDEOGRAPHIC:
    case U_LB_CONDITIONAL_JAPANESE_STARTER:
    case U_LB_COMPLEX_CONTEXT: return true;
    default: return false;
  }
}

// One side is enough: a line ending in a Han character joins a Latin word without a space. An
// empty side gives false, which also keeps the index below from wrapping round.
bool joins_without_space(std::string_view before, std::string_view after) {
  if (before.empty() || after.empty()) return false;
  // UTF-8 continuation bytes look like 10xxxxxx, so the walk stops at the lead byte of the last
  // character.
  std::size_t last = before.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(before[last]) & 0xC0) == 0x80) --last;
  bool ok = true;
  const char32_t end = platform::next_code_point(before, last, ok);
  std::size_t first = 0;
  const char32_t start = platform::next_code_point(after, first, ok);
  return spaceless(end) || spaceless(start);
}

namespace {

// Closes what was opened on every way out of pieces, null members being skipped. It must not be
// copied, or the handles would be closed twice.
struct BreakIterator {
  UBreakIterator* it = nullptr;
  UText* text = nullptr;
  ~BreakIterator() {
    if (it) ubrk_close(it);
    if (text) utext_close(text);
  }
};

// The word cut where a line may break inside it: where the line breaking
// rules of Unicode allow a break next to a character of a script without
// spaces (so never before "。" or after "「"). Other words stay whole.
std::vector<std::string_view> pieces(std::string_view word) {
  std::vector<std::string_view> out;
  const std::u32string chars = platform::decode_utf8_lossy(word);
  // Words without such characters never reach ICU. ICU's break positions are 32-bit, so a longer
  // word stays whole, as it does when ICU fails.
  if (!std::any_of(chars.begin(), chars.end(), spaceless) || word.size() > INT32_MAX) return {word};
  UErrorCode status = U_ZERO_ERROR;
  BreakIterator b;
  b.text = utext_openUTF8(nullptr, word.data(), static_cast<std::int64_t>(word.size()), &status);
  b.it = ubrk_open(UBRK_LINE, "", nullptr, 0, &status);
  if (U_SUCCESS(status)) ubrk_setUText(b.it, b.text, &status);
  if (U_FAILURE(status)) return {word};
  std::size_t from = 0;
  // ICU also reports the end of the text as a boundary. The loop stops before it, and what is left
  // is added after the loop.
  for (std::int32_t at = ubrk_next(b.it); at != UBRK_DONE && static_cast<std::size_t>(at) < word.size();
       at = ubrk_next(b.it)) {
    const auto cut = static_cast<std::size_t>(at);
    // Finds the start of the character before the cut: in a word of two three-byte characters, cut
    // at 3, it goes back to 1 and then to 0.
    std::size_t before = cut;
    while (before > 0 && (static_cast<unsigned char>(word[before - 1]) & 0xC0) == 0x80) --before;
    if (before > 0) --before;
    std::size_t next = cut;
    bool ok = true;
    const char32_t after = platform::next_code_point(word, next, ok);
    next = before;
    const char32_t last = platform::next_code_point(word, next, ok);
    // A break that ICU allows between two other characters, as after a hyphen, is passed over; the
    // piece goes on growing from the same start.
    if (!spaceless(last) && !spaceless(after)) continue;
    out.push_back(word.substr(from, cut - from));
    from = cut;
  }
  out.push_back(word.substr(from));
  return out;
}

}  // namespace

// A line that exactly meets max_width still fits: at 10 a character and a width of 50, "aa bb cc"
// gives "aa bb" and "cc". A piece wider than the limit gets a line to itself and is not cut.
std::vector<std::string> wrap(std::string_view text, double max_width,
                              const std::function<double(std::string_view)>& measure) {
  std::vector<std::string> lines;
  std::string current;
  for (const std::string_view word : platform::split_if(text, is_separator)) {
    bool first = true;
    for (const std::string_view piece : pieces(word)) {
      // Pieces of one word join without a space, words with one.
      const bool spaced = first;
      first = false;
      if (current.empty()) {
        current = piece;
        continue;
      }
      // The whole candidate is measured, not the sum of its parts, so the measure may depend on
      // neighbouring characters.
      std::string candidate = current;
      if (spaced) candidate += ' ';
      candidate += piece;
      if (measure(candidate) > max_width) {
        lines.push_back(std::move(current));
        current = piece;
      } else {
        current = std::move(candidate);
      }
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  // Text without words still gives one empty line, so callers can count on at least one.
  if (lines.empty()) lines.emplace_back();
  return lines;
}

}  // namespace tavrel::edit::text
