/*
 * Breaks paragraphs into lines that fit a box and places them as spans, measured with the advances
 * of the standard faces. `layout` resolves the style of each run and cuts its text after spaces
 * into words; a `Breaker` for each paragraph gathers these into lines, splitting words too wide
 * for one. A last pass then aligns the lines and joins neighbouring words of one style.
 * `measure_height` runs the same layout, so a measured height agrees with the placed one.
 */
#include "xfa/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

#include "fonts/written.h"
#include "platform/text.h"

namespace tavrel::xfa::text {

namespace {

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// The advance of one character in thousandths of the size, as
// fonts::standard_width counts it.
int units(fonts::StandardFace face, char32_t c) {
  // A tab is as wide as a space, and a character outside WinAnsi as wide as a question mark.
  if (c == U'\t') {
    c = U' ';
  } else if (!fonts::win_ansi_byte(c)) {
    c = U'?';
  }
  // A character the face has no advance for adds no width.
  return fonts::standard_advance(face, c).value_or(0);
}

// units() of ASCII characters for every face, looked up once: most text is
// ASCII, and the face tables are searched.
int ascii_units(fonts::StandardFace face, unsigned char c) {
  // Filled on the first call; C++ makes this initialisation happen once even when threads race to
  // it.
  static const auto table = [] {
    std::array<std::array<int, 128>, fonts::kStandardFaceCount> t{};
    for (int f = 0; f < fonts::kStandardFaceCount; ++f)
      for (char32_t c = 0; c < 128; ++c) t[f][c] = units(static_cast<fonts::StandardFace>(f), c);
    return t;
  }();
  // The character must be below 128, as the table has no further columns; both callers test for
  // that first.
  return table[static_cast<std::size_t>(face)][c];
}

// Sums stay whole numbers until this one step, so no rounding builds up over a long text: 1500
// units at size 12 are 18.
double scaled(long long sum, double size) { return size * static_cast<double>(sum) / 1000.0; }

// fonts::standard_width without its decoded copy of the text: the same
// characters (invalid bytes as U+FFFD) and the same sum.
double measure(fonts::StandardFace face, std::string_view text, double size) {
  long long sum = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // Plain char may be signed, and a byte of 0x80 or above would then be negative and pass the
    // ASCII test below.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      ++i;
      sum += ascii_units(face, byte);
      continue;
    }
    bool ok = true;
    // Moves `i` past the bytes it read, which is what carries the loop on.
    sum += units(face, platform::next_code_point(text, i, ok));
  }
  return scaled(sum, size);
}

// Run text as it is set: white space and line ends as spaces, invisible
// characters dropped, typographic hyphens and single quotes as ASCII.
std::string normalised(std::string_view text) {
  // Line ends within a run become spaces here and so start no new line. Breaks asked for by the
  // text have to arrive as separate paragraphs, as `plain` makes them.
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    bool ok = true;
    const char32_t c = platform::next_code_point(text, i, ok);
    switch (c) {
      case U'\t':
      case U'\n':
      case U'\r':
      case 0x2009:
      case 0x2028:
      case 0x2029:
      case 0x202F:
      case 0x3000: out += ' '; break;
      case 0x00AD:
      case 0x200B:
      case 0x200C:
      case 0x200D:
      case 0xFEFF: break;
      case 0x2010:
      case 0x2011:
      case 0x2012:
      case 0x2013: out += '-'; break;
      case 0x2018:
      case 0x2019: out += '\''; break;
      default:
        // Invalid bytes stay as they are; the writer replaces them.
        out.append(text.substr(start, i - start));
    }
  }
  return out;
}

// A stretch of one run up to and including the space that ends it, or a piece of such a stretch.
// The width counts that space.
struct Word {
  // Within the layout's normalised run texts.
  std::string_view text;
  double size = 10;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  double width = 0;
};

struct Line {
  std::vector<Word> words;
  double width = 0;
  // The largest word size on the line, and at least the style's; line height and baseline follow
  // from it.
  double size = 0;
  // True for the line that opens a paragraph, the one that gets the indent.
  bool first = true;
  // The paragraph's own alignment; when unset, the format's applies.
  std::optional<model::HAlign> align;
};

struct Breaker {
  const Style& style;
  double available;
  double indent;
  std::vector<Line>& lines;
  Line line;

  // The first line is narrower by the indent. This can be zero or less when the indent takes up
  // the whole width; `split` still moves on then.
  double limit() const { return available - (line.first ? indent : 0); }

  void start(bool first) {
    // Kept across the reset, so that every line of a paragraph has its alignment.
    const std::optional<model::HAlign> align = line.align;
    line = Line{};
    line.size = style.size;
    line.first = first;
    line.align = align;
  }
  void close() {
    // Moving the line out leaves its alignment readable, and `start` copies it into the next one.
    lines.push_back(std::move(line));
    start(false);
  }
  void append(Word word) {
    line.width += word.width;
    if (word.size > line.size) line.size = word.size;
    line.words.push_back(std::move(word));
  }

