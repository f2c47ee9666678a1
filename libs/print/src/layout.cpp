/*
 * Computes where pages go on sheets of paper, as plain geometry without touching a document.
 * layout filters the chosen pages, checks the paper, hands both to the function for the chosen
 * kind of layout, and finally checks that the resulting numbers are finite. Those functions share
 * one convention: a placement carries a clip in the page's own displayed coordinates, a matrix
 * from there to the sheet, and the page's index in sizes. Sheet coordinates start at the lower
 * left, so rows counted from the top are subtracted from the paper's height.
 */
#include "print/layout.h"

#include <algorithm>
#include <cmath>

#include "content/matrix.h"

namespace tavrel::print {
namespace {

// Lengths are in the units of the sheet's MediaBox, 72 to the inch, so the margin is a quarter of
// an inch and the smallest paper side one inch.
constexpr double kMargin = 18;
constexpr double kGap = 6;
constexpr double kMinPaper = 72;
constexpr std::uint64_t kMaxPerSheet = 256;
// A double, as it is compared with a product of doubles. The poster's error text spells the number
// out and has to change with it.
constexpr double kMaxTiles = 1024;
constexpr double kCutMark = 8;

struct Paper {
  double width = 0;
  double height = 0;
};

// A square is not wide, so under Auto it gets a portrait sheet.
bool wide(double width, double height) { return width > height; }

// The sides come in sorted, so how the caller turned the paper has no effect; only the orientation
// decides.
Paper sheet_of(double long_side, double short_side, bool landscape) {
  return landscape ? Paper{long_side, short_side} : Paper{short_side, long_side};
}

bool landscape_for(Orientation orientation, bool page_wide) {
  if (orientation == Orientation::Portrait) return false;
  if (orientation == Orientation::Landscape) return true;
  return page_wide;
}

Sheet empty_sheet(const Paper& paper) {
  Sheet sheet;
  sheet.size = {paper.width, paper.height};
  return sheet;
}

Box whole(double width, double height) { return {0, 0, width, height}; }

PrintResult<std::vector<Sheet>> size_sheets(std::span<const std::pair<double, double>> sizes,
                                            const std::vector<std::size_t>& pages, const Size& size,
                                            Orientation orientation, double long_side, double short_side) {
  // The percentage is tested only when it is used, so a bad one left over in another mode does no
  // harm. The negated test also refuses NaN.
  if (size.mode == SizeMode::Custom && !(std::isfinite(size.percent) && size.percent > 0))
    return std::unexpected(PrintError::invalid("the scale must be more than 0%"));
  std::vector<Sheet> sheets;
  sheets.reserve(pages.size());
  for (const std::size_t page : pages) {
    const auto [width, height] = sizes[page];
    const Paper paper = sheet_of(long_side, short_side, landscape_for(orientation, wide(width, height)));
    // A 612 by 792 page on paper of the same size gets min(576/612, 756/792), about 0.941. A page
    // without area gets 1, which avoids a division by zero.
    const double fit = width > 0 && height > 0
                           ? std::min((paper.width - 2 * kMargin) / width, (paper.height - 2 * kMargin) / height)
                           : 1.0;
    double s = fit;
    switch (size.mode) {
      case SizeMode::Fit: break;
      case SizeMode::Actual: s = 1; break;
      // Never enlarges: a 300 by 400 page on 612 by 792 paper has a fit of 1.89 and stays at 1.
      case SizeMode::Shrink: s = std::min(fit, 1.0); break;
      case SizeMode::Custom: s = size.percent / 100; break;
    }
    Sheet sheet = empty_sheet(paper);
    // Centred on the whole paper. At a scale that outgrows the paper the offsets turn negative,
    // and the page runs over equally on opposite sides.
    sheet.placements.push_back(
        {whole(width, height), {s, 0, 0, s, (paper.width - s * width) / 2, (paper.height - s * height) / 2}, page});
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}

PrintResult<std::vector<Sheet>> multiple_sheets(std::span<const std::pair<double, double>> sizes,
                                                const std::vector<std::size_t>& pages, const Multiple& grid,
                                                Orientation orientation, double long_side, double short_side) {
  const std::uint64_t c = grid.columns;
  const std::uint64_t r = grid.rows;
  // Each side is bounded before the two are multiplied, so the product stays small.
  if (c == 0 || r == 0 || c > kMaxPerSheet || r > kMaxPerSheet || c * r > kMaxPerSheet)
    return std::unexpected(PrintError::invalid("invalid number of pages per sheet"));
  bool landscape = false;
  std::uint64_t across = c;
  std::uint64_t down = r;
  // A square grid looks the same turned, so the first chosen page decides for all sheets. front()
  // needs a non-empty list, which layout guarantees.
  if (c == r) {
    const auto [w, h] = sizes[pages.front()];
    landscape = landscape_for(orientation, wide(w, h));
  } else if (orientation == Orientation::Landscape || (orientation == Orientation::Auto && c < r)) {
    // The portrait grid turned: its columns run down the landscape sheet.
    landscape = true;
    across = r;
    down = c;
  }
  const Paper paper = sheet_of(long_side, short_side, landscape);
  // One gap less than there are cells. One column by two rows under Auto becomes two across on 792
  // by 612 paper: cells of (792 - 36 - 6) / 2 = 375 by 576.
  const double cw = (paper.width - 2 * kMargin - kGap * static_cast<double>(across - 1)) / static_cast<double>(across);
  const double ch = (paper.height - 2 * kMargin - kGap * static_cast<double>(down - 1)) / static_cast<double>(down);
  if (!(cw > 0) || !(ch > 0)) return std::unexpected(PrintError::invalid("the page grid does not fit on the paper"));
  const std::uint64_t slots = across * down;
  // Rounded up, so a last sheet that is only partly filled still counts.
  const std::uint64_t count = (pages.size() + slots - 1) / slots;
  std::vector<Sheet> sheets;
  sheets.reserve(count);
  for (std::uint64_t s = 0; s < count; ++s) {
    Sheet sheet = empty_sheet(paper);
    for (std::uint64_t k = 0; k < slots; ++k) {
      // In cut-stack order one slot holds consecutive pages from sheet to sheet, so the cut piles
      // can be laid on each other. Eight pages on four slots make two sheets, with positions 0, 2,
      // 4, 6 and 1, 3, 5, 7.
      const std::uint64_t position = grid.order == PageOrder::CutStack ? k * count + s : s * slots + k;
      if (position >= pages.size()) continue;
      std::uint64_t row = 0;
      std::uint64_t column = 0;
      // With three across and two down, slot 3 is row 1, column 0 in Horizontal and column 2 in
      // HorizontalReversed; slot 1 is row 1, column 0 in Vertical and column 2 in
      // VerticalReversed.
      switch (grid.order) {
        case PageOrder::Horizontal:
        case PageOrder::CutStack: row = k / across, column = k % across; break;
        case PageOrder::HorizontalReversed: row = k / across, column = across - 1 - k % across; break;
        case PageOrder::Vertical: row = k % down, column = k / down; break;
        case PageOrder::VerticalReversed: row = k % down, column = across - 1 - k / down; break;
      }
      const double left = kMargin + static_cast<double>(column) * (cw + kGap);
      const double top = paper.height - kMargin - static_cast<double>(row) * (ch + kGap);
      const double bottom = top - ch;
      const std::size_t page = pages[position];
      const auto [width, height] = sizes[page];
      // One such page fails the whole job, as the scale below divides by both sides.
      if (!(std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0))
        return std::unexpected(PrintError::invalid("invalid page size"));
      // A page is turned only when it and the cell lie different ways. One within a unit of square
      // stays upright, as turning would gain next to nothing.
      const bool turned = grid.auto_rotate && wide(cw, ch) != wide(width, height) && std::abs(width - height) > 1;
      const double g = turned ? std::min(ch / width, cw / height) : std::min(ch / height, cw / width);
      if (!(std::isfinite(g) && g != 0))
        return std::unexpected(PrintError::invalid("page size cannot be scaled to the grid"));
      // The turned matrix is a quarter turn counterclockwise, which sends the page's height to the
      // left of the origin; adding height * g brings it back into the cell. A 612 by 792 page in a
      // 576 by 375 cell has g = 375/612, about 0.613, and takes up 485 of the 576, leaving about
      // 45 on each side.
      Placement placement{whole(width, height), {}, page};
      if (turned)
        placement.matrix = {0, g, -g, 0, left + (cw - height * g) / 2 + height * g, bottom + (ch - width * g) / 2};
      else
        placement.matrix = {g, 0, 0, g, left + (cw - width * g) / 2, bottom + (ch - height * g) / 2};
      if (grid.border) {
        const auto& m = placement.matrix;
        // The border follows the placed page rather than the cell. Taking the box of the
        // transformed corners makes it right for turned pages too.
        const content::Rect box = content::Matrix{m[0], m[1], m[2], m[3], m[4], m[5]}.bbox({0, 0, width, height});
        sheet.borders.push_back({box.x0, box.y0, box.x1, box.y1});
      }
      sheet.placements.push_back(placement);
    }
    if (grid.order == PageOrder::CutStack) {
      for (std::uint64_t i = 1; i < across; ++i) {
        // The middle of the gap: with two cells of 375 the first cut lies at 18 + 381 - 3 = 396,
        // half of 792. The short marks stand at both ends of each cut.
        const double x = kMargin + static_cast<double>(i) * (cw + kGap) - kGap / 2;
        sheet.marks.push_back({x, kMargin, x, kMargin + kCutMark});
        sheet.marks.push_back({x, paper.height - kMargin - kCutMark, x, paper.height - kMargin});
      }
      for (std::uint64_t i = 1; i < down; ++i) {
        const double y = paper.height - kMargin - static_cast<double>(i) * (ch + kGap) + kGap / 2;
        sheet.marks.push_back({kMargin, y, kMargin + kCutMark, y});
        sheet.marks.push_back({paper.width - kMargin - kCutMark, y, paper.width - kMargin, y});
      }
    }
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}

std::vector<Sheet> booklet_sheets(std::span<const std::pair<double, double>> sizes,
                                  const std::vector<std::size_t>& pages, const Booklet& booklet, double long_side,
                                  double short_side) {
  const Paper paper{long_side, short_side};
  // A folded sheet carries four pages, so the count is rounded up to a multiple of four: five
  // pages take eight positions, the last three of them blank.
  const std::size_t padded = (pages.size() + 3) / 4 * 4;
  // The halves meet at the middle of the paper without a gap, because the fold runs there.
  const double half = (paper.width - 2 * kMargin) / 2;
  const double fold = kMargin + half;
  const double inner = paper.height - 2 * kMargin;
  // A page centred in the half that starts at `left`; blank positions leave
  // the half empty.
  const auto place = [&](Sheet& sheet, std::size_t position, double left) {
    if (position >= pages.size()) return;
    const std::size_t page = pages[position];
    const auto [width, height] = sizes[page];
    const double s = width > 0 && height > 0 ? std::min(inner / height, half / width) : 1.0;
    sheet.placements.push_back(
        {whole(width, height), {s, 0, 0, s, left + (half - s * width) / 2, kMargin + (inner - s * height) / 2}, page});
  };
  const auto side = [&](std::size_t left_pos, std::size_t right_pos) {
    // Binding on the right mirrors each side, so only the two positions change places.
    if (booklet.binding == Binding::Right) std::swap(left_pos, right_pos);
    Sheet sheet = empty_sheet(paper);
    place(sheet, left_pos, kMargin);
    place(sheet, right_pos, fold);
    return sheet;
  };
  std::vector<Sheet> sheets;
  // Works from the outermost sheet inwards. Eight positions give front 7 and 0, back 1 and 6, then
  // front 5 and 2, back 3 and 4. A side whose positions are both blank is still emitted, which
  // keeps fronts and backs paired.
  for (std::size_t i = 0; i < padded / 4; ++i) {
    if (booklet.subset != BookletSubset::Back) sheets.push_back(side(padded - 1 - 2 * i, 2 * i));
    if (booklet.subset != BookletSubset::Front) sheets.push_back(side(2 * i + 1, padded - 2 - 2 * i));
  }
  return sheets;
}

PrintResult<std::vector<Sheet>> poster_sheets(std::span<const std::pair<double, double>> sizes,
                                              const std::vector<std::size_t>& pages, const Poster& poster,
                                              Orientation orientation, double long_side, double short_side) {
  if (!(std::isfinite(poster.percent) && poster.percent > 0 && std::isfinite(poster.overlap) && poster.overlap >= 0))
    return std::unexpected(PrintError::invalid("invalid tile scale or overlap"));
  const double v = poster.percent / 100;
  std::vector<Sheet> sheets;
  for (const std::size_t page : pages) {
    const auto [width, height] = sizes[page];
    const Paper paper = sheet_of(long_side, short_side, landscape_for(orientation, wide(width, height)));
    const double tw = paper.width - 2 * kMargin;
    const double th = paper.height - 2 * kMargin;
    // Keeps the step between tiles, the tile less the overlap, above zero for the divisions below.
    if (2 * poster.overlap >= std::min(tw, th))
      return std::unexpected(PrintError::invalid("the overlap is larger than the tile"));
    // The first tile covers a full tile and each further one only a step. A width of 612 at 200%
    // with an overlap of 18 needs ceil((1224 - 18) / (576 - 18)) = 3 columns. A page smaller than
    // the overlap still gets one.
    const double n = std::max(1.0, std::ceil((width * v - poster.overlap) / (tw - poster.overlap)));
    const double m = std::max(1.0, std::ceil((height * v - poster.overlap) / (th - poster.overlap)));
    // Compared as doubles: a huge page must not wrap an integer count.
    if (!(n * m <= kMaxTiles))
      return std::unexpected(PrintError::invalid("the poster would need more than 1024 sheets"));
    // Converted only after the bound above, since a double too large for the integer type has no
    // defined conversion. The bound holds for each page, not for the whole job.
    const auto columns = static_cast<std::size_t>(n);
    const auto rows = static_cast<std::size_t>(m);
    for (std::size_t j = 0; j < rows; ++j) {
      for (std::size_t i = 0; i < columns; ++i) {
        // t is the tile's top edge and l its left edge on the enlarged page. The clip divides them
        // by the scale to return to page units, and the matrix moves that corner to the margin. In
        // the example above column 1 has l = 558 and shows 279 to 567 of the page, where column 0
        // ended at 288.
        const double t = height * v - static_cast<double>(j) * (th - poster.overlap);
        const double l = static_cast<double>(i) * (tw - poster.overlap);
        Sheet sheet = empty_sheet(paper);
        sheet.placements.push_back(
            {{l / v, (t - th) / v, (l + tw) / v, t / v}, {v, 0, 0, v, kMargin - l, paper.height - kMargin - t}, page});
        if (poster.cut_marks) {
          const double right = paper.width - kMargin;
          const double top = paper.height - kMargin;
          for (const auto [x, y, dx, dy] : {std::array{kMargin, kMargin, -1.0, -1.0},
                                            {right, kMargin, 1.0, -1.0},
                                            {kMargin, top, -1.0, 1.0},
                                            {right, top, 1.0, 1.0}}) {
            // Marks point outwards from 2 to 16 units off the corner, so they stay within the 18
            // unit margin and clear of the tile.
            sheet.marks.push_back({x + 2 * dx, y, x + 16 * dx, y});
            sheet.marks.push_back({x, y + 2 * dy, x, y + 16 * dy});
          }
        }
        sheets.push_back(std::move(sheet));
      }
    }
  }
  return sheets;
}

// Every number a sheet carries is finite: scales and paper far past any
// real sheet overflow, and the print-ready file cannot hold infinity.
bool finite(const std::vector<Sheet>& sheets) {
  const auto all = [](const auto& values) {
    return std::ranges::all_of(values, [](double v) { return std::isfinite(v); });
  };
  return std::ranges::all_of(sheets, [&](const Sheet& sheet) {
    return all(sheet.size) &&
           std::ranges::all_of(sheet.placements, [&](const Placement& p) { return all(p.clip) && all(p.matrix); }) &&
           std::ranges::all_of(sheet.borders, all) && std::ranges::all_of(sheet.marks, all);
  });
}

}  // namespace

// The shapes for 2 and 6 are taller than wide, the form multiple_sheets turns onto a landscape
// sheet under Auto.
Layout Layout::multiple(unsigned n) {
  unsigned columns = 1;
  unsigned rows = 1;
  switch (n) {
    case 2: columns = 1, rows = 2; break;
    case 4: columns = 2, rows = 2; break;
    case 6: columns = 2, rows = 3; break;
    case 9: columns = 3, rows = 3; break;
    case 16: columns = 4, rows = 4; break;
    default:
      // The smallest near-square grid that holds n: 5 gives three columns and two rows. Zero is
      // raised to one by one. The sum below is widened so that a large n does not wrap.
      columns = std::max(1u, static_cast<unsigned>(std::ceil(std::sqrt(static_cast<double>(n)))));
      rows = std::max(1u, static_cast<unsigned>((static_cast<std::uint64_t>(n) + columns - 1) / columns));
  }
  return Multiple{PageOrder::Horizontal, false, true, columns, rows};
}

PrintResult<std::vector<Sheet>> layout(std::span<const std::pair<double, double>> sizes, const Settings& settings) {
  std::vector<std::size_t> pages;
  pages.reserve(settings.pages.size());
  // Indices past the last page are dropped without an error; order and repeats are kept.
  for (const std::size_t page : settings.pages)
    if (page < sizes.size()) pages.push_back(page);
  if (pages.empty()) return std::unexpected(PrintError::no_pages());
  const auto [pw, ph] = settings.paper;
  // Negated, so that NaN is refused as well.
  if (!(std::isfinite(pw) && std::isfinite(ph) && pw >= kMinPaper && ph >= kMinPaper))
    return std::unexpected(PrintError::invalid("invalid paper size"));
  const double long_side = std::max(pw, ph);
  const double short_side = std::min(pw, ph);
  const Orientation orientation = settings.orientation;
  auto sheets = std::visit(
      [&](const auto& choice) -> PrintResult<std::vector<Sheet>> {
        using T = std::decay_t<decltype(choice)>;
        if constexpr (std::is_same_v<T, Size>)
          return size_sheets(sizes, pages, choice, orientation, long_side, short_side);
        else if constexpr (std::is_same_v<T, Multiple>)
          return multiple_sheets(sizes, pages, choice, orientation, long_side, short_side);
        else if constexpr (std::is_same_v<T, Booklet>)
          return booklet_sheets(sizes, pages, choice, long_side, short_side);
        else
          return poster_sheets(sizes, pages, choice, orientation, long_side, short_side);
      },
      static_cast<const Layout::variant&>(settings.layout));
  // Runs after every kind of layout, as not all of them check page sizes themselves.
  if (sheets && !finite(*sheets))
    return std::unexpected(PrintError::invalid("the pages cannot be laid out at this size"));
  return sheets;
}

}  // namespace tavrel::print
