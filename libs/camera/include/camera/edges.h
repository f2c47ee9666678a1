// The four corners of a photographed sheet of paper in a rendered page
// picture: grey cells, edges, a Hough transform voting near each edge's own
// direction, quadrilaterals of two near-horizontal and two near-vertical
// lines judged by how well edges follow their sides, and a least-squares
// refinement of the winner. Deterministic: the same pixels give the same
// corners on every machine.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "geom/perspective.h"

namespace tavrel::camera::edges {

// A grey picture, 0 black to 255 white, row by row.
struct Grey {
  std::vector<float> cells;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The gradient of one grey cell: its length and its angle from atan2(gy, gx)
// in image axes (y downwards).
struct Edge {
  float magnitude = 0;
  float direction = 0;
};

// The picture in grey cells of at most 400 along the longer side, each the
// mean of a square of pixels (transparent pixels count as white).
Grey grey_cells(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height);

// A point of the cell grid back in the picture's pixels: the cell's centre
// scaled by the pixels a cell spans.
geom::perspective::Point to_pixels(geom::perspective::Point cell, std::uint32_t width, std::uint32_t height,
                                   const Grey& grid);

// The cells that hold an edge after thinning; the others are empty.
struct EdgeCells {
  std::vector<std::optional<Edge>> cells;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  // The cell nearest (x, y); null outside the grid.
  const std::optional<Edge>* at(double x, double y) const;
};

// The candidate kept while quadrilaterals are judged in the order they are
// met: a later one wins only with a strictly higher score.
class Winner {
 public:
  void offer(const geom::perspective::Quad& quad, double score);
  const std::optional<geom::perspective::Quad>& quad() const { return quad_; }

 private:
  std::optional<geom::perspective::Quad> quad_;
  double score_ = 0;
};

// The winner's four sides fitted to the edges along them and met again: all
// four or none, and none when a corner would move more than 6 cells (the
// winner's own corners stand then).
std::optional<geom::perspective::Quad> refine(const EdgeCells& edges, const geom::perspective::Quad& winner);

// The 3 x 3 blur 1 2 1 / 2 4 2 / 1 2 1, borders clamped to the edge.
Grey blur(const Grey& grey);

// The sheet's corners in the picture's pixels (RGBA, premultiplied, rows top
// to bottom), top-left first and then clockwise on screen; none when the
// input is unusable or no quadrilateral convinces.
std::optional<geom::perspective::Quad> detect_document(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                       std::uint32_t height);

}  // namespace tavrel::camera::edges
