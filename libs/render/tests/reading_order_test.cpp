// Reading order of glyph flows and the glyph records the extraction makes,
// on glyphs placed by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <regex>

#include "heap_in_use.h"
#include "platform/text.h"
#include "render/reading_order.h"
#include "render/text_extraction.h"

namespace tavrel::render::text {
namespace {

// A left-to-right glyph with the given page box.
ExtractedGlyph glyph(std::string text, float x0, float y0, float x1, float y1) {
  ExtractedGlyph g;
  g.glyph.text = std::move(text);
  g.glyph.rect = {x0, y0, x1, y1};
  g.glyph.quad = {Point{x0, y1}, Point{x1, y1}, Point{x1, y0}, Point{x0, y0}};
  return g;
}

// The characters of `text` as glyphs `advance` wide and `size` high, the
// first starting at x, on the line whose top is y; " " leaves a space.
void add_line(std::vector<ExtractedGlyph>& out, std::string_view text, float x, float y, float advance = 6,
              float size = 10) {
  for (char c : text) {
    if (c != ' ') out.push_back(glyph(std::string(1, c), x, y, x + advance, y + size));
    x += advance;
  }
}

// Every character of `text` as a glyph of its own, blanks included, each
// `advance` wide and 10 high and `spacing` apart, from x on the line at y.
std::vector<ExtractedGlyph> glyphs_of(std::string_view text, float x = 0, float y = 0, float advance = 6,
                                      float spacing = 0) {
  std::vector<ExtractedGlyph> out;
  for (char32_t c : platform::decode_utf8_lossy(text)) {
    std::string one;
    platform::append_utf8(one, c);
    out.push_back(glyph(one, x, y, x + advance, y + 10));
    x += advance + spacing;
  }
  return out;
}

Flow arrange(const std::vector<ExtractedGlyph>& glyphs) {
  std::vector<std::size_t> indices;
  std::vector<Rect> boxes;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    indices.push_back(i);
    boxes.push_back(glyphs[i].glyph.rect);
  }
  return arrange_flow(glyphs, std::move(indices), std::move(boxes), 1, 0);
}

// The flow as text: lines joined by "\n", gaps as " ", brackets read as
// their mirror images where the flow says so.
std::string read(const std::vector<ExtractedGlyph>& glyphs, const Flow& flow) {
  std::string out;
  for (std::size_t k = 0; k < flow.order.size(); ++k) {
    if (k > 0 && flow.lines[k] != flow.lines[k - 1]) out += '\n';
    if (k > 0 && flow.gaps[k]) out += ' ';
    std::string text = glyphs[flow.order[k]].glyph.text;
    if (flow.mirrored[k]) {
      for (char& c : text) c = c == '(' ? ')' : c == ')' ? '(' : c;
    }
    out += text;
  }
  return out;
}

std::string read(const std::vector<ExtractedGlyph>& glyphs) { return read(glyphs, arrange(glyphs)); }

// The lists a flow kept on this thread for the next one go when the thread
// lets go of them (an idle worker does), and the flow reads the same after.
TEST(ReadingOrder, ThreadLetsGoOfTheListsKeptForTheNextFlow) {
  std::vector<ExtractedGlyph> glyphs;
  for (int line = 0; line < 200; ++line) add_line(glyphs, std::string(100, 'x'), 0, static_cast<float>(line * 12));
  const std::string first = read(glyphs);
  const std::size_t kept = render::testing::heap_in_use();
  let_go_of_workspace();
  // At least a position and a copy-index entry of 8 bytes each per glyph.
  EXPECT_GE(kept, render::testing::heap_in_use() + glyphs.size() * 16) << "too little let go";
  EXPECT_EQ(read(glyphs), first);
}

TEST(ReadingOrder, AnEmptyFlowHasNoTop) {
  const Flow flow = arrange_flow({}, {}, {}, 0, 0);
  EXPECT_TRUE(flow.order.empty());
  EXPECT_EQ(flow.top, std::numeric_limits<float>::infinity());

  // Indices past the list are skipped, and boxes go with their index.
  std::vector<ExtractedGlyph> glyphs = {glyph("a", 0, 5, 6, 15)};
  const Flow one = arrange_flow(glyphs, {7, 0}, {Rect{0, 0, 1, 1}, Rect{0, 5, 6, 15}}, 1, 2);
  EXPECT_EQ(one.order, std::vector<std::size_t>{0});
  EXPECT_EQ(one.top, 5);
  EXPECT_EQ(one.aligned, 1);
  EXPECT_EQ(one.rotation, 2);
}

TEST(ReadingOrder, OverprintedCopiesAreDroppedRepeatedLettersKept) {
  // Fake bold: the word drawn twice, one unit apart, at a box height of 10.
  std::vector<ExtractedGlyph> bold;
  add_line(bold, "ab", 10, 10);
  add_line(bold, "ab", 11, 10);
  EXPECT_EQ(read(bold), "ab");
  // "ll": the same letter at the next position is a letter of its own.
  std::vector<ExtractedGlyph> double_l;
  add_line(double_l, "ll", 10, 10, 2.5f);
  EXPECT_EQ(read(double_l), "ll");
  // So is the same letter in another size drawn at nearly the same place,
  // as where lines of different sizes cross.
  const std::vector<ExtractedGlyph> sizes = {glyph("o", 10, 10, 16, 20), glyph("o", 11, 11, 20, 26)};
  EXPECT_EQ(arrange(sizes).order.size(), 2u);
  // A copy drawn long after what it copies, a whole line later.
  std::vector<ExtractedGlyph> late;
  add_line(late, "overprinted", 10, 10);
  add_line(late, "between", 10, 30);
  add_line(late, "overprinted", 10.5f, 10.5f);
  EXPECT_EQ(read(late), "overprinted\nbetween");
  // Copies drawn in another order than what they copy: backwards, and
  // every other letter first, in a word of repeated letters.
  for (const std::vector<std::size_t>& order : {std::vector<std::size_t>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
                                                std::vector<std::size_t>{0, 2, 4, 6, 8, 1, 3, 5, 7, 9}}) {
    std::vector<ExtractedGlyph> shuffled;
    add_line(shuffled, "bookkeeper", 10, 10);
    std::vector<ExtractedGlyph> copy;
    add_line(copy, "bookkeeper", 10.6f, 10.3f);
    for (std::size_t k : order) shuffled.push_back(copy[k]);
    EXPECT_EQ(read(shuffled), "bookkeeper");
  }
  // A copy is looked for next to the last one first; the same letter
  // further on is still a letter of its own.
  std::vector<ExtractedGlyph> after_copy;
  add_line(after_copy, "ab", 10, 10);
  add_line(after_copy, "a", 10.6f, 10.3f);
  add_line(after_copy, "ab", 22, 10);
  EXPECT_EQ(read(after_copy), "abab");
  // A letter set so tight after itself that it starts within the tolerance
  // but covers less than half of its twin.
  std::vector<ExtractedGlyph> kerned;
  add_line(kerned, "ll", 10, 10, 1.5f);
  kerned[1].glyph.rect.x1 = kerned[0].glyph.rect.x1 + 1.5f;
  EXPECT_EQ(read(kerned), "ll");
}

TEST(ReadingOrder, ACopyFollowingACopyIsJudgedAsAnyOther) {
  // "q" and a second glyph, then "q" again (a copy), then a glyph over the
  // second one: it follows a copy, so it is first compared with the glyph
  // after the one that copy matched. It goes only where any earlier glyph
  // would make it a copy.
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float x;  // where the glyphs start
    std::string second, over;
    Rect moved;  // added to the second glyph's box for the one over it
    std::size_t kept;
  };
  const Case cases[] = {
      {"a copy", 10, "r", "r", {0.4f, 0.2f, 0.4f, 0.2f}, 2},
      {"seven bytes", 10, "abcdefg", "abcdefg", {0.4f, 0, 0.4f, 0}, 2},
      {"eight bytes", 10, "abcdefgh", "abcdefgh", {0.4f, 0, 0.4f, 0}, 2},
      {"texts alike in seven bytes", 10, "abcdefg", "abcdefgh", {0.4f, 0, 0.4f, 0}, 3},
      {"a text and it with a NUL", 10, "a", std::string("a\0", 2), {0.4f, 0, 0.4f, 0}, 3},
      {"a text and a longer one ending in NULs and a byte",
       10,
       "abc",
       std::string("abc\0\0\0\0\xB0", 8),
       {0.4f, 0, 0.4f, 0},
       3},
      {"too far along", 10, "r", "r", {3, 0, 3, 0}, 3},
      {"too far across", 10, "r", "r", {0, 2.5f, 0, 2.5f}, 3},
      {"another size", 10, "r", "r", {0, 0, 0, 3}, 3},
      {"an endless box", 10, "r", "r", {0, 0, kInf, 0}, 3},
      {"a box without a height", 10, "r", "r", {0, 0, 0, kNaN}, 3},
      {"far out", 9e11f, "r", "r", {0.4f, 0, 0.4f, 0}, 2},
      {"further out", 4e12f, "r", "r", {0.4f, 0, 0.4f, 0}, 2},
      {"beyond any cell", 1e17f, "r", "r", {0.4f, 0, 0.4f, 0}, 4},
      {"beyond any cell, left", -1e17f, "r", "r", {0.4f, 0, 0.4f, 0}, 4},
  };
  for (const Case& c : cases) {
    std::vector<ExtractedGlyph> page = {glyph("q", c.x, 10, c.x + 6, 20), glyph(c.second, c.x + 6, 10, c.x + 12, 20),
                                        glyph("q", c.x + 0.4f, 10, c.x + 6.4f, 20)};
    const Rect& second = page[1].glyph.rect;
    page.push_back(
        glyph(c.over, second.x0 + c.moved.x0, second.y0 + c.moved.y0, second.x1 + c.moved.x1, second.y1 + c.moved.y1));
    EXPECT_EQ(arrange(page).order.size(), c.kept) << c.what;
  }
}

