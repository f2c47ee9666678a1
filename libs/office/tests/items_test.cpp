// The reading order: headings by size and weight against the body size,
// tables rebuilt from paragraphs in columns (clusters, rows, spanning rows,
// limits), the order of a page's items, and, over random pages, that every
// paragraph comes out exactly once.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "office/items.h"
#include "office_fixtures.h"

namespace tavrel::office {
namespace {

using testing::block;
using testing::grid;
using testing::listing;

std::vector<Block> operator+(std::vector<Block> a, const std::vector<Block>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Page page_of(std::vector<Block> blocks, std::vector<Image> images = {}) {
  Page p;
  p.blocks = std::move(blocks);
  p.images = std::move(images);
  p.width = 612;
  p.height = 792;
  return p;
}

// A paragraph far below everything else, in the body size.
Block body(std::size_t length, double size = 10) { return block(std::string(length, 'x'), 50, 100, 550, size); }

// block() sets the bottom one size, 10, below the top. Here it moves to 51 below while the size
// stays 10, just past the limit of 5 * 10 = 50, so the paragraph can stand where a table begins
// without being taken into it.
Block tall(std::string text, double x0, double top) {
  Block b = block(std::move(text), x0, top, x0 + 60);
  b.y0 = top - 51;  // more than five times its size
  return b;
}

std::vector<double> lefts(std::size_t n) {
  std::vector<double> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(10.0 + 70.0 * static_cast<double>(i));
  return out;
}

std::string long_text(std::size_t n) { return std::string(n, 'y'); }

// `expected` holds the lines of testing::listing() for the pages together. The case whose name
// starts with "63 columns" leaves it empty and is checked separately in the loop, so renaming that
// case would send it to the plain comparison.
struct Case {
  const char* name;
  std::vector<Page> pages;
  std::vector<std::string> expected;
};

TEST(Items, ReadingOrderCases) {
  const std::string x300(1000, 'x');
  const Image pic = testing::image(100, 500, 200, 700);
  const Block title_3 = block("Title", 100, 730, 400);  // reaches over 200 and 300
  const Block title_2 = block("Title", 100, 730, 250);  // reaches over 200 only
  // Several cases sit on either side of a limit. Left edges 300 and 300 have the mean 300: 304 is
  // 4 away and joins them, 304.01 does not, and the page falls back to six paragraphs. Two rows of
  // two columns stay text while two rows of three make a table, so the spanning cases use three
  // columns. For equal edges the paragraph has to be tall, or it could be taken into the table
  // that starts at the same corner.
  std::vector<Case> cases = {
      {"no pages", {}, {}},
      {"three empty pages", {Page{}, Page{}, Page{}}, {"break", "break"}},
      {"200 bytes are never a heading",
       {page_of({block(long_text(200), 50, 700, 550, 30), block(long_text(199), 50, 600, 550, 30), body(1000)})},
       {"p " + long_text(200), "h1 " + long_text(199), "p " + x300}},
      {"short bold at body size",
       {page_of({block("Results", 50, 700, 300, 10, true), block("Results.", 50, 650, 300, 10, true),
                 block(std::string(80, 'b'), 50, 600, 550, 10, true), block("Small", 50, 550, 300, 9.5, true),
                 body(1000)})},
       {"h2 Results", "p Results.", "p " + std::string(80, 'b'), "p Small", "p " + x300}},
      {"a 2 x 2 grid is no table", {page_of(grid(2, {100, 300}))}, {"p r0c0", "p r0c1", "p r1c0", "p r1c1"}},
      {"three rows of two columns", {page_of(grid(3, {100, 300}))}, {"table 2: r0c0|r0c1 / r1c0|r1c1 / r2c0|r2c1"}},
      {"a left edge 4 from the mean joins its column",
       {page_of({block("a", 100, 700, 160), block("b", 300, 700, 360), block("c", 100, 680, 160),
                 block("d", 304, 680, 364), block("e", 100, 660, 160), block("f", 300, 660, 360)})},
       {"table 2: a|b / c|d / e|f"}},
      {"4.01 from the mean starts a column of its own",
       {page_of({block("a", 100, 700, 160), block("b", 300, 700, 360), block("c", 100, 680, 160),
                 block("d", 304.01, 680, 364), block("e", 100, 660, 160), block("f", 300, 660, 360)})},
       {"p a", "p b", "p c", "p d", "p e", "p f"}},
      {"a title over three columns is one cell of the table",
       {page_of(std::vector<Block>{title_3} + grid(2, {100, 200, 300}))},
       {"table 3: Title*3 / r0c0|r0c1|r0c2 / r1c0|r1c1|r1c2"}},
      {"a title over two of three columns loses the empty cell after it",
       {page_of(std::vector<Block>{title_2} + grid(2, {100, 200, 300}))},
       {"table 3: Title*2 / r0c0|r0c1|r0c2 / r1c0|r1c1|r1c2"}},
      {"a spanning line below joins as the last row",
       {page_of(grid(2, {100, 200, 300}) + std::vector<Block>{block("Total", 100, 660, 400)})},
       {"table 3: r0c0|r0c1|r0c2 / r1c0|r1c1|r1c2 / Total*3"}},
      {"a paragraph beside the rows at no column stays text",
       {page_of(grid(3, {100, 200, 300}) + std::vector<Block>{block("aside", 500, 680, 560)})},
       {"table 3: r0c0|r0c1|r0c2 / r1c0|r1c1|r1c2 / r2c0|r2c1|r2c2", "p aside"}},
      {"equal top and left edges: text, table, image",
       {page_of(std::vector<Block>{tall("tall", 100, 700)} + grid(2, {100, 200, 300}),
                {testing::image(100, 600, 200, 700)})},
       {"p tall", "table 3: r0c0|r0c1|r0c2 / r1c0|r1c1|r1c2", "image"}},
      {"top to bottom, then left to right",
       {page_of({block("right", 300, 700, 360), block("low", 50, 600, 110), block("left", 50, 700, 110)}, {pic})},
       {"p left", "image", "p right", "p low"}},
      {"paragraphs taller than five times their size make no table",
       {page_of({tall("a", 100, 700), tall("b", 300, 700), tall("c", 100, 640), tall("d", 300, 640),
                 tall("e", 100, 580), tall("f", 300, 580)})},
       {"p a", "p b", "p c", "p d", "p e", "p f"}},
      {"63 columns make a table, 64 none", {page_of(grid(2, lefts(63))), page_of(grid(2, lefts(64)))}, {}},
  };
  for (const Case& c : cases) {
    const auto got = listing(items(c.pages));
    if (std::string_view(c.name).starts_with("63 columns")) {
      ASSERT_FALSE(got.empty());
      EXPECT_TRUE(got.front().starts_with("table 63:")) << got.front();
      EXPECT_EQ(got[1], "break");
      // One table, one break and the 64 * 2 = 128 paragraphs of the second page.
      EXPECT_EQ(got.size(), 2 + 2 * 64u);
      EXPECT_EQ(got[2], "p r0c0");
      continue;
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(Items, BodySizeByHalfPointsAndHeadingThresholds) {
  // The level expected for a heading of `size` on a page set mostly in `body`. 10.2 counts as 10,
  // so h1 starts at 1.6 * 10 = 16 and h2 at 1.25 * 10 = 12.5; unrounded, 16 would miss 1.6 * 10.2
  // = 16.32. 10.3 counts as 10.5, which moves the limits to 16.8 and 13.125 and leaves 16 an h2
  // and 13.1 plain text.
  struct Threshold {
    double body;
    double size;
    const char* level;
  };
  // Mostly 10.2-point text is set in 10 points; mostly 10.3 in 10.5.
  for (const Threshold& t : std::vector<Threshold>{{10.2, 16, "h1"},
                                                   {10.2, 15.99, "h2"},
                                                   {10.2, 12.5, "h2"},
                                                   {10.2, 12.49, "p"},
                                                   {10.3, 16, "h2"},
                                                   {10.3, 16.81, "h1"},
                                                   {10.3, 13.1, "p"}}) {
    // The 300 letters of the body must outweigh the heading, or the heading's own size would
    // become the body size.
    const std::vector<Page> pages = {page_of({block("Heading", 50, 700, 300, t.size), body(300, t.body)})};
    EXPECT_EQ(listing(items(pages)).front(), std::string(t.level) + " Heading") << t.body << " " << t.size;
  }
  // A tie of weights goes to the size met last: 11 here, so 16 is no h1.
  const std::vector<Page> tie = {page_of({block(long_text(50), 50, 700, 300, 10),
                                          block(long_text(50), 50, 650, 300, 11), block("Big", 50, 600, 300, 16)})};
  // "Big" is the third item from the top. Against 11 the limits are 17.6 and 13.75, so 16 is an
  // h2; had 10 won the tie, 16 would just reach h1.
  EXPECT_EQ(listing(items(tie))[2], "h2 Big");
}

TEST(Items, TablesMarkWhatTheyTake) {
  const Page p = page_of(grid(3, {100, 300}) + std::vector<Block>{block("note", 100, 500, 250)});
  const PageTables found = tables(p);
  ASSERT_EQ(found.tables.size(), 1u);
  const Table& t = found.tables[0];
  EXPECT_EQ(t.columns, (std::vector<double>{100, 300}));
  EXPECT_EQ(t.x0, 100);
  // The right edge of the last column's cells, 300 + 60 = 360, plus a margin of 4; the left edge
  // has no such margin.
  EXPECT_EQ(t.x1, 364);
  EXPECT_EQ(t.y1, 700);
  EXPECT_EQ(t.y0, 650);
  // One flag per block, in the order of the page's blocks: the six grid cells are taken, the note
  // at index 6 is left to become text.
  EXPECT_EQ(found.consumed, (std::vector<bool>{true, true, true, true, true, true, false}));
  const Cell& cell = t.rows[0][0];
  EXPECT_EQ(cell.size, 10);
  EXPECT_EQ(cell.span, 1u);
}

// "Total" lies 20 below the last row of the first table and 20 above the first row of the second,
// and reaches over the three columns of both. If both took it, its text would come out twice.
TEST(Items, ALineBetweenTwoTablesJoinsOnlyTheFirst) {
  const Page p = page_of(grid(2, {100, 200, 300}, 700) + std::vector<Block>{block("Total", 100, 660, 400)} +
                         grid(2, {100, 200, 300}, 640));
  EXPECT_EQ(listing(items(std::vector<Page>{p})),
            (std::vector<std::string>{"table 3: r0c0|r0c1|r0c2 / r1c0|r1c1|r1c2 / Total*3",
                                      "table 3: r0c0|r0c1|r0c2 / r1c0|r1c1|r1c2"}));
}

// Every paragraph's word appears once in the items: as a text item or in a
// cell. Pages of aligned columns, overlapping and spanning lines, shuffled.
TEST(Items, EveryParagraphComesOutOnceOverRandomPages) {
  // The fixed seed lets a round named in a failure be run again. std::shuffle may draw differently
  // in another standard library, so the pages can differ there.
  std::mt19937 rng(179);
  std::size_t tables_seen = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<Page> pages(1 + rng() % 3);
    // Counts on across the pages of a round, so a word names one paragraph of the whole document
    // and the final value is the number of paragraphs.
    std::size_t word = 0;
    for (Page& page : pages) {
      const std::size_t columns = 1 + rng() % 5;
      const std::size_t rows = rng() % 8;
      for (std::size_t r = 0; r < rows; ++r) {
        // Rows are 14 apart and shifted up by 0 to 6, so neighbouring tops lie 8 to 20 apart; with
        // sizes up to 11, lines can overlap in height.
        const double top = 700 - 14.0 * static_cast<double>(r) + static_cast<double>(rng() % 7);
        for (std::size_t c = 0; c < columns; ++c) {
          if (rng() % 5 == 0) continue;
          // Left edges stray up to 4 to either side of the column, so two in one column can be 8
          // apart. Widths of 30 to 279 against a column step of 90 make some paragraphs reach over
          // the columns to their right.
          const double x0 = 50 + 90.0 * static_cast<double>(c) + static_cast<double>(rng() % 9) - 4;
          const double width = 30.0 + static_cast<double>(rng() % 250);
          const double size = rng() % 6 == 0 ? 1.5 : 9 + static_cast<double>(rng() % 3);
          page.blocks.push_back(block(fmt::format(" w{} ", word++), x0, top, x0 + width, size, rng() % 2 == 0));
        }
      }
      // The result has to follow from the coordinates, whatever order the blocks arrive in.
      std::shuffle(page.blocks.begin(), page.blocks.end(), rng);
    }
    std::map<std::string, int> seen;
    // A cell may hold the text of several paragraphs, so the scan goes on after a word is found.
    // Reading the digits to their end keeps w1 from being counted inside w12.
    auto count = [&](const std::string& text) {
      std::size_t at = 0;
      while ((at = text.find('w', at)) != std::string::npos) {
        std::size_t end = at + 1;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        ++seen[text.substr(at, end - at)];
        at = end;
      }
    };
    for (const Item& item : items(pages)) {
      if (const auto* t = std::get_if<Item::Text>(&item.value)) count(t->block->text);
      if (const auto* t = std::get_if<Item::Table>(&item.value)) {
        ++tables_seen;
        for (const auto& row : t->table.rows) {
          for (const Cell& cell : row) count(cell.text);
        }
      }
    }
    // Equal numbers mean that no word was lost; the loop after it catches a word that came out
    // twice.
    ASSERT_EQ(seen.size(), word) << "round " << round;
    for (const auto& [w, n] : seen) ASSERT_EQ(n, 1) << w << " in round " << round;
  }
  // Guards the test itself: if the random pages gave hardly any tables, the counts above would say
  // little about cells.
  EXPECT_GT(tables_seen, 50u);
}

}  // namespace
}  // namespace tavrel::office
