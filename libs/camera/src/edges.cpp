/*
 * Turns a picture into four ordered corners through stages that hand their results on by value,
 * with no state kept between calls. detect_document drives them: the pixels become a coarse grey
 * grid, its gradients are thinned to edge cells, and these vote for lines. Pairs of lines cross to
 * form quadrilaterals, which are scored by area and by the edges along their sides, and the best
 * one is refined against the same edge cells. Everything between grey_cells and to_pixels is
 * measured in grid cells, not pixels.
 */
#include "camera/edges.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace tavrel::camera::edges {
namespace {

using geom::perspective::order_quad;
using geom::perspective::Point;
using geom::perspective::Quad;

constexpr double kToDegrees = 57.29577951308232;
constexpr double kToRadians = 0.017453292519943295;
constexpr std::uint32_t kMaxCells = 400;
// Degrees to either side of an edge's own direction that get its vote. The same number bounds the
// clearing around a picked line, in degrees and in cells of rho.
constexpr int kVoteSpread = 6;
// Bounds the search over quadrilaterals: 24 lines split 12 and 12 give 66 pairs each way, so 4356
// combinations.
constexpr int kMaxLines = 24;
constexpr float kPi = 3.14159265358979323846f;
// About 20 degrees, in radians. kAgainst is pi less this, the same tolerance at the other end of
// the half turn.
constexpr float kAlong = 0.35f;
constexpr float kAgainst = 2.7915928f;

// The value at (column, row) with both clamped into the picture.
float clamped(const Grey& g, std::int64_t c, std::int64_t r) {
  // The picture must not be empty: the width is unsigned, so width - 1 wraps round at 0. blur
  // returns before calling this for an empty grid.
  c = std::clamp<std::int64_t>(c, 0, g.width - 1);
  r = std::clamp<std::int64_t>(r, 0, g.height - 1);
  return g.cells[static_cast<std::size_t>(r) * g.width + static_cast<std::size_t>(c)];
}

}  // namespace

Grey grey_cells(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height) {
  // Pixels along a cell's side, rounded up so that the longer side fits in kMaxCells. A picture of
  // 1000 by 600 gives 1399 / 400 = 3, and a grid of 334 by 200.
  const std::uint32_t step = std::max<std::uint32_t>(1, (std::max(width, height) + kMaxCells - 1) / kMaxCells);
  Grey g;
  g.width = (width + step - 1) / step;
  g.height = (height + step - 1) / step;
  g.cells.assign(std::size_t{g.width} * g.height, 255.0f);
  // Source rows are read in order, each adding to its cells' sums: every
  // cell still sums its pixels row by row, left to right.
  std::vector<float> sums(g.width);
  for (std::uint32_t r = 0; r < g.height; ++r) {
    std::fill(sums.begin(), sums.end(), 0.0f);
    const std::uint32_t y1 = std::min((r + 1) * step, height);
    for (std::uint32_t y = r * step; y < y1; ++y) {
      // `p` is set once a row and runs on from cell to cell, since the cells' column ranges adjoin
      // and together cover the row once.
      const std::uint8_t* p = pixels.data() + std::size_t{y} * width * 4;
      for (std::uint32_t c = 0; c < g.width; ++c) {
        const std::uint32_t x1 = std::min((c + 1) * step, width);
        float sum = sums[c];
        for (std::uint32_t x = c * step; x < x1; ++x, p += 4) {
          // The colours are already multiplied by alpha, so adding 255 - alpha to each channel
          // lays the pixel over white. A fully transparent one becomes 0 + 255 = 255.
          const float white = 255.0f - static_cast<float>(p[3]);
          sum += 0.299f * (static_cast<float>(p[0]) + white) + 0.587f * (static_cast<float>(p[1]) + white) +
                 0.114f * (static_cast<float>(p[2]) + white);
        }
        sums[c] = sum;
      }
    }
    const std::uint32_t rows = y1 - r * step;
    for (std::uint32_t c = 0; c < g.width; ++c) {
      // The last cells may be cut short, so the mean divides by the pixels really summed. At 1000
      // wide with a step of 3, the last column of cells holds one pixel column.
      const std::uint32_t columns = std::min((c + 1) * step, width) - c * step;
      if (rows > 0 && columns > 0) g.cells[std::size_t{r} * g.width + c] = sums[c] / static_cast<float>(rows * columns);
    }
  }
  return g;
}

