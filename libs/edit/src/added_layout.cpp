/*
 * Breaks a text box into lines and lays a line out as Arabic and Western pieces in the order they
 * appear from left to right. Wrapping goes by paragraph: it settles the direction from the first
 * strong character, then fills lines greedily with measured words. Layout decodes a line with its
 * byte offsets, has ICU split it into visual runs, divides those by which font shows the
 * characters, and shapes the Arabic parts. Wrapping uses the same layout to measure Arabic
 * paragraphs, so both work from the same glyph advances.
 */
#include <fmt/format.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <memory>

#include "added_internal.h"
#include "edit/added.h"
#include "fonts/standard.h"
#include "platform/bidi.h"
#include "platform/text.h"

namespace tavrel::edit::added {
namespace {

// One character of a line with the bytes it came from.
struct Char {
  char32_t c = 0;
  std::size_t start = 0;
  std::size_t end = 0;
};

std::vector<Char> decode(std::string_view text) {
  std::vector<Char> out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    bool ok = true;
    // next_code_point moves i forward, so start and i bound the character's bytes. The ok flag is
    // ignored: malformed input still yields a Char for its bytes.
    const char32_t c = platform::next_code_point(text, i, ok);
    out.push_back(Char{c, start, i});
  }
  return out;
}

struct BidiDeleter {
  void operator()(UBiDi* b) const { ubidi_close(b); }
};

// A visual run of a line: the bytes it covers and whether it goes right to
// left.
struct Run {
  std::size_t start = 0;
  std::size_t end = 0;
  bool rtl = false;
};

// The visual runs of one line, left to right, at the paragraph level given
// (rules L1 and L2 applied to the whole text as one line).
std::vector<Run> visual_runs(const std::vector<Char>& chars, std::size_t byte_size, bool rtl) {
  std::u16string units;
  // Both halves of a surrogate pair carry the same offset, which is how a split pair is recognised
  // below. The final entry lets a run that ends with the text look up its end.
  std::vector<std::size_t> byte_at;  // the byte offset of each UTF-16 unit, then the end
  for (const Char& ch : chars) {
    char32_t c = ch.c;
    // Values UTF-16 can't hold as one character become U+FFFD, a single unit, so units and offsets
    // stay in step.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c > 0xFFFF) {
      // U+1F600 less 0x10000 is 0xF600; its upper bits give D83D and its lower ten DE00.
      units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      byte_at.push_back(ch.start);
      byte_at.push_back(ch.start);
    } else {
      units.push_back(static_cast<char16_t>(c));
      byte_at.push_back(ch.start);
    }
  }
  byte_at.push_back(byte_size);

  std::vector<Run> runs;
  UErrorCode status = U_ZERO_ERROR;
  // ICU keeps a pointer to the text it is given, so `units` is declared first and outlives this
  // object.
  std::unique_ptr<UBiDi, BidiDeleter> bidi(ubidi_openSized(static_cast<int32_t>(units.size()), 0, &status));
  if (U_FAILURE(status)) return runs;
  ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()),
                rtl ? 1 : 0, nullptr, &status);
  if (U_FAILURE(status)) return runs;
  const int32_t count = ubidi_countRuns(bidi.get(), &status);
  if (U_FAILURE(status)) return runs;
  for (int32_t r = 0; r < count; ++r) {
    int32_t start = 0;
    int32_t length = 0;
    ubidi_getVisualRun(bidi.get(), r, &start, &length);
    if (length <= 0) continue;
    const auto s = static_cast<std::size_t>(start);
    const auto e = s + static_cast<std::size_t>(length);
    // A run that would split a surrogate pair does not begin or end on a
    // character boundary.
    if ((s > 0 && byte_at[s] == byte_at[s - 1]) || (e < units.size() && byte_at[e] == byte_at[e - 1])) continue;
    // Odd levels run right to left. Latin words or digits inside Arabic usually get level 2 and so
    // form left-to-right runs of their own.
    const UBiDiLevel level = ubidi_getLevelAt(bidi.get(), start);
    runs.push_back(Run{byte_at[s], byte_at[e], (level & 1) != 0});
  }
  return runs;
}

// Which pieces a right-to-left run gives its characters to.
bool arabic_class(char32_t c, bool rtl_run, const ArabicFace& face) {
  // Arabic characters go to the Arabic face whatever the run's direction. Other characters go
  // there only in a right-to-left run, if they aren't alphanumeric and the face has them, which
  // keeps a space between two Arabic words in the same shaped piece.
  if (in_arabic_range(c)) return true;
  if (!rtl_run) return false;
  if (platform::is_alphanumeric(c)) return false;
  return face.has && face.has(c);
}