  // A word too wide for an empty line, cut between characters with a
  // running width: a piece's width is the sum of its characters' advances.
  void split(const Word& word) {
    // With a limit of 15 and characters 6 wide, "abcd" reaches 18 at "c": "ab" closes its line,
    // "c" opens the next piece, and "cd" stays on the open line at width 12.
    const fonts::StandardFace face = face_of(style.family, word.bold, word.italic);
    const std::string_view text = word.text;
    std::size_t piece_start = 0;
    std::size_t chars = 0;
    long long piece_units = 0;
    auto piece = [&](std::size_t end, long long sum) {
      Word w = word;
      w.text = text.substr(piece_start, end - piece_start);
      w.width = scaled(sum, word.size);
      return w;
    };
    std::size_t i = 0;
    while (i < text.size()) {
      const std::size_t at = i;
      int u = 0;
      if (static_cast<unsigned char>(text[i]) < 0x80) {
        u = ascii_units(face, static_cast<unsigned char>(text[i++]));
      } else {
        bool ok = true;
        u = units(face, platform::next_code_point(text, i, ok));
      }
      piece_units += u;
      ++chars;
      // Asking for two characters leaves at least one in each piece, so a character wider than the
      // line is set anyway and no empty piece is cut. The limit is asked anew each time, as it
      // grows by the indent after the first line.
      if (chars >= 2 && scaled(piece_units, word.size) > limit()) {
        // The character that went over belongs to the next piece, so its advance is taken off here
        // and starts the new sum.
        append(piece(at, piece_units - u));
        close();
        piece_start = at;
        piece_units = u;
        chars = 1;
      }
    }
    // The tail goes on the open line without closing it, and following words may join it.
    if (piece_start < text.size()) append(piece(text.size(), piece_units));
  }

  void add(Word word) {
    if (line.width + word.width <= limit()) {
      append(std::move(word));
      return;
    }
    if (!line.words.empty()) {
      close();
      // After `close` the line is not a first one, so the full width is the measure.
      if (word.width <= available) {
        append(std::move(word));
        return;
      }
    }
    // The open line is empty at this point, as `split` expects.
    split(word);
  }
};

}  // namespace

Family Family::of(std::string_view typeface) {
  const std::string name = platform::ascii_lowercase(typeface);
  // Tested first, so a name with both "sans" and "mono" in it is Mono.
  if (contains(name, "courier") || contains(name, "mono")) return Mono;
  for (std::string_view serif : {"times", "georgia", "garamond", "minion"})
    if (contains(name, serif)) return Serif;
  // "sans serif" contains "serif" too; the second test sends it on to Sans.
  if (contains(name, "serif") && !contains(name, "sans")) return Serif;
  return Sans;
}

fonts::StandardFace face_of(Family family, bool bold, bool italic) {
  const fonts::StandardFamily standard = family == Family::Mono    ? fonts::StandardFamily::Courier
                                         : family == Family::Serif ? fonts::StandardFamily::Times
                                                                   : fonts::StandardFamily::Helvetica;
  return fonts::standard_face(standard, bold, italic);
}

// Measures the text as given, without the replacements `layout` makes in run text.
double width(std::string_view text, Family family, bool bold, bool italic, double size) {
  return measure(face_of(family, bold, italic), text, size);
}

// Gives at least one paragraph: an empty text gives one empty paragraph, and "a" with a line end
// after it gives "a" and an empty one.
std::vector<model::Paragraph> plain(std::string_view text) {
  std::vector<model::Paragraph> paragraphs;
  auto add = [&](std::string_view line) {
    model::Run run;
    run.text = std::string(line);
    paragraphs.push_back(model::Paragraph{{std::move(run)}, std::nullopt});
  };
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // The line ends that may end a line: CR LF (as one), LF, CR, and the
    // UTF-8 forms of U+2028 and U+2029.
    std::size_t end_length = 0;
    if (text[i] == '\r') {
      // Taking both bytes at once keeps CR LF from leaving an empty paragraph in between.
      end_length = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    } else if (text[i] == '\n') {
      end_length = 1;
    } else if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") {
      end_length = 3;
    }
    if (end_length == 0) {
      ++i;
      continue;
    }
    add(text.substr(start, i - start));
    i += end_length;
    start = i;
  }
  add(text.substr(start));
  return paragraphs;
}