TEST(ReadingOrder, DifferentTextOverprintedReadsAsLinesOfTheirOwn) {
  std::vector<ExtractedGlyph> page;
  add_line(page, "Alpha", 10, 10);
  add_line(page, "Omega", 13, 10);
  EXPECT_EQ(read(page), "Alpha\nOmega");
  // Fragments that only touch still join.
  std::vector<ExtractedGlyph> touching;
  add_line(touching, "to", 10, 10);
  add_line(touching, "gether", 22, 10);
  EXPECT_EQ(read(touching), "together");
}

TEST(ReadingOrder, ColumnsReadLeftFirstWhicheverStartsHigher) {
  // Two columns 5 em apart, drawn line by line alternating, the right one
  // starting a little higher; a heading across both above them.
  std::vector<ExtractedGlyph> page;
  add_line(page, "right one", 200, 98);
  add_line(page, "heading over both columns and more", 10, 70);
  for (int i = 0; i < 3; ++i) {
    add_line(page, "left " + std::to_string(i), 10, 100 + 12.0f * i);
    add_line(page, "right " + std::to_string(i + 2), 200, 98 + 12.0f * (i + 1));
  }
  EXPECT_EQ(read(page),
            "heading over both columns and more\nleft 0\nleft 1\nleft 2\nright one\nright 2\nright 3\nright 4");
}