namespace {

// The points with x cos(theta) + y sin(theta) = rho. theta is the direction of the line's normal,
// so 90 degrees is a horizontal line, and rho may be negative. `degrees` is the same angle as a
// whole number from 0 to 179.
struct Line {
  double theta = 0;  // radians
  double rho = 0;
  int degrees = 0;
};

std::optional<Point> intersect(const Line& a, const Line& b) {
  // The determinant is the sine of the angle between the lines. Near 0 they are almost parallel,
  // and the division would throw the crossing far off.
  const double det = std::cos(a.theta) * std::sin(b.theta) - std::sin(a.theta) * std::cos(b.theta);
  if (std::abs(det) < 1e-6) return std::nullopt;
  const double x = (a.rho * std::sin(b.theta) - b.rho * std::sin(a.theta)) / det;
  const double y = (b.rho * std::cos(a.theta) - a.rho * std::cos(b.theta)) / det;
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return Point{x, y};
}

// Whether an edge's direction runs along a side whose edges point at `phi`,
// either polarity; `strict` is the support test's, the refinement takes the
// bounds too.
bool along(float direction, float phi, bool strict) {
  // fmod keeps the sign of its first argument, so a negative remainder is moved up into the half
  // turn. For direction -3.0 and phi 0.1 it is -3.1, then about 0.04, which is along the side.
  // Reducing by pi makes light-to-dark and dark-to-light edges equal.
  float delta = std::fmod(direction - phi, kPi);
  if (delta < 0) delta += kPi;
  return strict ? (delta < kAlong || delta > kAgainst) : (delta <= kAlong || delta >= kAgainst);
}

}  // namespace

const std::optional<Edge>* EdgeCells::at(double x, double y) const {
  const double rx = std::round(x);
  const double ry = std::round(y);
  // Written as a negation so that a NaN coordinate also gives null. There are two kinds of
  // nothing: a null pointer outside the grid, and an empty optional for a cell without an edge.
  // Callers test both.
  if (!(rx >= 0 && rx < width && ry >= 0 && ry < height)) return nullptr;
  return &cells[static_cast<std::size_t>(ry) * width + static_cast<std::size_t>(rx)];
}

void Winner::offer(const Quad& quad, double score) {
  // The first quadrilateral is taken whatever its score. On a tie the earlier one stays, so the
  // result depends on the order of the loops that offer them.
  if (quad_ && !(score > score_)) return;
  quad_ = quad;
  score_ = score;
}

Point to_pixels(Point cell, std::uint32_t width, std::uint32_t height, const Grey& grid) {
  // One scale for both axes, from the longer sides. For 1000 pixels in 334 cells it is about
  // 2.994, slightly under the step of 3 because the last cell is partial. Cell 0 then maps to
  // about 1.5.
  const double k =
      static_cast<double>(std::max(width, height)) / static_cast<double>(std::max(grid.width, grid.height));
  return {(cell.x + 0.5) * k, (cell.y + 0.5) * k};
}

namespace {

// The shoelace formula. The absolute value makes it independent of the direction in which the
// corners run.
double area(const Quad& q) {
  double sum = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const Point& a = q[k];
    const Point& b = q[(k + 1) % 4];
    sum += a.x * b.y - b.x * a.y;
  }
  return std::abs(sum) / 2;
}