// Digits and punctuation are skipped, so "(12)" followed by Arabic is right to left. Text inside
// isolates doesn't count, a closing mark without an opener is ignored, and a paragraph with no
// strong character is left to right.
bool strong_rtl_first(std::u32string_view paragraph) {
  int isolates = 0;
  for (const char32_t c : paragraph) {
    const auto dir = u_charDirection(static_cast<UChar32>(c));
    if (dir == U_FIRST_STRONG_ISOLATE || dir == U_LEFT_TO_RIGHT_ISOLATE || dir == U_RIGHT_TO_LEFT_ISOLATE) {
      ++isolates;
      continue;
    }
    if (dir == U_POP_DIRECTIONAL_ISOLATE) {
      if (isolates > 0) --isolates;
      continue;
    }
    if (isolates > 0) continue;
    if (dir == U_RIGHT_TO_LEFT || dir == U_RIGHT_TO_LEFT_ARABIC) return true;
    if (dir == U_LEFT_TO_RIGHT || dir == U_BLOCK_SEPARATOR) return false;
  }
  return false;
}

}  // namespace

bool in_arabic_range(char32_t c) {
  // The last range stops at U+FEFC, which keeps out U+FEFF, the byte order mark.
  return (c >= 0x600 && c <= 0x6FF) || (c >= 0x750 && c <= 0x77F) || (c >= 0x870 && c <= 0x8FF) ||
         (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC);
}

bool holds_arabic(std::string_view text) {
  return std::ranges::any_of(platform::decode_utf8_lossy(text), in_arabic_range);
}

EditError no_arabic_face() {
  return EditError::message(
      "Arabic text needs Tavrel's Arabic font, which this build doesn't include (to build it in, set QUARN_FONTS_DIR "
      "to a quarn-fonts checkout that has an Arab face)");
}

EditError arabic_error(const fonts::GlyphError& error, std::string_view text) {
  switch (error.kind()) {
    case fonts::GlyphError::NoFace: return no_arabic_face();
    case fonts::GlyphError::TooComplex:
      return EditError::message(fmt::format("the Arabic font's glyphs for \"{}\" are too complex", text));
    case fonts::GlyphError::Unusable: break;
  }
  return EditError::message(fmt::format("the Arabic font can't show \"{}\"", text));
}

std::string standard_font_name(const Content::Text& box) {
  std::string name = fmt::format("LVF{}", base_font(box.family, box.bold, box.italic));
  std::erase(name, '-');
  return name;
}

double western_width(const Content::Text& box, std::string_view text) {
  return fonts::standard_width(fonts::standard_face(box.family, box.bold, box.italic), text, box.size);
}

const ArabicFace& ArabicFace::built_in() {
  // Built on first use and kept until the program ends, so callers may hold the reference.
  static const ArabicFace face{fonts::arabic::arabic_has, fonts::arabic::shape_arabic, fonts::arabic::arabic_glyph};
  return face;
}

EditResult<Layout> arabic_layout(const Content::Text& box, std::string_view text, bool rtl, const ArabicFace& face) {
  Layout layout;
  if (text.empty()) return layout;
  const std::vector<Char> chars = decode(text);
  // Directional formatting characters are still present here because they influence the order of
  // the runs; they are dropped only when the pieces are gathered.
  for (const Run& run : visual_runs(chars, text.size(), rtl)) {
    // The run's characters in text order, formatting characters dropped,
    // gathered into raw pieces of one class.
    struct Raw {
      bool arabic = false;
      std::u32string text;
    };
    std::vector<Raw> raws;
    for (const Char& ch : chars) {
      if (ch.start < run.start || ch.start >= run.end || platform::bidi::is_directional_format(ch.c)) continue;
      const bool arabic = arabic_class(ch.c, run.rtl, face);
      if (raws.empty() || raws.back().arabic != arabic) raws.push_back(Raw{arabic, {}});
      raws.back().text.push_back(ch.c);
    }
    // Raw pieces are in text order, so a right-to-left run reverses them. Western pieces are drawn
    // from left to right and need their characters reversed and brackets swapped as well: "(!"
    // becomes "!)". Arabic pieces stay in text order, since the shaper is told the direction.
    if (run.rtl) {
      std::reverse(raws.begin(), raws.end());
      for (Raw& raw : raws) {
        if (raw.arabic) continue;
        std::reverse(raw.text.begin(), raw.text.end());
        for (char32_t& c : raw.text) c = platform::bidi::bracket_partner(c);
      }
    }
    for (const Raw& raw : raws) {
      const std::string utf8 = platform::to_utf8(raw.text);
      if (!raw.arabic) {
        layout.width += western_width(box, utf8);
        layout.pieces.push_back(Piece{Piece::Latin{utf8}});
        continue;
      }
      // Checked only when there is something to shape, so purely Western text can be laid out with
      // an empty face.
      if (!face.shape) return std::unexpected(no_arabic_face());
      auto shaped = face.shape(utf8, run.rtl);
      if (!shaped) return std::unexpected(arabic_error(shaped.error(), utf8));
      for (const fonts::ShapedCluster& cluster : *shaped) layout.width += cluster.advance * box.size;
      layout.pieces.push_back(Piece{Piece::Arabic{std::move(*shaped)}});
    }
  }
  return layout;
}

