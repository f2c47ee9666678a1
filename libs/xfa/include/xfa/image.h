// Pictures of the form, in the sample layouts the PDF image writer takes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tavrel::xfa::image {

// From 8-bit RGBA (four bytes a pixel; a last partial pixel is ignored):
// one grey byte a pixel (its red byte), for DeviceGray.
std::vector<std::uint8_t> gray_samples(std::span<const std::uint8_t> rgba);
// Red, green and blue of each pixel, alpha dropped, for DeviceRGB.
std::vector<std::uint8_t> rgb_samples(std::span<const std::uint8_t> rgba);

}  // namespace tavrel::xfa::image
