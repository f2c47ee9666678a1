// Small image files made by the tests: PNG through libpng, TIFF through
// libtiff, JPEG through libjpeg-turbo, anything else through ImageMagick; and one-page PDF files that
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
  std::optional<Bytes> exif;  // an eXIf chunk before the image data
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
  std::optional<std::uint16_t> orientation;
};
Bytes tiff(const std::vector<TiffPage>& pages);

// A baseline JPEG through libjpeg-turbo at quality 95: RGB rows from the
// top, a JFIF segment (units and densities as given) unless `jfif` is false,
// and the EXIF data, when given, as an APP1 segment after it.
struct JpegSpec {
  std::uint32_t width = 1, height = 1;
  Bytes rgb;
  bool jfif = true;
  std::uint8_t units = 0;
  std::uint16_t x_density = 1, y_density = 1;
  std::optional<Bytes> exif;
};
Bytes jpeg_photo(const JpegSpec& spec);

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

// A page as pdftoppm draws it: RGB, or gray, bytes from the top.
struct Drawn {
  std::uint32_t width = 0, height = 0;
  Bytes rgb;
};
// A binary PPM (P6) or PGM (P5) read back.
Drawn read_pnm(const Bytes& file);
// The first page of the file drawn at `dpi` by pdftoppm.
Drawn draw(const TempDir& dir, const Bytes& pdf, double dpi, bool gray = false);

// A one-page file whose page shows the image at its natural size.
Bytes page_with_image(cos::Document doc, cos::ObjRef image, double width, double height);

}  // namespace tavrel::create::testing