TEST(ReadingOrder, ColumnsBrokenByHeadingsStillReadLeftFirst) {
  // An index in two columns: letter headings after a blank line break each
  // column into blocks, and the right column's first block ends above the
  // left column's second. A page number sits far below the left column.
  std::vector<ExtractedGlyph> page;
  float y = 100;
  for (const char* entry : {"A", "apple 1", "axe 2", "", "B", "bee 3", "bus 4", "bat 5"}) {
    if (*entry) add_line(page, entry, 10, y);
    y += 12;
  }
  y = 100;
  for (const char* entry : {"C", "cat 6", "", "D", "dog 7", "dot 8", "", "E", "eel 9"}) {
    if (*entry) add_line(page, entry, 200, y);
    y += 12;
  }
  add_line(page, "12", 10, 400);
  EXPECT_EQ(read(page), "A\napple 1\naxe 2\nB\nbee 3\nbus 4\nbat 5\nC\ncat 6\nD\ndog 7\ndot 8\nE\neel 9\n12");

  // A line that wraps into the margin under an indented first line stays
  // before the code set in below it.
  std::vector<ExtractedGlyph> wrapped;
  add_line(wrapped, "a first line that wraps", 30, 100);
  add_line(wrapped, "on", 10, 112);
  add_line(wrapped, "code line here", 40, 132);
  EXPECT_EQ(read(wrapped), "a first line that wraps\non\ncode line here");
}

