// Page rasters written as image files: PNG, JPEG and TIFF (both composited
// onto white), from RGBA pixels (four bytes a pixel, colour premultiplied by
// alpha as the renderer delivers it, rows top to bottom).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cos/bytes.h"
#include "create/extract.h"
#include "render/config.h"

namespace tavrel::render {
class Interpreter;
class PageRenderer;
}  // namespace tavrel::render

namespace tavrel::engine::image_export {

enum class ImageFormat : std::uint8_t { Png, Jpeg, Tiff };

using Encoded = std::expected<std::vector<std::uint8_t>, std::string>;

// The PNG gets straight colour back. Chunks IHDR (8-bit RGBA), IDAT and
// IEND only, zlib level 6, the filter chosen row by row.
Encoded encode_png(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);
// 8-bit RGB; `quality` from 1 to 100 (clamped, so 0 counts as 1).
Encoded encode_jpeg(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                    std::uint8_t quality);
// Little-endian 8-bit RGB, uncompressed, strips of about a million bytes,
// resolution 1/1 without a unit.
Encoded encode_tiff(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);
// ceil(1,000,000 / (3 × width)); 1 when one row is longer than that.
std::uint32_t tiff_rows_per_strip(std::uint32_t width);
// The quality is used for JPEG only.
Encoded encode_image(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba, ImageFormat format,
                     std::uint8_t quality);

// What an export needs of a document, taken on the session's thread and
// then used anywhere: edits made afterwards are not seen.
struct ExportSource {
  // Displayed width and height in points, page by page.
  std::vector<std::pair<float, float>> page_sizes;
  render::RenderConfig render_config;
  // The current bytes with generated comment appearances.
  cos::SharedBuffer display_bytes;
  std::size_t page_count = 0;
};

using Text = std::expected<std::string, std::string>;

// Pages of one export run drawn and read by one renderer, on one thread.
class Exporter {
 public:
  // A null interpreter: the real one.
  static Exporter from_source(ExportSource source, std::shared_ptr<const render::Interpreter> interpreter = nullptr);
  Exporter(Exporter&&) noexcept;
  Exporter& operator=(Exporter&&) noexcept;
  ~Exporter();

  // The page's text ("page {n} does not exist", "page {n}: {error}").
  Text text(std::size_t page);
  // Each page's text without trailing white space, followed by a line feed,
  // pages separated by a form feed; the first failure as it is.
  Text text_of(std::span<const std::size_t> pages);
  // The page drawn at `dpi` (bounded to 18..1200 and the renderer's raster
  // limits) and encoded; the quality is used for JPEG only.
  Encoded image(std::size_t page, double dpi, ImageFormat format, std::uint8_t quality);
  // The resolution that image() draws the page at.
  double dpi_used(std::size_t page, double dpi) const;

 private:
  Exporter() = default;
  std::vector<std::pair<float, float>> page_sizes_;
  std::size_t page_count_ = 0;
  std::unique_ptr<render::PageRenderer> renderer_;
};

// The images that the pages (0-based) draw, each image object once, from
// the source's bytes; the document's failure to open as its text.
std::expected<create::extract::ImageExport, std::string> extract_images(const ExportSource& source,
                                                                        std::span<const std::size_t> pages,
                                                                        std::uint32_t min_side);

// "{stem}_Page_{page + 1}_Image_{number, at least four digits}.{extension}".
std::string image_file_name(std::string_view stem, const create::extract::ExtractedImage& image, std::uint64_t number);

}  // namespace tavrel::engine::image_export
