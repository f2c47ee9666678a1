// The part of a picture inside four corners mapped onto an upright
// rectangle: the perspective undone, sampled bilinearly, composited over
// white.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "geom/perspective.h"

namespace tavrel::camera {

// An RGB picture, 3 bytes a pixel, rows top to bottom.
struct Rgb {
  std::vector<std::uint8_t> bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The straightened picture of `pixels` (RGBA, premultiplied) inside the
// corners (picture pixels, any order): as wide as the longer of the top and
// bottom sides and as high as the longer of the left and right ones, shrunk
// to at most 40 megapixels. Fails with the text to show.
std::expected<Rgb, std::string> warp(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                                     const geom::perspective::Quad& corners);

}  // namespace tavrel::camera