TEST(ReadingOrder, ColumnsCloserThanAFragmentGapStandApartTablesAndRiversDoNot) {
  // Glyphs 6 wide and 10 high; words of six letters 3 apart, so that a line
  // of seven words is 57 glyphs wide, 342 units.
  const std::string words = "aaaaaa bbbbbb cccccc dddddd eeeeee ffffff gggggg";
  auto column_line = [&](int row) { return words.substr(0, 34) + std::to_string(row); };
  {
    SCOPED_TRACE("two columns 15 apart, drawn a line of each in turn, the last left line short");
    std::vector<ExtractedGlyph> page;
    std::string left, right;
    for (int row = 0; row < 6; ++row) {
      const std::string l = row == 5 ? std::string("end") : column_line(row);
      add_line(page, l, 10, 100 + 12.0f * float(row));
      add_line(page, column_line(row + 6), 10 + 6 * 35 + 15, 100 + 12.0f * float(row));
      left += (row ? "\n" : "") + l;
      right += "\n" + column_line(row + 6);
    }
    EXPECT_EQ(read(page), left + right);
  }
  {
    SCOPED_TRACE("a justified column whose loose lines have wide gaps in three rows, and a river");
    std::vector<ExtractedGlyph> page;
    std::string want;
    for (int row = 0; row < 6; ++row) {
      // Rows 1 to 3 hold a gap of 12 at the same place: too few for a
      // gutter.
      const std::string l = row >= 1 && row <= 3 ? "aaaaaaaaaaaa  bbbbbbbbbbbb" : words.substr(0, 26);
      add_line(page, l, 10, 100 + 12.0f * float(row));
      std::string read_as = l;
      if (const auto at = read_as.find("  "); at != std::string::npos) read_as.erase(at, 1);
      want += (row ? "\n" : "") + read_as;
    }
    EXPECT_EQ(read(page), want);
  }
  {
    SCOPED_TRACE("a table: a label and two figures a row, the figures' column 2 to 4 glyphs after the labels");
    std::vector<ExtractedGlyph> page;
    std::string want;
    const std::string labels[] = {"Revenue", "Net debt", "Dividend", "Backlog", "Orders"};
    for (int row = 0; row < 5; ++row) {
      const std::string& label = labels[row];
      add_line(page, label + std::string(10 - label.size(), ' ') + "14.2   9.8", 10, 100 + 12.0f * float(row));
      want += (row ? "\n" : "") + label + " 14.2 9.8";
    }
    EXPECT_EQ(read(page), want);
  }
  {
    SCOPED_TRACE("a table set in a fixed-pitch face, its cells two spaces apart, the spaces drawn or not");
    const std::string rows[] = {"Replace matching value  Replace all values", "Insert before matching  Insert at head",
                                "Append after matching   Append at end", "Delete matching value   Delete all values",
                                "Prepend a new values    Insert at head"};
    for (const bool drawn : {false, true}) {
      std::vector<ExtractedGlyph> page;
      std::string want;
      for (int row = 0; row < 5; ++row) {
        const float y = 100 + 12.0f * float(row);
        if (drawn) {
          const std::vector<ExtractedGlyph> line = glyphs_of(rows[row], 10, y);
          page.insert(page.end(), line.begin(), line.end());
        } else {
          add_line(page, rows[row], 10, y);
        }
        std::string read_as = rows[row];
        if (!drawn) read_as = std::regex_replace(read_as, std::regex(" +"), " ");
        want += (row ? "\n" : "") + read_as;
      }
      EXPECT_EQ(read(page), want) << (drawn ? "spaces drawn" : "spaces not drawn");
    }
  }
}