Laid layout(const std::vector<model::Paragraph>& paragraphs, const model::Rect& box, const ParaFormat& para,
            const Style& style, const Resolve& resolve) {
  // Margins wider than the box still leave a width of 1, and a negative indent counts as none.
  const double available = std::max(box.w - para.margin_left - para.margin_right, 1.0);
  const double indent = std::max(para.text_indent, 0.0);

  std::vector<Line> lines;
  // The words view these until the spans are made.
  std::deque<std::string> run_texts;
  for (std::size_t p = 0; p < paragraphs.size(); ++p) {
    const model::Paragraph& paragraph = paragraphs[p];
    Breaker breaker{style, available, indent, lines, Line{}};
    // Set before `start`, which carries the alignment over into the fresh line.
    breaker.line.align = paragraph.align;
    breaker.start(true);
    bool any_word = false;
    for (const model::Run& run : paragraph.runs) {
      Word proto;
      proto.bold = run.bold.value_or(style.bold);
      proto.italic = run.italic.value_or(style.italic);
      proto.underline = run.underline.value_or(style.underline);
      proto.size = std::clamp(run.size.value_or(style.size), 1.0, 300.0);
      // A deque leaves its elements in place when it grows at the end, so the views in earlier
      // words stay valid; a vector could move the strings. Embedded text is used just as the
      // resolver returns it, and is empty without a resolver.
      const std::string_view text =
          run_texts.emplace_back(run.embed ? (resolve ? resolve(*run.embed) : std::string()) : normalised(run.text));
      const fonts::StandardFace face = face_of(style.family, proto.bold, proto.italic);
      auto emit = [&](std::size_t from, std::size_t to) {
        Word word = proto;
        word.text = text.substr(from, to - from);
        word.width = measure(face, word.text, word.size);
        any_word = true;
        breaker.add(std::move(word));
      };
      std::size_t from = 0;
      for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == ' ') {
          // The space stays with the word before it, and a further space is a word of its own:
          // "a", two spaces and "b" give "a ", " " and "b".
          emit(from, i + 1);
          from = i + 1;
        }
      if (from < text.size()) emit(from, text.size());
    }
    if (!breaker.line.words.empty()) {
      // An empty paragraph takes a line of the style's size unless it is the last, so a line end
      // closing the text adds no line.
      lines.push_back(std::move(breaker.line));
    } else if (!any_word && p + 1 < paragraphs.size()) {
      Line empty;
      empty.size = style.size;
      lines.push_back(std::move(empty));
    }
  }

  // Without a set height, a line whose largest size is 10 is 11.5 high.
  auto line_height = [&](const Line& line) { return para.line_height.value_or(1.15 * line.size); };
  double total = static_cast<double>(paragraphs.size()) * (para.space_above + para.space_below);
  for (const Line& line : lines) total += line_height(line);

  double y = box.y;
  // 0 sets the text at the top, 1 in the middle and other values at the bottom. Text higher than
  // the box gets no shift and runs over at the lower end.
  if (para.v_align == 1) {
    y += std::max((box.h - total) * 0.5, 0.0);
  } else if (para.v_align != 0) {
    y += std::max(box.h - total, 0.0);
  }
  y += para.space_above;

  Laid laid;
  laid.height = total;
  for (const Line& line : lines) {
    const double line_indent = line.first ? indent : 0;
    double align_width = line.width;
    // One closing space is left out of the width used for aligning, so that the visible text meets
    // the right edge or sits in the centre.
    if (!line.words.empty() && line.words.back().text.ends_with(' ')) {
      const Word& last = line.words.back();
      align_width -= measure(face_of(style.family, last.bold, last.italic), " ", last.size);
    }
    align_width = std::max(align_width, 0.0);
    const std::uint8_t align = line.align ? static_cast<std::uint8_t>(*line.align) : para.h_align;
    // Stays 0 for alignments other than centre and right, which set the line from the left.
    double offset = 0;
    if (align == model::HAlign::Center) {
      offset = std::max((available - line_indent - align_width) * 0.5, 0.0);
    } else if (align == model::HAlign::Right) {
      offset = std::max(available - line_indent - align_width, 0.0);
    }
    double x = box.x + para.margin_left + line_indent + offset;
    const double height = line_height(line);
    // `y` now stands at the line's bottom edge, from which the baseline is measured upwards.
    y += height;
    // At size 10 and height 11.5 the spare height is 3.5; half of it and another 0.8 put the
    // baseline 2.55 above the bottom. A line lower than 0.8 of its size has no spare height to
    // share.
    const double baseline = y - 0.5 * std::max(height - 0.8 * line.size, 0.0) - 0.08 * line.size;
    std::size_t w = 0;
    while (w < line.words.size()) {
      const Word& head = line.words[w];
      Span span;
      span.size = head.size;
      span.color = style.color;
      span.family = style.family;
      span.bold = head.bold;
      span.italic = head.italic;
      span.underline = head.underline;
      span.x = x;
      span.y = baseline;
      span.text.assign(head.text);
      // Joins following words while size and style match; the outer loop goes on from the first
      // that differs.
      for (++w; w < line.words.size(); ++w) {
        const Word& word = line.words[w];
        if (!(word.size == head.size && word.bold == head.bold && word.italic == head.italic &&
              word.underline == head.underline))
          break;
        span.text += word.text;
      }
      // Measured over the joined text, and skipped for the line's last span since nothing follows
      // it.
      if (w < line.words.size()) x += measure(face_of(span.family, span.bold, span.italic), span.text, span.size);
      laid.spans.push_back(std::move(span));
    }
  }
  return laid;
}

double measure_height(const std::vector<model::Paragraph>& paragraphs, double width, const ParaFormat& para,
                      const Style& style, const Resolve& resolve) {
  ParaFormat top = para;
  // Vertical alignment moves the text without changing its height, so top alignment and a box of
  // height 0 do for measuring.
  top.v_align = 0;
  return layout(paragraphs, model::Rect{0, 0, std::max(width, 1.0), 0}, top, style, resolve).height;
}

}  // namespace tavrel::xfa::text