// The share, from 0 to 1, of sample points along the side that have a matching edge within two
// cells across it.
double support(const EdgeCells& edges, const Point& from, const Point& to) {
  const double dx = to.x - from.x;
  const double dy = to.y - from.y;
  const double length = std::hypot(dx, dy);
  // Ends here before the division by the length below.
  if (length < 1) return 0;
  const double ux = dx / length;
  const double uy = dy / length;
  const double nx = uy;
  const double ny = -ux;
  // The direction of the side's normal (-uy, ux). Gradients point across an edge, so the edges of
  // this side have this direction or its opposite.
  const float phi = static_cast<float>(std::atan2(ux, -uy));
  // One sample for every two cells, but at least 8 and at most 200: a side of 100 cells gets 50.
  const int samples = static_cast<int>(std::trunc(std::min(200.0, std::max(8.0, length / 2))));
  int supported = 0;
  for (int i = 0; i < samples; ++i) {
    // Spreads the samples over the middle nine tenths, since near a corner the edges of the
    // neighbouring side mix in. With 50 samples, t runs from 0.059 to 0.941.
    const double t = (i + 0.5) * 0.9 / samples + 0.05;
    const double cx = from.x + t * dx;
    const double cy = from.y + t * dy;
    for (const double offset : {2.0, 1.0, 0.0, -1.0, -2.0}) {
      const std::optional<Edge>* cell = edges.at(cx + offset * nx, cy + offset * ny);
      if (cell && *cell && along((*cell)->direction, phi, true)) {
        ++supported;
        // A sample counts once, however many of its five cells hold an edge, which keeps the share
        // at 1 or below.
        break;
      }
    }
  }
  return static_cast<double>(supported) / samples;
}

struct Fitted {
  Point through;
  Point direction;
};

// Fits a line to the edge cells near the side from a to b and returns it as a point on it and a
// unit direction. None when the side is shorter than 4 cells or has fewer than 10 matching cells.
std::optional<Fitted> fit_side(const EdgeCells& edges, const Point& a, const Point& b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double length = std::hypot(dx, dy);
  if (length < 4) return std::nullopt;
  const double ux = dx / length;
  const double uy = dy / length;
  const float phi = static_cast<float>(std::atan2(ux, -uy));
  // The side's bounding box, widened by the 3 cells an edge may lie off it and cut to the grid. It
  // only limits the scan; the exact distance is tested for each cell.
  const double row0 = std::max(0.0, std::floor(std::min(a.y, b.y)) - 3);
  const double row1 = std::min(static_cast<double>(edges.height) - 1, std::ceil(std::max(a.y, b.y)) + 3);
  const double col0 = std::max(0.0, std::floor(std::min(a.x, b.x)) - 3);
  const double col1 = std::min(static_cast<double>(edges.width) - 1, std::ceil(std::max(a.x, b.x)) + 3);
  if (!(row0 <= row1 && col0 <= col1)) return std::nullopt;
  std::vector<Point> points;
  for (auto r = static_cast<std::int64_t>(row0); r <= static_cast<std::int64_t>(row1); ++r) {
    for (auto c = static_cast<std::int64_t>(col0); c <= static_cast<std::int64_t>(col1); ++c) {
      const std::optional<Edge>& cell =
          edges.cells[static_cast<std::size_t>(r) * edges.width + static_cast<std::size_t>(c)];
      if (!cell || !along(cell->direction, phi, false)) continue;
      const double x = static_cast<double>(c);
      const double y = static_cast<double>(r);
      // (ux, uy) has length 1, so this cross product is the distance from the side in cells.
      if (std::abs((y - a.y) * ux - (x - a.x) * uy) > 3) continue;
      const double position = ((x - a.x) * ux + (y - a.y) * uy) / length;
      if (position < 0.05 || position > 0.95) continue;
      points.push_back({x, y});
    }
  }
  if (points.size() < 10) return std::nullopt;
  double mx = 0, my = 0;
  for (const Point& p : points) mx += p.x, my += p.y;
  mx /= static_cast<double>(points.size());
  my /= static_cast<double>(points.size());
  double sxx = 0, sxy = 0, syy = 0;
  for (const Point& p : points) {
    sxx += (p.x - mx) * (p.x - mx);
    sxy += (p.x - mx) * (p.y - my);
    syy += (p.y - my) * (p.y - my);
  }
  // The angle of the points' main axis, which minimizes distances across the line, not along y, so
  // steep sides work too. Points straight above each other have sxx = sxy = 0, which gives
  // atan2(0, negative) = pi and alpha = pi / 2, a vertical direction.
  const double alpha = 0.5 * std::atan2(2 * sxy, sxx - syy);
  return Fitted{{mx, my}, {std::cos(alpha), std::sin(alpha)}};
}

}  // namespace