TEST(ReadingOrder, RightToLeftRunsTurnRound) {
  // Hebrew letters drawn left to right: alef bet, space, gimel dalet.
  const std::string alef = "\u05D0", bet = "\u05D1", gimel = "\u05D2", dalet = "\u05D3";
  std::vector<ExtractedGlyph> line = {glyph(alef, 0, 0, 6, 10), glyph(bet, 6, 0, 12, 10), glyph(gimel, 18, 0, 24, 10),
                                      glyph(dalet, 24, 0, 30, 10)};
  Flow flow = arrange(line);
  EXPECT_EQ(read(line, flow), dalet + gimel + " " + bet + alef);
  EXPECT_EQ(flow.gaps, (std::vector<bool>{false, false, true, false}));

  // A number between two Hebrew words keeps its digits' order and its
  // place between them, the line read from its right end.
  std::vector<ExtractedGlyph> mixed = {glyph(alef, 0, 0, 6, 10),    glyph(bet, 6, 0, 12, 10),
                                       glyph("1", 18, 0, 24, 10),   glyph("2", 24, 0, 30, 10),
                                       glyph(gimel, 36, 0, 42, 10), glyph(dalet, 42, 0, 48, 10)};
  EXPECT_EQ(read(mixed), dalet + gimel + " 12 " + bet + alef);

  // A blank glyph inside a run moves with it; one at its end does not.
  std::vector<ExtractedGlyph> blank = {glyph(alef, 0, 0, 6, 10), glyph(" ", 6, 0, 12, 10), glyph(bet, 12, 0, 18, 10),
                                       glyph(" ", 18, 0, 24, 10), glyph("x", 24, 0, 30, 10)};
  EXPECT_EQ(read(blank), bet + " " + alef + " x");
}

TEST(ReadingOrder, PunctuationOfARightToLeftSentenceStaysInIt) {
  // Each line as drawn, left to right; what it says, in logical order.
  const std::string alef = "\u05D0", bet = "\u05D1", gimel = "\u05D2", dalet = "\u05D3";
  struct Case {
    const char* name;
    std::string drawn;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"question mark ending the sentence", "?" + dalet + gimel + " " + bet + alef,
       alef + bet + " " + gimel + dalet + "?"},
      {"comma between two words", dalet + gimel + " ," + bet + alef, alef + bet + ", " + gimel + dalet},
      {"quotation ending in a full stop", ".\"" + dalet + gimel + "\"", "\"" + gimel + dalet + "\"."},
      {"Hebrew word ending a Latin sentence", "is " + bet + alef + "?", "is " + alef + bet + "?"},
      {"Hebrew word after a Latin dash", "- " + bet + alef + " x", "- " + alef + bet + " x"},
      {"number ending the sentence", "12 " + bet + alef, alef + bet + " 12"},
      {"brackets around a number", dalet + " (12) " + bet + alef, alef + bet + " (12) " + dalet},
      {"brackets around a word and a number", "(" + gimel + "5) " + alef, alef + " (5" + gimel + ")"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(glyphs_of(c.drawn)), c.expected) << c.name;

  // Without a blank glyph the gap flag moves with the punctuation.
  std::vector<ExtractedGlyph> line = {glyph("?", 0, 0, 6, 10), glyph(bet, 6, 0, 12, 10), glyph(alef, 20, 0, 26, 10)};
  const Flow flow = arrange(line);
  EXPECT_EQ(read(line, flow), alef + " " + bet + "?");
  EXPECT_EQ(flow.gaps, (std::vector<bool>{false, true, false}));
}

