#include "xfa/image.h"

namespace tavrel::xfa::image {

std::vector<std::uint8_t> gray_samples(std::span<const std::uint8_t> rgba) {
  std::vector<std::uint8_t> out;
  out.reserve(rgba.size() / 4);
  for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) out.push_back(rgba[i]);
  return out;
}

std::vector<std::uint8_t> rgb_samples(std::span<const std::uint8_t> rgba) {
  std::vector<std::uint8_t> out;
  out.reserve(rgba.size() / 4 * 3);
  for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) out.insert(out.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
  return out;
}

}  // namespace tavrel::xfa::image