std::vector<Line> wrapped(const Content::Text& box, const ArabicFace& face) {
  // Never narrower than one font size, so a very thin box still has a usable line width.
  const double max_width = std::max(box.rect[2] - box.rect[0], box.size);
  std::vector<Line> out;
  std::size_t start = 0;
  while (true) {
    // A line feed ends a paragraph and starts another, even an empty one: "a\n" gives "a" and "",
    // and an empty box gives one empty line.
    const std::size_t end = std::min(box.text.find('\n', start), box.text.size());
    const std::string_view paragraph = std::string_view(box.text).substr(start, end - start);
    const bool arabic = holds_arabic(paragraph);
    // Decided once per paragraph and given to all its lines, so a wrapped line holding only Latin
    // words still follows the paragraph's direction.
    const bool rtl = arabic && strong_rtl_first(platform::decode_utf8_lossy(paragraph));
    const auto measure = [&](std::string_view piece) {
      if (arabic) {
        // A layout error falls back to the Western width, so wrapping itself can't fail;
        // draw_arabic_lines reports the error when it lays out the line.
        if (auto laid = arabic_layout(box, piece, rtl, face)) return laid->width;
      }
      return western_width(box, piece);
    };
    // A Western line is measured as a whole; its width is the sum of its
    // characters' whole-number widths, so it is kept as that sum (exactly
    // what measuring the whole line gives) rather than measured again for
    // every word, which would take time growing with the square of a long
    // line.
    const fonts::StandardFace standard = fonts::standard_face(box.family, box.bold, box.italic);
    const auto units = [&](std::string_view piece) { return fonts::standard_width(standard, piece, 1000); };
    const auto western = [&](double sum) { return box.size * sum / 1000.0; };
    const double space = arabic ? measure(" ") : units(" ");
    std::string current;
    double width = 0;  // Arabic: the width; Western: the sum of units
    std::size_t word_start = 0;
    while (true) {
      const std::size_t word_end = std::min(paragraph.find(' ', word_start), paragraph.size());
      const std::string_view word = paragraph.substr(word_start, word_end - word_start);
      const double word_width = arabic ? measure(word) : units(word);
      // An empty line takes the word without a space or a width check. A word wider than the box
      // therefore stands alone unsplit, and spaces at the start of a paragraph are dropped.
      if (current.empty()) {
        current = word;
        width = word_width;
      } else {
        const double candidate = width + space + word_width;
        // A line exactly as wide as the box still fits. With a limit of 100, 60 + 2.5 + 40 is
        // 102.5, so the word starts a new line and the space at the break disappears.
        if ((arabic ? candidate : western(candidate)) > max_width) {
          out.push_back(Line{std::move(current), rtl});
          current = word;
          width = word_width;
        } else {
          current += ' ';
          current += word;
          width = candidate;
        }
      }
      // A space at the end of the paragraph leads to one more round with an empty word, which
      // keeps that space on the line if it fits.
      if (word_end >= paragraph.size()) break;
      word_start = word_end + 1;
    }
    out.push_back(Line{std::move(current), rtl});
    if (end >= box.text.size()) break;
    start = end + 1;
  }
  return out;
}

std::vector<std::string> lines(const Content::Text& box, const ArabicFace& face) {
  std::vector<std::string> out;
  // Goes through the same wrapping as draw_arabic, so the breaks agree with what is drawn.
  for (Line& line : wrapped(box, face)) out.push_back(std::move(line.text));
  return out;
}

}  // namespace tavrel::edit::added