TEST(ReadingOrder, WordGapsFollowTheScript) {
  // Words of two glyphs 10 units square set tight, the words `spacing` em
  // apart: the lower third of the spacings is 0.
  struct Case {
    const char* name;
    std::vector<std::string> glyphs;
    float spacing;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Chinese 0.3 em apart", {"\u4E2D", "\u6587", "\u5B57", "\u4F53"}, 0.3f, "\u4E2D\u6587\u5B57\u4F53"},
      {"Latin 0.3 em apart", {"a", "b", "c", "d"}, 0.3f, "ab cd"},
      {"Latin 0.1 em apart", {"a", "b", "c", "d"}, 0.1f, "abcd"},
      {"Thai 0.3 em apart", {"\u0E01", "\u0E02", "\u0E03", "\u0E04"}, 0.3f, "\u0E01\u0E02\u0E03\u0E04"},
      {"Thai 0.7 em apart", {"\u0E01", "\u0E02", "\u0E03", "\u0E04"}, 0.7f, "\u0E01\u0E02 \u0E03\u0E04"},
  };
  for (const Case& c : cases) {
    std::vector<ExtractedGlyph> line;
    float x = 0;
    for (std::size_t i = 0; i < c.glyphs.size(); ++i) {
      if (i == 2) x += c.spacing * 10;
      line.push_back(glyph(c.glyphs[i], x, 0, x + 10, 10));
      x += 10;
    }
    EXPECT_EQ(read(line), c.expected) << c.name;
  }
}

// A justified line set tight, in Times at 8.97 points, as a TJ array: its
// strings, their glyphs at Times' widths, and the numbers between them in
// thousandths of an em (kerns and word gaps alike).
std::vector<ExtractedGlyph> times_line(std::string_view tj, float bottom, float top) {
  static const std::map<char, int> widths = {{',', 250}, {'a', 444}, {'b', 500}, {'c', 444}, {'d', 500}, {'e', 444},
                                             {'g', 500}, {'h', 500}, {'i', 278}, {'l', 278}, {'m', 778}, {'n', 500},
                                             {'o', 500}, {'p', 500}, {'r', 333}, {'s', 389}, {'t', 278}, {'u', 500},
                                             {'v', 500}, {'w', 722}, {'y', 500}};
  constexpr float size = 8.97f, baseline = 100;
  std::vector<ExtractedGlyph> out;
  float x = 72;
  for (std::size_t i = 0; i < tj.size();) {
    if (tj[i] == '(') {
      for (++i; i < tj.size() && tj[i] != ')'; ++i) {
        const float w = static_cast<float>(widths.at(tj[i])) * size / 1000;
        out.push_back(glyph(std::string(1, tj[i]), x, baseline - top * size, x + w, baseline - bottom * size));
        x += w;
      }
      ++i;
    } else {
      std::size_t end = i;
      while (end < tj.size() && tj[end] != '(') ++end;
      x -= std::stof(std::string(tj.substr(i, end - i))) * size / 1000;
      i = end;
    }
  }
  return out;
}

TEST(ReadingOrder, TightJustifiedLinesReadAsWordsInBoxesOfAnyHeight) {
  // Boxes of the usual em (descent 0.2, ascent 0.8) and of a font's whole
  // bounding box (-0.281 to 1.053 em: 15 % of it is wider than the gaps).
  const struct { float bottom, top; } boxes[] = {{-0.2f, 0.8f}, {-0.281f, 1.053f}};
  const struct {
    std::string_view tj;
    std::string_view text;
  } lines[] = {
      {"(is)-197(a)20(v)25(ailable,)-196(traditional)-197(compilers)-197(need)-196(to)-197(emit)-197(generic)-196("
       "code)-197(that)-197(can)",
       "is available, traditional compilers need to emit generic code that can"},
      {"(the)-233(lines)-250(around)-329(it)-233(read)-240(right)", "the lines around it read right"},
      // A kern of a tenth of an em parts no letters, nor hides the gaps.
      {"(to)-197(emit)-197(co)-100(mpilers)-196(that)-197(can)", "to emit compilers that can"},
  };
  for (const auto& b : boxes) {
    for (const auto& l : lines) EXPECT_EQ(read(times_line(l.tj, b.bottom, b.top)), l.text) << l.tj << " " << b.top;
  }
}

