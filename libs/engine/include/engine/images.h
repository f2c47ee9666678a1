// Pictures put into documents: an image file embedded as an image object
// (a sideways JPEG photo turned upright first), and the file chosen for a
// watermark or background made into something a page can draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "cos/bytes.h"
#include "cos/ref.h"
#include "create/error.h"
#include "engine/edit.h"

namespace tavrel::cos {
class Document;
}

namespace tavrel::engine {

// A new object of the document with its natural size in points.
struct Placed {
  cos::ObjRef ref;
  double width = 0;
  double height = 0;
};

struct MarkSource {
  Placed placed;
  bool is_image = false;
};

// Embeds the image file; a JPEG whose EXIF orientation is not upright is
// decoded, turned and encoded again first (up to 64 Mi pixels; any failure
// there keeps the given bytes).
std::expected<Placed, create::CreateError> embed_image(cos::Document& doc, std::string_view name,
                                                       std::span<const std::uint8_t> bytes);

// A PDF file ("%PDF-" within its first 1024 bytes) gives one of its pages,
// any other file an image.
std::expected<MarkSource, EditError> mark_source(cos::Document& doc, const MarkFile& file);

}  // namespace tavrel::engine
