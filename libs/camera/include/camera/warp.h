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

// A straightened picture's size in pixels.
struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// The size the corners (picture pixels, any order) straighten to: as wide as
// the longer of the top and bottom sides and as high as the longer of the
// left and right ones, shrunk to at most 40 megapixels, each side at least
// one pixel. Fails with the text to show.
std::expected<Size, std::string> straightened_size(const geom::perspective::Quad& corners);

// The straightened picture of `pixels` (RGBA, premultiplied) inside the
// corners, of their straightened_size. Fails with the text to show.
std::expected<Rgb, std::string> warp(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                                     const geom::perspective::Quad& corners);

}  // namespace tavrel::camera