TEST(ReadingOrder, LettersSetApartOneByOneAreWordsOfTheirOwn) {
  // Every glyph `spacing` em from the next, so that the lower third of the
  // spacings is the spacing itself: a gap is one where it is wide against
  // the glyphs, and the scripts' own rules still hold.
  struct Case {
    const char* name;
    std::string text;
    float advance;
    float spacing;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"letters 0.3 em apart", "abcd", 6, 0.3f, "a b c d"},
      {"letters 0.1 em apart (tracking)", "abcd", 6, 0.1f, "abcd"},
      {"wide letters 0.2 em apart", "WMWM", 10, 0.2f, "WMWM"},
      {"narrow letters 0.2 em apart", "ilil", 3, 0.2f, "i l i l"},
      {"a blank glyph between letters", "a b", 6, 0.3f, "a b"},
      {"Chinese 0.3 em apart", "\u4E2D\u6587\u5B57\u4F53", 10, 0.3f, "\u4E2D\u6587\u5B57\u4F53"},
      {"Thai 0.3 em apart", "\u0E01\u0E02\u0E03\u0E04", 6, 0.3f, "\u0E01\u0E02\u0E03\u0E04"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(glyphs_of(c.text, 0, 0, c.advance, c.spacing * 10)), c.expected) << c.name;
}

TEST(ReadingOrder, LeadersStandApartFromTheWordsAroundThem) {
  struct Case {
    std::string drawn;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Abstract.......3", "Abstract ....... 3"},
      {"Related work\u00B7\u00B7\u00B712", "Related work \u00B7\u00B7\u00B7 12"},
      {"Index\u2026\u2026\u202699", "Index \u2026\u2026\u2026 99"},
      {"Name____Date", "Name ____ Date"},
      {"Preface...... vii", "Preface ...... vii"},
      {"see ---- 5", "see ---- 5"},
      {"Foreword---2", "Foreword --- 2"},
      // Not leaders: fewer than three, no word on one side, three full
      // stops (an ellipsis), dots already spaced, dots in code.
      {"pages 10--12", "pages 10--12"},
      {"x.y..z", "x.y..z"},
      {"Appendix.......", "Appendix......."},
      {"......42", "......42"},
      {"wait... what", "wait... what"},
      {"so.2...done", "so.2...done"},
      {"Foreword...2", "Foreword...2"},
      {"Title. . . 7", "Title. . . 7"},
      {"0x........: ../outer/.../bin", "0x........: ../outer/.../bin"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(glyphs_of(c.drawn)), c.expected) << c.drawn;
}

TEST(ReadingOrder, ASuperscriptIsALineOfItsOwn) {
  // x² : the 2 is 6 units high (60%) and its centre 5 units (more than
  // half its height) above the line's. The place it leaves between x and y
  // is a gap as wide as a letter.
  std::vector<ExtractedGlyph> line = {glyph("x", 0, 10, 6, 20), glyph("2", 6, 6, 10, 12), glyph("y", 16, 10, 22, 20)};
  const Flow flow = arrange(line);
  EXPECT_EQ(read(line, flow), "2\nx y");
  // A subscript close to the line stays in it.
  std::vector<ExtractedGlyph> low = {glyph("x", 0, 10, 6, 20), glyph("2", 6, 14, 10, 22)};
  EXPECT_EQ(read(low), "x2");
}

TEST(ReadingOrder, FramesOfTheRotationClasses) {
  const Rect r{10, 20, 30, 60};
  EXPECT_EQ(frame_box(r, 0, 100, 200), r);
  EXPECT_EQ(frame_box(r, 1, 100, 200), (Rect{20, 70, 60, 90}));
  EXPECT_EQ(frame_box(r, 2, 100, 200), (Rect{70, 140, 90, 180}));
  EXPECT_EQ(frame_box(r, 3, 100, 200), (Rect{140, 10, 180, 30}));
}

TEST(GlyphRecord, BoxesDirectionsAndDrops) {
  // Glyph units of a 10-point font at (100, 50) on a page with y down.
  const Matrix flip{1, 0, 0, -1, 0, 800};
  const Matrix size10{0.01, 0, 0, 0.01, 100, 750};
  ShownGlyph shown{"A", flip, size10, 600, false, false};
  const auto a = record_glyph(shown);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->rotation, 0u);
  EXPECT_EQ(a->glyph.rect, (Rect{100, 42, 106, 52}));
  EXPECT_EQ(a->glyph.quad[0], (Point{100, 52}));  // start on the descent line
  EXPECT_EQ(a->glyph.quad[2], (Point{106, 42}));  // end on the ascent line
  EXPECT_EQ(a->glyph.dir, (Point{1, 0}));

  struct Case {
    Matrix glyph_transform;
    bool vertical;
    std::size_t rotation;
    Point dir;
  };
  const std::vector<Case> classes = {
      {{0, -0.01, 0.01, 0, 100, 750}, false, 1, {0, 1}},    // turned clockwise: reads downward
      {{-0.01, 0, 0, -0.01, 100, 750}, false, 2, {-1, 0}},  // upside down
      {{0, 0.01, -0.01, 0, 100, 750}, false, 3, {0, -1}},   // turned anticlockwise: reads upward
      {size10, true, 1, {0, 1}},                            // vertical writing runs down the page
  };
  for (const Case& c : classes) {
    ShownGlyph turned{"A", flip, c.glyph_transform, 600, c.vertical, false};
    const auto r = record_glyph(turned);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rotation, c.rotation);
    EXPECT_NEAR(r->glyph.dir.x, c.dir.x, 1e-6);
    EXPECT_NEAR(r->glyph.dir.y, c.dir.y, 1e-6);
    // A to B runs along the writing direction.
    const auto& q = r->glyph.quad;
    const float ab_x = q[1].x - q[0].x, ab_y = q[1].y - q[0].y;
    EXPECT_GT(ab_x * c.dir.x + ab_y * c.dir.y, 0);
  }

  // Dropped: no Unicode text, control characters only, a box over 10000
  // units, a box that is not finite.
  const std::vector<ShownGlyph> dropped = {
      {"", flip, size10, 600, false, false},
      {"\t\x7f", flip, size10, 600, false, false},
      {"A", flip, {20, 0, 0, 20, 100, 750}, 600, false, false},
      {"A", flip, {std::numeric_limits<double>::quiet_NaN(), 0, 0, 0.01, 100, 750}, 600, false, false},
  };
  for (const ShownGlyph& s : dropped) EXPECT_FALSE(record_glyph(s)) << s.text;
  // A control character beside a letter keeps the glyph.
  EXPECT_TRUE(record_glyph({"\tA", flip, size10, 600, false, false}));
}

