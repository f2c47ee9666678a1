// Images out of a PDF: each image object that pages draw becomes a file of
// its own, stored JPEG data as it is ("jpg") and everything else decoded to
// 8-bit RGB with optional alpha and written as PNG ("png"). An image that
// cannot be exported gives a short reason instead; nothing here changes the
// document.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "cos/object.h"
#include "cos/ref.h"

namespace tavrel::cos {
class Document;
}

namespace tavrel::create::extract {

struct ExtractedImage {
  std::vector<std::uint8_t> bytes;
  // "jpg" or "png", no dot.
  std::string extension;
  // As given in the page list: 0-based; the first page the image was met on.
  std::size_t page = 0;
  cos::ObjRef object;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct SkippedImage {
  std::size_t page = 0;
  cos::ObjRef object;
  std::string reason;
};

struct ImageExport {
  std::vector<ExtractedImage> images;
  std::vector<SkippedImage> skipped;
};

// A file's bytes and its extension.
struct ImageFile {
  std::vector<std::uint8_t> bytes;
  std::string extension;
};

// A file, or why the image cannot be exported.
using Exported = std::expected<ImageFile, std::string>;

// The images that the pages (0-based indices, order and repeats the
// caller's; indices past the end passed over) draw, also inside forms
// nested up to 12 deep; each image object once, with the first page it was
// found on. Images whose shorter side is below `min_side` are passed over.
ImageExport extract_images(const cos::Document& doc, std::span<const std::size_t> pages, std::uint32_t min_side);

// The image object `ref` as a file; "not an image" for anything else.
Exported image_file(const cos::Document& doc, cos::ObjRef ref);

// One image stream as a file.
Exported image(const cos::Document& doc, const cos::Stream& stream);

// Appends the image references that `resources` leads to (through forms,
// each form once per `visited`), nothing beyond depth 12.
void collect(const cos::Document& doc, const cos::Dict& resources, int depth, std::set<cos::ObjRef>& visited,
             std::vector<cos::ObjRef>& out);

// The names of the direct /Filter value, in order.
std::vector<std::string> filters(const cos::Dict& dict);

// The colour space of an image as far as export understands it.
struct Space {
  enum class Kind : std::uint8_t { Gray, Rgb, Cmyk, Indexed };
  Kind kind = Kind::Gray;
  // Indexed only.
  std::vector<std::uint8_t> lookup;
  std::shared_ptr<const Space> base;

  // 1, 3, 4, 1.
  unsigned components() const;
};

// The space of a /ColorSpace value (null: none), or why it is not usable.
std::expected<Space, std::string> space(const cos::Document& doc, const cos::Object* value);

// One byte a sample (16-bit samples cut to their high byte, 1-, 2- and 4-bit
// ones kept raw), rows starting on byte boundaries; none when `data` is
// shorter than the rows need. `bits` is 1, 2, 4, 8 or 16.
std::optional<std::vector<std::uint8_t>> unpack(std::span<const std::uint8_t> data, std::uint32_t width,
                                                std::uint32_t height, unsigned components, unsigned bits);

// The 8-bit alpha plane of a soft mask or mask stream, resampled to
// width × height when its own size differs; none when it cannot be read.
std::optional<std::vector<std::uint8_t>> gray_plane(const cos::Document& doc, const cos::Stream& mask,
                                                    std::uint32_t width, std::uint32_t height);

// 8-bit RGB (and, when given, alpha: 0 transparent) as a PNG file with
// only IHDR, IDAT and IEND, deflated in the fastest mode.
std::expected<std::vector<std::uint8_t>, std::string> png(std::uint32_t width, std::uint32_t height,
                                                          std::span<const std::uint8_t> rgb,
                                                          std::optional<std::span<const std::uint8_t>> alpha);

}  // namespace tavrel::create::extract
