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

// The 3 x 3 blur 1 2 1 / 2 4 2 / 1 2 1, borders clamped to the edge.
Grey blur(const Grey& grey);

// The sheet's corners in the picture's pixels (RGBA, premultiplied, rows top
// to bottom), top-left first and then clockwise on screen; none when the
// input is unusable or no quadrilateral convinces.
std::optional<geom::perspective::Quad> detect_document(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                       std::uint32_t height);

}  // namespace tavrel::camera::edges