TEST(GlyphRecord, AdvanceWidths) {
  EXPECT_EQ(type3_advance(65, 0.5), 500);
  EXPECT_EQ(type3_advance(65, 0), 600);
  EXPECT_EQ(type3_advance(300, 0.5), 600);
  EXPECT_EQ(type3_advance(65, std::numeric_limits<double>::infinity()), 600);
  EXPECT_EQ(outline_font_advance(278, 900), 278);
  EXPECT_EQ(outline_font_advance(0, 720), 720);
  EXPECT_EQ(outline_font_advance(-5, 100), 500);
  EXPECT_EQ(outline_font_advance(std::numeric_limits<double>::quiet_NaN(), 0), 500);
}

TEST(ReadingOrder, DifferentTextsOverprintedAtOneSpotStayLinear) {
  // Each glyph a character of its own, all in one box, then every one again
  // a little to the right: the copies go, the first drawings stay, in the
  // order drawn. Filing glyphs by place alone, not by text, makes this
  // quadratic.
  constexpr int kGlyphs = 40'000;
  std::vector<ExtractedGlyph> page;
  for (const float x : {10.0f, 10.4f}) {
    for (int i = 0; i < kGlyphs; ++i) {
      std::string one;
      platform::append_utf8(one, static_cast<char32_t>(0x20000 + i));
      page.push_back(glyph(std::move(one), x, 10, x + 6, 20));
    }
  }
  const Flow flow = arrange(page);
  std::vector<std::size_t> first(kGlyphs);
  std::iota(first.begin(), first.end(), std::size_t{0});
  EXPECT_EQ(flow.order, first);
}

}  // namespace
}  // namespace tavrel::render::text
