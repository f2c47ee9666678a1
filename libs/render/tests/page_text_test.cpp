/*
 * Checks PageText on small pages made by hand: joining glyphs to text, searching, finding words,
 * hit testing, selection boxes and copying columns. Most pages come from lines_of, which puts
 * characters on a fixed grid so that indexes and boxes can be worked out by hand; the others list
 * their glyphs directly and go through page. Expected positions count glyphs, not bytes or
 * characters of the query. Search ranges exclude their end, while word spans include their last
 * glyph.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "platform/text.h"
#include "render/page_text.h"

namespace tavrel::render {
namespace {

// Filled by position, so the order of the fields matters to the tables below. Cases where geometry
// plays no part leave the box at zero, and the default direction is horizontal text.
struct G {
  std::string text;
  std::uint32_t line = 0;
  bool gap = false;
  Rect rect{};
  Point dir{1, 0};
};

// Splits the specs into the three parallel lists the constructor takes, one entry in each per
// glyph, so their lengths agree.
PageText page(const std::vector<G>& spec) {
  std::vector<TextGlyph> glyphs;
  std::vector<std::uint32_t> lines;
  std::vector<bool> gaps;
  for (const G& g : spec) {
    TextGlyph glyph;
    glyph.text = g.text;
    glyph.rect = g.rect;
    glyph.dir = g.dir;
    glyphs.push_back(glyph);
    lines.push_back(g.line);
    gaps.push_back(g.gap);
  }
  return PageText(std::move(glyphs), std::move(lines), std::move(gaps));
}

// One glyph per character of each line; a space in the line sets the gap
// flag of the next glyph. Boxes are 10 wide and 10 high, lines 20 apart.
PageText lines_of(const std::vector<std::string>& text_lines) {
  std::vector<G> spec;
  for (std::size_t l = 0; l < text_lines.size(); ++l) {
    // Starts afresh on every line, so a trailing space does not mark the first glyph of the next
    // one.
    bool gap = false;
    float x = 0;
    // Decoded by code point, so that é, two bytes in UTF-8, is one glyph and takes one index.
    for (char32_t c : platform::decode_utf8_lossy(text_lines[l])) {
      if (c == U' ') {
        // A space takes up width but no index: in "one two" the t is glyph 3, with its box from 40
        // to 50 and its gap flag set.
        gap = true;
        x += 10;
        continue;
      }
      const float y = 20.0f * static_cast<float>(l);
      spec.push_back(
          {platform::to_utf8(std::u32string(1, c)), static_cast<std::uint32_t>(l), gap, {x, y, x + 10, y + 10}});
      gap = false;
      x += 10;
    }
  }
  return page(spec);
}

TEST(PageText, TextOfJoinsWordsAndLines) {
  struct Case {
    std::vector<G> glyphs;
    std::size_t start, end;
    std::string expected;
  };
  // A gap flag on the first glyph of a line adds no space after the newline. An end past the last
  // glyph is cut back, and a start past it gives an empty string.
  const std::vector<Case> cases = {
      {{{"a", 0}, {"b", 0}}, 0, 2, "ab"},   {{{"a", 0}, {"b", 0, true}}, 0, 2, "a b"},
      {{{"a", 0}, {"b", 1}}, 0, 2, "a\nb"}, {{{"a", 0}, {"b", 1, true}}, 0, 2, "a\nb"},
      {{{"a", 0}, {"b", 0}}, 1, 99, "b"},   {{{"a", 0}, {"b", 0}}, 1, 1, ""},
      {{{"a", 0}, {"b", 0}}, 2, 5, ""},     {{{"fi", 0}, {" ", 0}, {"x", 0}}, 0, 3, "fi x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page(c.glyphs).text_of(c.start, c.end), c.expected) << c.expected;
  }
  EXPECT_EQ(lines_of({"one two", "three"}).plain_text(), "one two\nthree");
}

TEST(PageText, ListsOfDifferentLengthAreRefused) {
  EXPECT_THROW(PageText({TextGlyph{}}, {}, {false}), std::logic_error);
}

TEST(FoldCase, FoldsTheFormsOfIAndUsesFullLowerCase) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases = {
      {"ISTANBUL", "istanbul"},
      {"\u0130stanbul", "istanbul"},  // dotted capital I
      {"\u0131", "i"},                // dotless small i
      {"\u00C9t\u00E9", "\u00E9t\u00E9"},
      {"\u1E9E", "\u00DF"},  // capital sharp s
      {"\u03A3", "\u03C3"},
      {"\u00B5[]_", "\u00B5[]_"},  // below U+00C0 only ASCII capitals change
      {"\u0410\u0411", "\u0430\u0431"},
      {"e\u0301", "e\u0301"},  // no normalisation
  };
  for (const Case& c : cases) EXPECT_EQ(text::fold_case(c.in), c.out) << c.in;
}

TEST(PageText, FindFoldsCaseAndCollapsesSpaces) {
  const PageText text = lines_of({"go to", "\xC4\xB0STANBUL now", "ISTANBUL caf\xC3\xA9"});
  // Glyph positions: g o t o | I S T A N B U L n o w | I S T A N B U L c a f é
  EXPECT_EQ(text.find("istanbul"), (std::vector<GlyphRange>{{4, 12}, {15, 23}}));
  // The two spaces match the line break between "to" and the second line, so a match may run
  // across lines.
  EXPECT_EQ(text.find("to  istanbul"), (std::vector<GlyphRange>{{2, 12}}));
  // Spaces have no glyph here, so the range holds just the three letters.
  EXPECT_EQ(text.find(" now\n"), (std::vector<GlyphRange>{{12, 15}}));
  EXPECT_TRUE(text.find("cafe").empty());
  EXPECT_EQ(text.find("CAF\xC3\x89"), (std::vector<GlyphRange>{{23, 27}}));
  // The first flag asks for matching case, the second for whole words.
  EXPECT_TRUE(text.find_opts("istanbul", true, false).empty());
  // The second line does not match, as its first letter is the dotted capital I.
  EXPECT_EQ(text.find_opts("ISTANBUL", true, false), (std::vector<GlyphRange>{{15, 23}}));
  EXPECT_TRUE(text.find("   ").empty());
  EXPECT_TRUE(text.find("istanbul now istanbul cafe and more text than the page holds").empty());
  EXPECT_TRUE(PageText().find("a").empty());
}

TEST(PageText, FindMatchesDoNotOverlap) {
  // The search goes on from the end of a match: after 0 to 2 a single a is left.
  EXPECT_EQ(lines_of({"aaa"}).find("aa"), (std::vector<GlyphRange>{{0, 2}}));
  EXPECT_EQ(lines_of({"aaaa"}).find("aa"), (std::vector<GlyphRange>{{0, 2}, {2, 4}}));
}

TEST(PageText, FindWholeWords) {
  struct Case {
    std::string line;
    bool found;
  };
  // A letter or digit next to the match, é included, spoils the whole word; an underscore or
  // parenthesis does not.
  const std::vector<Case> cases = {
      {"cats", false}, {"cat1", false},   {"a cat", true},        {"cat_", true},
      {"(cat)", true}, {"bobcat", false}, {"cat\xC3\xA9", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(!lines_of({c.line}).find_opts("cat", false, true).empty(), c.found) << c.line;
    // The same lines all match without the flag, so a miss above is due to the whole-word rule.
    EXPECT_FALSE(lines_of({c.line}).find_opts("cat", false, false).empty()) << c.line;
  }
}

TEST(PageText, WordAtStopsAtGapsLinesAndBlanks) {
  const PageText text = page({{"a", 0}, {" ", 0}, {"b", 0}});
  // Starting on the blank takes in the neighbour on either side, while starting on a or b stops at
  // the blank.
  EXPECT_EQ(text.word_at(1), (WordSpan{0, 2}));
  EXPECT_EQ(text.word_at(0), (WordSpan{0, 0}));
  EXPECT_EQ(text.word_at(2), (WordSpan{2, 2}));
  EXPECT_EQ(text.word_at(3), std::nullopt);

  const PageText words = lines_of({"ab cd", "ef"});
  EXPECT_EQ(words.word_at(1), (WordSpan{0, 1}));
  EXPECT_EQ(words.word_at(2), (WordSpan{2, 3}));
  EXPECT_EQ(words.word_at(4), (WordSpan{4, 5}));
}

TEST(PageText, NearestWeighsVerticalDistanceThreeTimes) {
  const PageText text = page({{"side", 0, false, {20, 0, 30, 10}}, {"above", 1, false, {0, -14, 10, -4}}});
  EXPECT_EQ(text.nearest(10, 0), 0u);  // scores 10 against 12
  // Scores 15 against 3 × 9 = 27. Unweighted, the glyph above would win with 9.
  EXPECT_EQ(text.nearest(5, 5), 0u);   // inside neither, side is nearer
  EXPECT_EQ(text.nearest(5, -10), 1u);
  const PageText twins = page({{"a", 0, false, {0, 0, 10, 10}}, {"b", 0, false, {0, 0, 10, 10}}});
  // Equal scores go to the lower index.
  EXPECT_EQ(twins.nearest(50, 50), 0u);
  // The box with a NaN edge comes first and still must not win.
  const PageText odd =
      page({{"nan", 0, false, {std::numeric_limits<float>::quiet_NaN(), 0, 1, 1}}, {"b", 0, false, {0, 0, 10, 10}}});
  EXPECT_EQ(odd.nearest(5, 5), 1u);
  EXPECT_EQ(PageText().nearest(0, 0), std::nullopt);
}

TEST(PageText, GlyphsInUsesCentresAndNormalisesTheArea) {
  const PageText text = lines_of({"abc", "def"});
  // The corners are given in reverse. The centres of b and e lie at x = 15, right on the edge, and
  // count; c and f, at 25, are outside.
  EXPECT_EQ(text.glyphs_in({15, 25, 0, 0}), (std::vector<std::size_t>{0, 1, 3, 4}));
  EXPECT_EQ(text.glyphs_in({5, 5, 5, 25}), (std::vector<std::size_t>{0, 3}));  // bounds included
  EXPECT_TRUE(text.glyphs_in({100, 100, 200, 200}).empty());
}

TEST(PageText, LineAndGlyphRectangles) {
  const PageText text = lines_of({"abcdefgh", "ij", "kl"});
  EXPECT_EQ(text.line_rects(0, 12), (std::vector<Rect>{{0, 0, 80, 10}, {0, 20, 20, 30}, {0, 40, 20, 50}}));
  // Glyphs 6 and 7 end the first line and 8 starts the second, so the range gives one box per
  // line, covering only the glyphs in it.
  EXPECT_EQ(text.line_rects(6, 9), (std::vector<Rect>{{60, 0, 80, 10}, {0, 20, 10, 30}}));
  EXPECT_TRUE(text.line_rects(5, 5).empty());

  // Neighbours 3 and 4 share a box; the jump to 7 starts another.
  const std::vector<std::size_t> selection = {3, 4, 7};
  EXPECT_EQ(text.glyph_rects(selection), (std::vector<Rect>{{30, 0, 50, 10}, {70, 0, 80, 10}}));
  // Glyphs 7 and 8 follow each other but lie on different lines, so they are not merged. Glyph 9
  // exists, yet it comes after the out-of-range 99 and is not in the expected boxes.
  const std::vector<std::size_t> across = {7, 8, 99, 9};
  EXPECT_EQ(text.glyph_rects(across), (std::vector<Rect>{{70, 0, 80, 10}, {0, 20, 10, 30}}));
}

TEST(PageText, ColumnTextLaysOutRowsAndColumns) {
  // Two columns, each line its own text line, selected line by line.
  std::vector<G> spec;
  auto word = [&](const std::string& w, std::uint32_t line, float x, float y) {
    for (std::size_t i = 0; i < w.size(); ++i) {
      const float x0 = x + 10.0f * static_cast<float>(i);
      spec.push_back({w.substr(i, 1), line, false, {x0, y, x0 + 10, y + 10}});
    }
  };
  word("L1", 0, 0, 0);
  word("L2", 1, 0, 20);
  // One unit lower than L1, and still expected in the same row.
  word("R1", 2, 200, 1);
  word("R2", 3, 200, 21);
  const PageText columns = page(spec);
  const std::vector<std::size_t> all = {0, 1, 2, 3, 4, 5, 6, 7, 42};
  EXPECT_EQ(columns.column_text(all), "L1\tR1\nL2\tR2");
  const std::vector<std::size_t> gap = {0, 2, 3};
  EXPECT_EQ(columns.column_text(gap), "L\nL2");
  // A glyph left out within a line shows as a space.
  const std::vector<std::size_t> split = {0, 1, 3};
  EXPECT_EQ(page({{"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}}).column_text(split), "ab d");
  EXPECT_EQ(columns.column_text({}), "");

  // Hebrew rows read from the right.
  const std::string alef = "\xD7\x90", bet = "\xD7\x91";
  const PageText hebrew =
      page({{alef, 0, false, {0, 0, 10, 10}}, {bet, 1, false, {100, 0, 110, 10}}, {"x", 2, false, {200, 0, 210, 10}}});
  const std::vector<std::size_t> two = {0, 1};
  EXPECT_EQ(hebrew.column_text(two), bet + "\t" + alef);
  // With the Latin piece added the row reads from the left again, though two of its three pieces
  // are Hebrew.
  const std::vector<std::size_t> three = {0, 1, 2};
  EXPECT_EQ(hebrew.column_text(three), alef + "\t" + bet + "\tx");

  // Rotated text keeps the selection's order, one piece per line.
  const PageText rotated = page({{"b", 0, false, {0, 50, 10, 60}, {0, 1}}, {"a", 1, false, {20, 0, 30, 10}, {0, 1}}});
  // Sorting by height would put a, at 0, before b, at 50.
  const std::vector<std::size_t> both = {0, 1};
  EXPECT_EQ(rotated.column_text(both), "b\na");
}

}  // namespace
}  // namespace tavrel::render
