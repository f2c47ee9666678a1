// Sheets from page sizes and print settings: the grids, the orders, booklets,
// posters and their refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "print/layout.h"

namespace tavrel::print {
namespace {

using Sizes = std::vector<std::pair<double, double>>;

// Feeds page sizes and settings to layout() and compares the sheets it returns, or the text of its
// refusal, with values worked out by hand. The helper here selects pages 0 to count - 1, a number
// independent of how many sizes a test passes, so the two can be made to disagree. The expected
// numbers rest on default paper of 612 x 792 points with 18-point margins, a printable area of 576
// x 756, and on y growing upwards. A result is asserted before it is dereferenced, because a
// refusal holds no sheets.
Settings settings_for(std::size_t count, Layout layout, Orientation orientation = Orientation::Auto) {
  Settings s;
  s.pages.resize(count);
  std::iota(s.pages.begin(), s.pages.end(), std::size_t{0});
  s.layout = std::move(layout);
  s.orientation = orientation;
  return s;
}

// The parentheses matter: this is `count` copies of one 612 x 792 page, in points.
Sizes letter_pages(std::size_t count) { return Sizes(count, {612, 792}); }

// The page of each slot of a sheet, in placement order.
std::vector<std::size_t> pages_of(const Sheet& sheet) {
  // Keeps the order of the placements, so a test can check which slot a page fills and not just
  // which sheet it is on.
  std::vector<std::size_t> out;
  for (const Placement& p : sheet.placements) out.push_back(p.page);
  return out;
}

TEST(PrintLayout, RefusalsAndTheirTexts) {
  struct Case {
    const char* what;
    Sizes sizes;
    Settings settings;
    std::string error;
  };
  // Just under the limit of 72; the square paper at the end of this test sits exactly on it and is
  // accepted.
  Settings paper_short = settings_for(1, Size{});
  paper_short.paper = {71.9, 800};
  // Only pages 0 to 2 have sizes in this case, so both 3 and 7 are out of range and nothing is
  // left to print.
  Settings past_end = settings_for(0, Size{});
  past_end.pages = {3, 7};
  // NaN compares false with everything, so a plain "less than 72" check would let it through.
  Settings nan_paper = settings_for(1, Size{});
  nan_paper.paper = {NAN, 800};
  // The height is itself a finite double, but at 8 % a tile covers its size divided by 0.08, and
  // 1e308 / 0.08 is past the largest double, about 1.8e308.
  Settings huge_paper = settings_for(1, Poster{true, 8, 64});
  huge_paper.paper = {200, 1e308};
  // The grid cases probe both limits and arithmetic: 17 x 16 is 272 slots, while 256 are allowed;
  // 65536 x 65536 is 2^32, which wraps to 0 in 32 bits; 256 rows need 255 gaps of 6 points, 1530
  // in all, more than the 756 available. A page of 1e308 points at 1000 % overflows to infinity
  // and must still be refused as too many sheets.
  const std::vector<Case> cases{
      {"no pages", letter_pages(3), settings_for(0, Size{}), "there are no pages to print"},
      {"every index past the end", letter_pages(3), past_end, "there are no pages to print"},
      {"paper below 72", letter_pages(1), paper_short, "invalid paper size"},
      {"paper not a number", letter_pages(1), nan_paper, "invalid paper size"},
      {"tiles on paper past what doubles hold", letter_pages(1), huge_paper,
       "the pages cannot be laid out at this size"},
      {"custom scale past what doubles hold", letter_pages(1), settings_for(1, Size{SizeMode::Custom, 1e308}),
       "the pages cannot be laid out at this size"},
      {"custom 0 %", letter_pages(1), settings_for(1, Size{SizeMode::Custom, 0}), "the scale must be more than 0%"},
      {"custom NaN", letter_pages(1), settings_for(1, Size{SizeMode::Custom, NAN}), "the scale must be more than 0%"},
      {"grid 0", letter_pages(1), settings_for(1, Multiple{PageOrder::Horizontal, false, true, 0, 3}),
       "invalid number of pages per sheet"},
      {"grid 17 x 16", letter_pages(1), settings_for(1, Multiple{PageOrder::Horizontal, false, true, 17, 16}),
       "invalid number of pages per sheet"},
      {"grid of 2^32 columns", letter_pages(1),
       settings_for(1, Multiple{PageOrder::Horizontal, false, true, 65536, 65536}),
       "invalid number of pages per sheet"},
      {"grid wider than the paper", letter_pages(1),
       settings_for(1, Multiple{PageOrder::Horizontal, false, true, 1, 256}),
       "the page grid does not fit on the paper"},
      {"page without size in a grid", Sizes{{0, 792}}, settings_for(1, Layout::multiple(4)), "invalid page size"},
      {"poster overlap -1", letter_pages(1), settings_for(1, Poster{true, 200, -1}), "invalid tile scale or overlap"},
      {"poster 0 %", letter_pages(1), settings_for(1, Poster{true, 0, 18}), "invalid tile scale or overlap"},
      {"poster overlap past the tile", letter_pages(1), settings_for(1, Poster{true, 200, 300}),
       "the overlap is larger than the tile"},
      {"poster of 1,025 tiles", Sizes{{612 * 33, 792 * 33}}, settings_for(1, Poster{true, 100, 0}),
       "the poster would need more than 1024 sheets"},
      {"poster of an endless page", Sizes{{1e308, 1e308}}, settings_for(1, Poster{true, 1000, 0}),
       "the poster would need more than 1024 sheets"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = layout(c.sizes, c.settings);
    // Ends the whole test at the first case that is accepted, since there would be no error to
    // read on the next line.
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().display(), c.error);
  }
  // The accepted side of two limits: paper of exactly 72 points, and an overlap of negative zero,
  // which has its sign bit set but is not less than 0.
  Settings square = settings_for(1, Size{});
  square.paper = {72, 72};
  EXPECT_TRUE(layout(letter_pages(1), square));
  EXPECT_TRUE(layout(letter_pages(1), settings_for(1, Poster{true, 200, -0.0})));
}

TEST(PrintLayout, GridsForPagesPerSheet) {
  struct Case {
    unsigned n;
    unsigned columns, rows;
  };
  // The grid may hold more slots than asked for: 3 gives 2 x 2 and 8 gives 3 x 3. Zero is treated
  // as one page. Note that 5 is wider than tall and 6 is taller than wide, so columns and rows
  // cannot be swapped unnoticed.
  for (const Case& c : std::vector<Case>{{0, 1, 1},
                                         {1, 1, 1},
                                         {2, 1, 2},
                                         {3, 2, 2},
                                         {4, 2, 2},
                                         {5, 3, 2},
                                         {6, 2, 3},
                                         {8, 3, 3},
                                         {9, 3, 3},
                                         {12, 4, 3},
                                         {16, 4, 4},
                                         {256, 16, 16}}) {
    SCOPED_TRACE(c.n);
    // std::get throws if the layout holds another alternative, so this also checks the kind.
    const auto grid = std::get<Multiple>(Layout::multiple(c.n));
    EXPECT_EQ(grid.columns, c.columns);
    EXPECT_EQ(grid.rows, c.rows);
    EXPECT_EQ(grid.order, PageOrder::Horizontal);
    EXPECT_FALSE(grid.border);
    EXPECT_TRUE(grid.auto_rotate);
  }
  // Two per sheet: side by side on a landscape sheet when automatic, one
  // above the other on a portrait one.
  const auto side_by_side = layout(letter_pages(2), settings_for(2, Layout::multiple(2)));
  ASSERT_TRUE(side_by_side);
  ASSERT_EQ(side_by_side->size(), 1u);
  EXPECT_EQ((*side_by_side)[0].size, (std::array<double, 2>{792, 612}));
  // matrix[4] and matrix[5] are the x and y shifts of a placement, so a smaller [4] lies further
  // left and, below, a larger [5] lies higher up.
  EXPECT_LT((*side_by_side)[0].placements[0].matrix[4], (*side_by_side)[0].placements[1].matrix[4]);
  const auto stacked = layout(letter_pages(2), settings_for(2, Layout::multiple(2), Orientation::Portrait));
  ASSERT_TRUE(stacked);
  EXPECT_EQ((*stacked)[0].size, (std::array<double, 2>{612, 792}));
  EXPECT_GT((*stacked)[0].placements[0].matrix[5], (*stacked)[0].placements[1].matrix[5]);
  // Five per sheet stays portrait with three columns when automatic.
  const auto five = layout(letter_pages(5), settings_for(5, Layout::multiple(5)));
  ASSERT_TRUE(five);
  EXPECT_EQ((*five)[0].size, (std::array<double, 2>{612, 792}));
  // The third page shares the first one's row and the fourth drops below it, which together prove
  // three columns.
  EXPECT_EQ((*five)[0].placements[2].matrix[5], (*five)[0].placements[0].matrix[5]);
  EXPECT_LT((*five)[0].placements[3].matrix[5], (*five)[0].placements[0].matrix[5]);
}

TEST(PrintLayout, CutAndStackOrderAndMarks) {
  Layout four = Layout::multiple(4);
  std::get<Multiple>(four).order = PageOrder::CutStack;
  const auto sheets = layout(letter_pages(10), settings_for(10, four, Orientation::Portrait));
  ASSERT_TRUE(sheets);
  ASSERT_EQ(sheets->size(), 3u);
  // With 10 pages on 3 sheets, slot k of sheet s holds page s + 3k, so each cut pile runs on in
  // order: 0 1 2, then 3 4 5. The last slot would need pages 10 and 11 on the second and third
  // sheets, so these hold only three.
  EXPECT_EQ(pages_of((*sheets)[0]), (std::vector<std::size_t>{0, 3, 6, 9}));
  EXPECT_EQ(pages_of((*sheets)[1]), (std::vector<std::size_t>{1, 4, 7}));
  EXPECT_EQ(pages_of((*sheets)[2]), (std::vector<std::size_t>{2, 5, 8}));
  // Column marks first, centred in the gap, 8 points in the margins.
  const double cw = (612 - 36 - 6) / 2.0;
  // Two margins of 18 and one gap of 6 come off before halving, giving cells of 285 x 375 and cuts
  // at x = 306 and y = 396, the middle of the gaps.
  const double ch = (792 - 36 - 6) / 2.0;
  const double x = 18 + cw + 3;
  const double y = 792 - 18 - ch - 3;
  const std::vector<Segment> want{{x, 18, x, 26}, {x, 766, x, 774}, {18, y, 26, y}, {586, y, 594, y}};
  // The sheets with an empty slot carry the same marks as the full one, as the stack is cut in one
  // go.
  for (const Sheet& sheet : *sheets) EXPECT_EQ(sheet.marks, want);
  // Other orders draw no marks, and each order fills its slots its own way.
  struct Order {
    PageOrder order;
    std::vector<std::pair<int, int>> cells;  // (column, row) of pages 0..3
  };
  for (const Order& o : std::vector<Order>{{PageOrder::Horizontal, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
                                           {PageOrder::HorizontalReversed, {{1, 0}, {0, 0}, {1, 1}, {0, 1}}},
                                           {PageOrder::Vertical, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
                                           {PageOrder::VerticalReversed, {{1, 0}, {1, 1}, {0, 0}, {0, 1}}}}) {
    Layout grid = Layout::multiple(4);
    std::get<Multiple>(grid).order = o.order;
    const auto got = layout(letter_pages(4), settings_for(4, grid, Orientation::Portrait));
    ASSERT_TRUE(got);
    EXPECT_TRUE((*got)[0].marks.empty());
    for (std::size_t k = 0; k < 4; ++k) {
      const auto& m = (*got)[0].placements[k].matrix;
      // These pages stand upright in upright cells, so m[0] is the plain scale; on a turned page
      // it would be 0.
      const double g = m[0];
      const int column = static_cast<int>((m[4] - 18) / (cw + 6) + 0.5);
      // Measures from the top margin down to the page's top edge, m[5] plus the scaled height.
      // Centring in the cell shifts that by about 3 points of a 381-point step, which adding 0.5
      // and truncating absorbs.
      const int row = static_cast<int>((792 - 18 - (m[5] + 792 * g)) / (ch + 6) + 0.5);
      EXPECT_EQ(std::make_pair(column, row), o.cells[k]) << "order " << static_cast<int>(o.order) << " page " << k;
    }
  }
}

TEST(PrintLayout, TurningBordersAndCentring) {
  // A tall page in a wide cell (two per portrait sheet) is turned a quarter
  // anticlockwise; a nearly square one never.
  Layout two = Layout::multiple(2);
  // The cells are 576 x 375. Upright, the page would be scaled to 375 / 792, about 0.47; turned,
  // it reaches 375 / 612, about 0.61.
  const auto turned = layout(Sizes{{612, 792}}, settings_for(1, two, Orientation::Portrait));
  ASSERT_TRUE(turned);
  const auto& m = (*turned)[0].placements[0].matrix;
  // A quarter turn anticlockwise has the form 0, s, -s, 0, so the signs of the next two values
  // tell it from a clockwise one.
  EXPECT_EQ(m[0], 0);
  EXPECT_GT(m[1], 0);
  EXPECT_LT(m[2], 0);
  const auto square = layout(Sizes{{500, 500.5}}, settings_for(1, two, Orientation::Portrait));
  ASSERT_TRUE(square);
  EXPECT_EQ((*square)[0].placements[0].matrix[1], 0);
  // Borders frame the placed page.
  std::get<Multiple>(two).border = true;
  // Keeps the page upright, so that matrix[4] is its left edge and matrix[0] its scale, as the
  // border checks below assume.
  std::get<Multiple>(two).auto_rotate = false;
  const auto framed = layout(letter_pages(1), settings_for(1, two, Orientation::Portrait));
  ASSERT_TRUE(framed);
  // The sheet has two slots but one page, so an empty slot gets no border.
  ASSERT_EQ((*framed)[0].borders.size(), 1u);
  const auto& p = (*framed)[0].placements[0].matrix;
  const Box b = (*framed)[0].borders[0];
  EXPECT_DOUBLE_EQ(b[0], p[4]);
  EXPECT_DOUBLE_EQ(b[2] - b[0], 612 * p[0]);
  // One page per sheet: fitted into the margins and centred; actual size
  // and shrink keep a small page at 1.
  const auto fit = layout(Sizes{{300, 300}}, settings_for(1, Size{SizeMode::Fit}));
  ASSERT_TRUE(fit);
  // 576 / 300 = 1.92, limited by the width; the page then starts at x = 18 and y = 108.
  const double f = (612 - 36) / 300.0;
  EXPECT_EQ((*fit)[0].placements[0].matrix, (Affine{f, 0, 0, f, (612 - f * 300) / 2, (792 - f * 300) / 2}));
  for (const SizeMode mode : {SizeMode::Actual, SizeMode::Shrink}) {
    const auto got = layout(Sizes{{300, 300}}, settings_for(1, Size{mode}));
    ASSERT_TRUE(got);
    // Centred on the paper: (612 - 300) / 2 = 156 and (792 - 300) / 2 = 246.
    EXPECT_EQ((*got)[0].placements[0].matrix, (Affine{1, 0, 0, 1, 156, 246}));
  }
  const auto custom = layout(Sizes{{300, 300}}, settings_for(1, Size{SizeMode::Custom, 50}));
  ASSERT_TRUE(custom);
  EXPECT_EQ((*custom)[0].placements[0].matrix[0], 0.5);
  // Automatic orientation turns the sheet for a wide page.
  const auto wide = layout(Sizes{{792, 612}}, settings_for(1, Size{}));
  ASSERT_TRUE(wide);
  EXPECT_EQ((*wide)[0].size, (std::array<double, 2>{792, 612}));
}

TEST(PrintLayout, BookletSides) {
  // Reduces each side to a pair by checking whether a page's x shift falls left of the middle of
  // the sheet. A half that no placement claims stays -1.
  const auto sides = [](const std::vector<Sheet>& sheets) {
    std::vector<std::pair<long, long>> out;  // page on the left and right half, -1 for blank
    for (const Sheet& sheet : sheets) {
      long left = -1, right = -1;
      for (const Placement& p : sheet.placements)
        (p.matrix[4] < sheet.size[0] / 2 ? left : right) = static_cast<long>(p.page);
      out.emplace_back(left, right);
    }
    return out;
  };
  // Five pages are padded to eight positions, a multiple of four, which makes four sides. The
  // sheet comes out landscape although portrait was asked for.
  const auto both = layout(letter_pages(5), settings_for(5, Booklet{}, Orientation::Portrait));
  ASSERT_TRUE(both);
  EXPECT_EQ((*both)[0].size, (std::array<double, 2>{792, 612}));
  // Positions 5-7 are blank: [7|0] [1|6] [5|2] [3|4].
  EXPECT_EQ(sides(*both), (std::vector<std::pair<long, long>>{{-1, 0}, {1, -1}, {-1, 2}, {3, 4}}));
  const auto right = layout(letter_pages(5), settings_for(5, Booklet{BookletSubset::Both, Binding::Right}));
  ASSERT_TRUE(right);
  // Binding on the right mirrors the halves of every side and leaves the order of the sides alone.
  EXPECT_EQ(sides(*right), (std::vector<std::pair<long, long>>{{0, -1}, {-1, 1}, {2, -1}, {4, 3}}));
  const auto front = layout(letter_pages(5), settings_for(5, Booklet{BookletSubset::Front, Binding::Left}));
  ASSERT_TRUE(front);
  // The fronts are the first and third sides of the full booklet, and the backs below are the
  // second and fourth; printing both subsets gives each side once.
  EXPECT_EQ(sides(*front), (std::vector<std::pair<long, long>>{{-1, 0}, {-1, 2}}));
  const auto back = layout(letter_pages(5), settings_for(5, Booklet{BookletSubset::Back, Binding::Left}));
  ASSERT_TRUE(back);
  EXPECT_EQ(sides(*back), (std::vector<std::pair<long, long>>{{1, -1}, {3, 4}}));
}

TEST(PrintLayout, PosterTilesAndMarks) {
  const auto tiles = layout(letter_pages(1), settings_for(1, Poster{true, 200, 18}, Orientation::Portrait));
  ASSERT_TRUE(tiles);
  // At 200 % the page is 1224 x 1584. Tiles of 576 x 756 that overlap by 18 advance 558 and 738,
  // so two fall short in each direction and 3 x 3 are needed.
  ASSERT_EQ(tiles->size(), 9u);
  const Placement& first = (*tiles)[0].placements[0];
  // The tile's top-left corner at the sheet's top-left margin corner.
  EXPECT_EQ(first.matrix, (Affine{2, 0, 0, 2, 18, 792 - 18 - 792 * 2}));
  // The clip is in the page's own units, before scaling: the first tile shows x from 0 to 288 and
  // y from 414 to 792.
  EXPECT_EQ(first.clip, (Box{0, (792 * 2 - 756) / 2.0, 576 / 2.0, 792}));
  const Placement& second = (*tiles)[1].placements[0];
  // The second tile is the one to the right. It starts at 279, while the first ends at 288; those
  // 9 page units are the 18 points of overlap on paper.
  EXPECT_DOUBLE_EQ(second.clip[0], (576 - 18) / 2.0);
  // Two marks for each corner of the printable area, starting 2 points outside it and ending 2
  // points short of the paper's edge, so that they never touch the tile.
  const std::vector<Segment> marks{{16, 18, 2, 18},   {18, 16, 18, 2},    {596, 18, 610, 18},   {594, 16, 594, 2},
                                   {16, 774, 2, 774}, {18, 776, 18, 790}, {596, 774, 610, 774}, {594, 776, 594, 790}};
  EXPECT_EQ((*tiles)[0].marks, marks);
  // The first poster field alone switches the marks off.
  const auto plain = layout(letter_pages(1), settings_for(1, Poster{false, 200, 18}));
  ASSERT_TRUE(plain);
  EXPECT_TRUE((*plain)[0].marks.empty());
}

}  // namespace
}  // namespace tavrel::print