std::optional<Quad> refine(const EdgeCells& edges, const Quad& winner) {
  std::array<Fitted, 4> sides;
  for (std::size_t k = 0; k < 4; ++k) {
    const auto fitted = fit_side(edges, winner[k], winner[(k + 1) % 4]);
    // One side without a fit gives up the whole refinement, so fitted and unfitted sides are not
    // mixed.
    if (!fitted) return std::nullopt;
    sides[k] = *fitted;
  }
  Quad corners;
  for (std::size_t k = 0; k < 4; ++k) {
    // Side k runs from corner k to the next, so corner k is where side k - 1 meets side k. Corner
    // 0 takes sides 3 and 0; adding 3 avoids a negative index.
    const Fitted& s1 = sides[(k + 3) % 4];
    const Fitted& s2 = sides[k];
    const double det = s1.direction.x * s2.direction.y - s1.direction.y * s2.direction.x;
    if (std::abs(det) < 1e-6) return std::nullopt;
    const double t =
        ((s2.through.x - s1.through.x) * s2.direction.y - (s2.through.y - s1.through.y) * s2.direction.x) / det;
    const Point p{s1.through.x + t * s1.direction.x, s1.through.y + t * s1.direction.y};
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    if (std::hypot(p.x - winner[k].x, p.y - winner[k].y) > 6.0) return std::nullopt;
    corners[k] = p;
  }
  return order_quad(corners);
}

Grey blur(const Grey& grey) {
  Grey out{std::vector<float>(grey.cells.size()), grey.width, grey.height};
  // A grid whose cell count doesn't match its size is returned unchanged, as is an empty one. The
  // loops below index by width and height and rely on this.
  if (grey.cells.size() != std::size_t{grey.width} * grey.height || grey.cells.empty()) return grey;
  for (std::uint32_t r = 0; r < grey.height; ++r)
    for (std::uint32_t c = 0; c < grey.width; ++c) {
      const std::int64_t x = c, y = r;
      const float sum = clamped(grey, x - 1, y - 1) + 2 * clamped(grey, x, y - 1) + clamped(grey, x + 1, y - 1) +
                        2 * clamped(grey, x - 1, y) + 4 * clamped(grey, x, y) + 2 * clamped(grey, x + 1, y) +
                        clamped(grey, x - 1, y + 1) + 2 * clamped(grey, x, y + 1) + clamped(grey, x + 1, y + 1);
      // The weights add up to 16, so dividing by 16 leaves a flat area at its own grey.
      out.cells[std::size_t{r} * grey.width + c] = sum * 0.0625f;
    }
  return out;
}

