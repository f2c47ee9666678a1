// What the peer pdfimages says of a file's images: the rows of its -list
// output, and the pixels of the PNG files it writes.
#pragma once

#include <png.h>

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::create::testing {

struct ListedImage {
  std::uint32_t page = 0;  // 1-based
  std::string num;         // the number in pdfimages' file names
  std::string type, color, bpc, enc;
  std::uint32_t object = 0;  // 0 for an inline image
};

inline std::vector<ListedImage> listed_images(const std::string& listing) {
  std::vector<ListedImage> rows;
  std::istringstream lines(listing);
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    if (w.size() < 12) continue;
    ListedImage row{0, w[1], w[2], w[5], w[7], w[8], 0};
    std::from_chars(w[0].data(), w[0].data() + w[0].size(), row.page);
    std::from_chars(w[10].data(), w[10].data() + w[10].size(), row.object);
    rows.push_back(std::move(row));
  }
  return rows;
}

// RGB of a PNG file, alpha dropped; empty when it cannot be read.
inline std::vector<std::uint8_t> rgb_of(const std::vector<std::uint8_t>& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> out(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
  return out;
}

// The name pdfimages gives its n-th file.
inline std::string pdfimages_name(std::uint32_t n, std::string_view ext) { return fmt::format("img-{:03}.{}", n, ext); }

}  // namespace tavrel::create::testing
