// Small image files made by the tests: PNG through libpng, TIFF through
// libtiff, anything else through ImageMagick; and one-page PDF files that
// show an image, for the peer tools.
#pragma once

#include <png.h>
#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cos/document.h"
#include "cos/ref.h"

namespace tavrel::create::testing {

using Bytes = std::vector<std::uint8_t>;

struct PngSpec {
  std::uint32_t width = 1, height = 1;
  int colour_type = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  Bytes samples;  // rows as PNG stores them, unfiltered, without padding between rows
  std::vector<png_color> palette;
  Bytes transparency;  // tRNS entries of a palette
  std::optional<std::pair<std::uint32_t, std::uint32_t>> phys;
  int phys_unit = PNG_RESOLUTION_METER;
  std::optional<Bytes> icc;
  bool interlaced = false;
};
Bytes png(const PngSpec& spec);

struct TiffPage {
  std::uint32_t width = 1, height = 1;
  std::uint16_t samples = 1, bits = 8, photometric = PHOTOMETRIC_MINISBLACK;
  std::uint16_t format = SAMPLEFORMAT_UINT, compression = COMPRESSION_NONE;
  Bytes data;  // contiguous rows, padded to whole bytes
  std::optional<float> x_resolution;
  std::uint16_t unit = RESUNIT_INCH;
  std::vector<std::uint16_t> extra;  // ExtraSamples
  bool palette = false;
};
Bytes tiff(const std::vector<TiffPage>& pages);

// A fresh folder under the system's temporary folder, removed at the end.
struct TempDir {
  std::filesystem::path path;
  TempDir();
  ~TempDir();
};

Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const Bytes& bytes);
// Runs ImageMagick's convert with these arguments; its standard output.
Bytes magick(const std::vector<std::string>& args);
// A program's standard output; empty on failure (with a test failure).
std::string run(std::vector<std::string> argv);

// A one-page file whose page shows the image at its natural size.
Bytes page_with_image(cos::Document doc, cos::ObjRef image, double width, double height);

}  // namespace tavrel::create::testing
