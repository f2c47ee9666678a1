// Paragraphs of a typeset paper: justified lines drawn with TJ and small
// kerns in subset fonts, a first-line indent, an italic word, a ligature
// drawn as one glyph and a bullet item in a symbol font. Editing one keeps
// its pitch, its justification, its indent and the text's own face.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>

#include "edit/text/rewrite.h"
#include "edit_fixture.h"
#include "fonts/standard.h"

namespace tavrel::edit::text {
namespace {

using fonts::StandardFace;
using testing::TestDoc;

constexpr double kSize = 8.966;
constexpr double kPitch = 9.963;
constexpr double kLeft = 72;
constexpr double kRight = 290;

// A subset font of a standard face drawn with the page's codes only (no
// program embedded): code 12 is the "fi" ligature, code 15 the bullet.
std::string subset_font(std::string_view name, StandardFace face, bool ligature) {
  std::string widths;
  for (int c = 12; c <= 126; ++c) {
    const char32_t ch = c == 12 ? (ligature ? U'\uFB01' : U'\0') : static_cast<char32_t>(c);
    const int w = c >= 32 || c == 12 ? fonts::standard_advance(face, ch).value_or(0) : 0;
    widths += fmt::format("{} ", w);
  }
  const std::string differences = ligature ? "/Differences [12 /fi]" : "/Differences [65 /A]";
  return fmt::format(
      "<< /Type /Font /Subtype /Type1 /BaseFont /{0} /FirstChar 12 /LastChar 126 /Widths [{1}] /Encoding << /Type "
      "/Encoding {2} >> /FontDescriptor << /Type /FontDescriptor /FontName /{0} /Flags 34 /ItalicAngle 0 /Ascent "
      "683 /Descent -217 /CapHeight 662 /StemV 84 /FontBBox [-168 -218 1000 898] >> >>",
      name, widths, differences);
}

const std::string kFonts = "/TR << " + subset_font("QXRAAB+Times-Roman", StandardFace::TimesRoman, true).substr(3) +
                           " /TI << " + subset_font("QXRAAC+Times-Italic", StandardFace::TimesItalic, false).substr(3) +
                           " /SY << /Type /Font /Subtype /Type1 /BaseFont /QXRAAD+CMSY8 /FirstChar 15 /LastChar 15 "
                           "/Widths [531] /Encoding << /Differences [15 /bullet] >> /FontDescriptor << /Type "
                           "/FontDescriptor /FontName /QXRAAD+CMSY8 /Flags 4 /FontBBox [0 -250 1000 750] >> >>";

// A word of a line and the font resource it is drawn in.
struct Word {
  std::string font;
  std::string text;  // the font's codes
};

double drawn_width(std::string_view font, std::string_view codes) {
  const StandardFace face = font == "TI" ? StandardFace::TimesItalic : StandardFace::TimesRoman;
  double w = 0;
  for (const char c : codes) {
    if (font == "SY") {
      w += 531;
    } else {
      w += fonts::standard_advance(face, c == '\x0C' ? U'\uFB01' : static_cast<char32_t>(c)).value_or(0);
    }
  }
  return w * kSize / 1000;
}

// One line as a typesetter draws it: the words of a run in one TJ, the
// spaces as displacements stretched so that a justified line ends at
// `right`, and a small kern inside each line's first word.
std::string line(const std::vector<Word>& words, double x, double y, std::optional<double> right) {
  const double kern = 15;  // thousandths of an em, tightening
  double used = !words.empty() && words.front().text.size() > 1 ? -kern * kSize / 1000 : 0;
  for (const Word& w : words) used += drawn_width(w.font, w.text);
  const double space =
      right && words.size() > 1 ? (*right - x - used) / static_cast<double>(words.size() - 1) : 0.25 * kSize;
  std::string out = fmt::format("1 0 0 1 {:.3f} {:.3f} Tm\n", x, y);
  std::string current;
  std::string items;
  const auto flush = [&] {
    if (!items.empty()) out += "[" + items + "] TJ\n";
    items.clear();
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    const Word& w = words[i];
    if (w.font != current) {
      flush();
      out += fmt::format("/{} {} Tf\n", w.font, w.font == "SY" ? 7.97 : kSize);  // the symbol font is smaller
      current = w.font;
    }
    const auto escaped = [](std::string_view codes) {
      std::string out;
      for (const char c : codes) out += c == '\x0C' ? std::string("\\014") : c == '\x0F' ? "\\017" : std::string(1, c);
      return out;
    };
    if (i == 0 && w.text.size() > 1) {
      items += fmt::format("({}){}({})", escaped(w.text.substr(0, 1)), kern, escaped(w.text.substr(1)));
    } else {
      items += "(" + escaped(w.text) + ")";
    }
    if (i + 1 < words.size()) items += fmt::format("{:.3f}", -space * 1000 / kSize);
  }
  flush();
  return out;
}

std::vector<Word> roman(std::string_view text) {
  std::vector<Word> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    out.push_back({"TR", std::string(text.substr(at, end - at))});
    at = end + 1;
  }
  return out;
}

std::vector<Word> operator+(std::vector<Word> a, const std::vector<Word>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A page of two columns: the paragraph under test in the left column at
// the top, a paragraph below it and one in the right column.
std::string page(const std::string& paragraph) {
  return "BT\n" + paragraph + line(roman("Below stands another paragraph of the left column."), kLeft, 600, {}) +
         line(roman("The right column holds its own text set apart."), 320, 700, {}) + "ET";
}

const std::string kItalic = line(roman("Typesetting a paper sets each line of a paragraph flush"), kLeft, 700, kRight) +
                            line(roman("with both edges, and a word in") + std::vector<Word>{{"TI", "italics"}} +
                                     roman("has a font of its own"),
                                 kLeft, 700 - kPitch, kRight) +
                            line(roman("between the words of the line."), kLeft, 700 - 2 * kPitch, {});

const std::string kIndent =
    line(roman("Indented paragraphs start their first line further in than"), kLeft + 10, 700, kRight) +
    line(roman("the lines that follow, which all begin at the left edge of the"), kLeft, 700 - kPitch, kRight) +
    line(roman("column and end at its right edge."), kLeft, 700 - 2 * kPitch, {});

const std::string kLigature =
    line(roman("A \x0Cne paragraph holds a ligature drawn as one glyph"), kLeft, 700, kRight) +
    line(roman("of the font, and it is edited like any other"), kLeft, 700 - kPitch, kRight) +
    line(roman("paragraph of the page."), kLeft, 700 - 2 * kPitch, {});

const std::string kBullet =
    line(std::vector<Word>{{"SY", "\x0F"}}, kLeft, 700, {}) +
    line(roman("A bullet item is drawn as a symbol and then three lines of"), kLeft + 8, 700, kRight) +
    line(roman("text in the font of the text, the lines after the first"), kLeft + 8, 700 - kPitch, kRight) +
    line(roman("starting where the first line's text starts."), kLeft + 8, 700 - 2 * kPitch, {});

// The rows of the lines drawn in a box: lines on one baseline joined.
struct Row {
  std::string text;
  Rect box;
  double y = 0;
  std::vector<std::string> fonts;
  std::vector<bool> italic;
};

std::vector<Row> rows_in(const std::vector<TextLine>& lines, double top, double bottom, double left, double right) {
  std::vector<Row> rows;
  for (const TextLine& l : lines) {
    if (l.origin.y > top || l.origin.y < bottom || l.origin.x < left || l.origin.x > right) continue;
    if (rows.empty() || std::fabs(rows.back().y - l.origin.y) > 1) {
      rows.push_back({l.text, l.bbox, l.origin.y, {}, {}});
    } else {
      if (l.bbox.x0 - rows.back().box.x1 > 0.15 * kSize && !rows.back().text.ends_with(' ')) rows.back().text += ' ';
      rows.back().text += l.text;
      Rect& b = rows.back().box;
      b = Rect{std::min(b.x0, l.bbox.x0), std::min(b.y0, l.bbox.y0), std::max(b.x1, l.bbox.x1),
               std::max(b.y1, l.bbox.y1)};
    }
    rows.back().fonts.push_back(l.base_font);
    rows.back().italic.push_back(l.italic);
  }
  return rows;
}

struct Edited {
  std::vector<Row> before;
  std::vector<Row> after;
  std::vector<TextBlock> blocks;
  Notice notice;
};

Edited edit(const std::string& paragraph, std::string_view added) {
  TestDoc fixture;
  fixture.page(page(paragraph), "", kFonts);
  Edited out;
  const auto lines = text_lines(fixture.doc, 0);
  EXPECT_TRUE(lines);
  if (!lines) return out;
  out.before = rows_in(*lines, 705, 650, 0, 300);
  out.blocks = group_blocks(*lines);
  EXPECT_FALSE(out.blocks.empty());
  if (out.blocks.empty()) return out;
  const auto result = rewrite_block_with_limit(fixture.doc, 0, 0, out.blocks[0].text + std::string(added), {},
                                               fonts::quarn::document_faces());
  EXPECT_TRUE(result) << result.error().display();
  if (!result) return out;
  out.notice = *result;
  const auto edited = text_lines(fixture.doc, 0);
  EXPECT_TRUE(edited);
  if (edited) out.after = rows_in(*edited, 705, 650, 0, 300);
  return out;
}

TEST(PaperParagraph, EditKeepsPitchJustificationAndIndent) {
  const struct {
    std::string_view name;
    const std::string& paragraph;
    std::size_t rows;
  } cases[] = {
      {"italic word", kItalic, 3},
      {"first-line indent", kIndent, 3},
      {"ligature", kLigature, 3},
      {"bullet item", kBullet, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Edited e = edit(c.paragraph, " Zebra");
    ASSERT_EQ(e.before.size(), c.rows);
    ASSERT_EQ(e.after.size(), c.rows);
    // The lines before the last keep their words and their place.
    for (std::size_t i = 0; i + 1 < c.rows; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(e.after[i].text, e.before[i].text);
      EXPECT_NEAR(e.after[i].box.x0, e.before[i].box.x0, 0.3);
      EXPECT_NEAR(e.after[i].box.x1, kRight, 0.3);
      EXPECT_NEAR(e.after[i].y, 700 - kPitch * static_cast<double>(i), 0.01);
    }
    EXPECT_NEAR(e.after.back().y, 700 - kPitch * static_cast<double>(c.rows - 1), 0.01);
    EXPECT_NEAR(e.after.back().box.x0, e.before.back().box.x0, 0.3);
    EXPECT_TRUE(e.after.back().text.ends_with("Zebra")) << e.after.back().text;
    // Each run keeps its face: the italic word stays italic, and the text
    // is in Times, never in a face guessed from a symbol font.
    if (c.paragraph == kItalic) {
      ASSERT_EQ(e.after[1].fonts.size(), 3u) << e.after[1].text;
      EXPECT_EQ(e.after[1].fonts[1], "QXRAAC+Times-Italic");
      EXPECT_TRUE(e.after[1].italic[1]);
      EXPECT_FALSE(e.after[1].italic[2]);
    }
    for (const Row& r : e.after) {
      for (const std::string& f : r.fonts)
        EXPECT_TRUE(f.find("Times") != std::string::npos || f.ends_with("CMSY8")) << f;
    }
  }
}

TEST(PaperParagraph, BulletItemReadsAsOneParagraph) {
  TestDoc fixture;
  fixture.page(page(kBullet), "", kFonts);
  const auto blocks = text_blocks(fixture.doc, 0);
  ASSERT_TRUE(blocks);
  ASSERT_GE(blocks->size(), 1u);
  EXPECT_EQ(blocks->front().lines.size(), 4u);
  EXPECT_TRUE(blocks->front().text.ends_with("text starts.")) << blocks->front().text;
}

TEST(PaperParagraph, LigatureIsDrawnByTheFontOrDecomposed) {
  // The font that has the ligature draws it; typed into a paragraph whose
  // font lacks it, it becomes its letters.
  TestDoc fixture;
  fixture.page(page(kLigature), "", kFonts);
  auto result =
      rewrite_block_with_limit(fixture.doc, 0, 0, std::string("A \uFB01ne edit"), {}, fonts::quarn::document_faces());
  ASSERT_TRUE(result) << result.error().display();
  const auto lines = text_lines(fixture.doc, 0);
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->front().text, "A \uFB01ne edit");
  EXPECT_EQ(lines->front().base_font, "QXRAAB+Times-Roman");

  TestDoc other;
  other.page(
      "BT\n" + line(std::vector<Word>{{"TI", "Italic"}, {"TI", "text"}, {"TI", "alone."}}, kLeft, 700, {}) + "ET", "",
      kFonts);
  result = rewrite_block_with_limit(other.doc, 0, 0, std::string("Italic \uFB01t"), {}, fonts::quarn::document_faces());
  ASSERT_TRUE(result) << result.error().display();
  const auto decomposed = text_blocks(other.doc, 0);
  ASSERT_TRUE(decomposed);
  EXPECT_EQ(decomposed->front().text, "Italic fit");
}

}  // namespace
}  // namespace tavrel::edit::text