std::optional<Quad> detect_document(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height) {
  if (width < 16 || height < 16) return std::nullopt;
  const std::uint64_t wanted = std::uint64_t{width} * height;
  // The limit is tested before the multiplication by 4, which could otherwise wrap and match a
  // wrong buffer size. The later stages index the pixels without further tests.
  if (wanted > std::numeric_limits<std::uint64_t>::max() / 4 || wanted * 4 != pixels.size()) return std::nullopt;

  const Grey grid = grey_cells(pixels, width, height);
  const Grey smooth = blur(blur(grid));
  const std::uint32_t w2 = smooth.width;
  const std::uint32_t h2 = smooth.height;
  const std::size_t cells = std::size_t{w2} * h2;

  std::vector<Edge> gradients(cells);
  for (std::uint32_t r = 0; r < h2; ++r)
    for (std::uint32_t c = 0; c < w2; ++c) {
      const std::int64_t x = c, y = r;
      // Sobel sums, not divided by their weights: a difference of 6 greys between the left and
      // right neighbours gives 4 * 6 = 24, the lowest threshold used below.
      const float gx = (clamped(smooth, x + 1, y - 1) + 2 * clamped(smooth, x + 1, y) + clamped(smooth, x + 1, y + 1)) -
                       (clamped(smooth, x - 1, y - 1) + 2 * clamped(smooth, x - 1, y) + clamped(smooth, x - 1, y + 1));
      const float gy = (clamped(smooth, x - 1, y + 1) + 2 * clamped(smooth, x, y + 1) + clamped(smooth, x + 1, y + 1)) -
                       (clamped(smooth, x - 1, y - 1) + 2 * clamped(smooth, x, y - 1) + clamped(smooth, x + 1, y - 1));
      gradients[std::size_t{r} * w2 + c] = {std::hypot(gx, gy), std::atan2(gy, gx)};
    }

  std::vector<float> magnitudes;
  magnitudes.reserve(cells);
  // Values that aren't finite stay out, since a NaN would break the ordering std::sort needs.
  for (const Edge& e : gradients)
    if (std::isfinite(e.magnitude)) magnitudes.push_back(e.magnitude);
  std::sort(magnitudes.begin(), magnitudes.end());
  const std::size_t at = magnitudes.size() * 98 / 100;
  // A quarter of the 98th percentile, but at least 24. A percentile of 200 gives 50; one of 60
  // would give 15 and is raised to 24, so faint texture in a flat picture isn't taken for edges.
  const float threshold = at < magnitudes.size() ? std::max(0.25f * magnitudes[at], 24.0f) : 24.0f;

  EdgeCells edges{std::vector<std::optional<Edge>>(cells), w2, h2};
  const auto magnitude_at = [&](std::int64_t c, std::int64_t r) -> float {
    if (c < 0 || r < 0 || c >= w2 || r >= h2) return 0;
    return gradients[static_cast<std::size_t>(r) * w2 + static_cast<std::size_t>(c)].magnitude;
  };
  // Leaves a border of two cells without edges. Adding 2 on the left, not subtracting it on the
  // right, keeps tiny grids from wrapping: a picture 16 by 40000 has a grid one cell wide.
  for (std::uint32_t r = 2; r + 2 < h2; ++r)
    for (std::uint32_t c = 2; c + 2 < w2; ++c) {
      const Edge& e = gradients[std::size_t{r} * w2 + c];
      if (!(e.magnitude >= threshold)) continue;
      // Rounds the gradient to one of the eight neighbours: 20 degrees gives (1, 0) and 45 gives
      // (1, 1).
      const auto dx = static_cast<std::int64_t>(std::round(std::cos(e.direction)));
      const auto dy = static_cast<std::int64_t>(std::round(std::sin(e.direction)));
      // Keeps a cell only if neither neighbour across the edge is stronger. Equal neighbours both
      // stay, so an even edge may remain two cells wide.
      if (e.magnitude < magnitude_at(c + dx, r + dy) || e.magnitude < magnitude_at(c - dx, r - dy)) continue;
      edges.cells[std::size_t{r} * w2 + c] = e;
    }

  const auto span_d =
      static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(w2) * w2 + static_cast<double>(h2) * h2)));
  // rho lies between minus and plus the grid's diagonal, so shifting it by span_d makes a column
  // index. A grid of 400 by 300 has a diagonal of 500 and 1001 columns for each degree.
  const std::int64_t columns = 2 * span_d + 1;
  std::vector<float> votes(static_cast<std::size_t>(180 * columns), 0.0f);
  std::array<double, 180> cosines{}, sines{};
  for (int t = 0; t < 180; ++t) {
    cosines[t] = std::cos(t * kToRadians);
    sines[t] = std::sin(t * kToRadians);
  }
  for (std::uint32_t y = 0; y < h2; ++y)
    for (std::uint32_t x = 0; x < w2; ++x) {
      const std::optional<Edge>& e = edges.cells[std::size_t{y} * w2 + x];
      if (!e) continue;
      // A gradient points along the normal of its line, so its direction is the line's theta.
      // Opposite directions fold together: -170 degrees becomes 10.
      double degrees = std::fmod(e->direction * kToDegrees, 180.0);
      if (degrees < 0) degrees += 180;
      const auto d = static_cast<int>(std::round(degrees));
      for (int t = d - kVoteSpread; t <= d + kVoteSpread; ++t) {
        // Rounding may give 180, and the spread may pass either end: for d = 2, t starts at -4,
        // which is row 176. rho is computed from the wrapped angle, so its sign fits the row it is
        // stored in.
        const int theta = ((t % 180) + 180) % 180;
        const auto rho = static_cast<std::int64_t>(std::round(x * cosines[theta] + y * sines[theta]));
        const std::int64_t i = rho + span_d;
        const std::int64_t index = theta * columns + i;
        if (i >= 0 && index < static_cast<std::int64_t>(votes.size()))
          votes[static_cast<std::size_t>(index)] += e->magnitude;
      }
    }

  // Each pick takes the strongest vote left (the last of equal ones) and
  // clears the votes around it; one below a share of the strongest ends the
  // picking. Clearing never raises a vote, so the picks come from a heap of
  // the votes that may be picked, strongest and then last on top, skipping
  // those cleared since: a few thousand steps where a scan of every vote for
  // each pick took a million.
  const float strongest = *std::max_element(votes.begin(), votes.end());
  const float least = 0.08f * strongest;
  std::vector<std::pair<float, std::size_t>> heap;
  // Without any edges the strongest vote is 0 and so is `least`. The test for more than 0 then
  // leaves the heap empty, and the search ends for lack of lines.
  for (std::size_t k = 0; k < votes.size(); ++k)
    if (votes[k] > 0 && votes[k] >= least) heap.emplace_back(votes[k], k);
  std::make_heap(heap.begin(), heap.end());
  std::vector<Line> lines;
  while (static_cast<int>(lines.size()) < kMaxLines && !heap.empty()) {
    std::pop_heap(heap.begin(), heap.end());
    const std::size_t best = heap.back().second;
    heap.pop_back();
    // Cleared by an earlier pick after it entered the heap. Votes only drop to 0 here, so any
    // other entry still carries its true value.
    if (votes[best] == 0) continue;
    // Undoes the index theta * columns + rho + span_d: the quotient is the angle and the remainder
    // the shifted rho.
    const auto theta = static_cast<int>(static_cast<std::int64_t>(best) / columns);
    const std::int64_t i = static_cast<std::int64_t>(best) % columns;
    lines.push_back({theta * kToRadians, static_cast<double>(i - span_d), theta});
    for (int t = theta - kVoteSpread; t <= theta + kVoteSpread; ++t) {
      int row = t;
      bool wrapped = false;
      if (row < 0)
        row += 180, wrapped = true;
      else if (row >= 180)
        row -= 180, wrapped = true;
      // Past 0 or 180 degrees the normal turns round and the same line has the opposite rho. With
      // span_d = 500, column 620 is rho 120, and its mirror 380 is rho -120.
      const std::int64_t centre = wrapped ? 2 * span_d - i : i;
      for (std::int64_t col = centre - kVoteSpread; col <= centre + kVoteSpread; ++col)
        if (col >= 0 && col <= 2 * span_d) votes[static_cast<std::size_t>(row * columns + col)] = 0;
    }
  }

  std::vector<Line> across, down;
  // Angles from 45 to 135 degrees have a steep normal, so these lines run across the picture; the
  // rest run down it.
  for (const Line& line : lines) (std::abs(line.degrees - 90) <= 45 ? across : down).push_back(line);
  if (across.empty() || down.empty()) return std::nullopt;

  // Corners may lie up to 2 percent outside the grid, which allows for a sheet that slightly
  // leaves the picture.
  const double min_x = -0.02 * w2, max_x = 1.02 * w2, min_y = -0.02 * h2, max_y = 1.02 * h2;
  const double min_area = 0.12 * w2 * h2;
  // Every quadrilateral of two lines each way. Where two lines cross is
  // found once, a crossing beyond the picture's margin dropped, and each
  // side's support once for each ordered pair of crossings: the same side
  // serves every quadrilateral that takes it.
  const std::size_t across_down = across.size() * down.size();
  std::vector<std::optional<Point>> crossings(across_down);
  for (std::size_t i = 0; i < across.size(); ++i)
    for (std::size_t k = 0; k < down.size(); ++k)
      if (const auto p = intersect(across[i], down[k]);
          p && p->x >= min_x && p->x <= max_x && p->y >= min_y && p->y <= max_y)
        crossings[i * down.size() + k] = p;
  // -1 marks a side not yet measured, as a support is never negative. The key is the pair of
  // crossings in order, so a side run the other way has its own entry.
  std::vector<double> side_supports(across_down * across_down, -1);
  // Exact bits suffice because the corners are compared with the very crossings they were copied
  // from; nothing is recomputed in between.
  const auto same = [](const Point& a, const Point& b) {
    return std::bit_cast<std::uint64_t>(a.x) == std::bit_cast<std::uint64_t>(b.x) &&
           std::bit_cast<std::uint64_t>(a.y) == std::bit_cast<std::uint64_t>(b.y);
  };
  Winner winner;
  for (std::size_t i = 0; i < across.size(); ++i)
    for (std::size_t j = i + 1; j < across.size(); ++j)
      for (std::size_t k = 0; k < down.size(); ++k)
        for (std::size_t l = k + 1; l < down.size(); ++l) {
          const std::size_t n = down.size();
          // Goes round the quadrilateral: i with k, i with l, j with l, j with k. Each two
          // neighbours share a line, so the sides lie on the lines found.
          const std::array<std::size_t, 4> at = {i * n + k, i * n + l, j * n + l, j * n + k};
          if (std::ranges::any_of(at, [&](std::size_t c) { return !crossings[c]; })) continue;
          const auto quad = order_quad({*crossings[at[0]], *crossings[at[1]], *crossings[at[2]], *crossings[at[3]]});
          if (!quad) continue;
          const double a = area(*quad);
          if (a < min_area) continue;
          // The crossing each corner of the ordered quadrilateral is (the
          // ordering only moves them).
          std::array<std::size_t, 4> corner{};
          bool moved = true;
          for (std::size_t s = 0; s < 4; ++s) {
            const auto* c = std::ranges::find_if(at, [&](std::size_t c) { return same(*crossings[c], (*quad)[s]); });
            moved = moved && c != at.end();
            if (c != at.end()) corner[s] = *c;
          }
          if (!moved) continue;
          std::array<double, 4> supports{};
          bool weak = false;
          for (std::size_t s = 0; s < 4; ++s) {
            double& known = side_supports[corner[s] * across_down + corner[(s + 1) % 4]];
            if (known < 0) known = support(edges, (*quad)[s], (*quad)[(s + 1) % 4]);
            supports[s] = known;
            // One side below 0.55 rejects the quadrilateral, however good the other three are, so
            // a strong mean can't hide a missing side.
            weak = weak || supports[s] < 0.55;
          }
          if (weak) continue;
          const double mean = (supports[0] + supports[1] + supports[2] + supports[3]) / 4;
          // Squaring the mean lets good edges outweigh size: an area of 10000 at 0.9 scores 8100
          // and beats 12000 at 0.8, which scores 7680.
          winner.offer(*quad, a * mean * mean);
        }
  if (!winner.quad()) return std::nullopt;

  // A refinement that fails leaves the winner's own corners, so it can't turn a found sheet into
  // none.
  const Quad corners = refine(edges, *winner.quad()).value_or(*winner.quad());
  Quad out;
  for (std::size_t c = 0; c < 4; ++c) out[c] = to_pixels(corners[c], width, height, grid);
  return out;
}

}  // namespace tavrel::camera::edges
