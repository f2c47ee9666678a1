// Clearing the pixels of an image XObject that lie under redaction marks:
// the samples whose pixel centres fall inside a mark are overwritten in the
// decoded data and the image is written back as a new Flate stream. The
// image object itself is never changed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "content/matrix.h"
#include "cos/document.h"
#include "redact/marks.h"

namespace tavrel::redact::image {

// At most this many pixels are cleared in one image; larger ones are removed
// whole by the caller, before anything is decoded.
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 26;
// The decoded data of one image may take at most this many bytes.
inline constexpr std::uint64_t kDecodeBound = std::uint64_t{1} << 30;

// None: the image cannot be cleared (a filter that cannot be decoded and
// written back, an unsupported or malformed format, too many pixels, data
// that fail to decode or are too short). Some(none): no pixel centre lies
// under a mark. Some(stream): the replacement, every entry of the image's
// dictionary kept but /Length and /DecodeParms, Flate-compressed.
using Outcome = std::optional<std::optional<cos::Stream>>;

// The image painted with `placement` (mapping its unit square into the
// marks' space) under `rects`. The document is only read, for the colour
// space.
Outcome clear(const cos::Document& doc, const cos::Stream& image, const content::Matrix& placement,
              std::span<const Rect> rects);

// As clear, and the image's soft mask (/SMask, cleared to 0) or stencil mask
// (a /Mask stream, cleared to the value that leaves the page unpainted) is
// cleared under the same pixels and added to the document as a new object
// that the replacement names, so that no shape stays readable in a mask.
// A mask that cannot be cleared makes the whole image one that cannot be.
Outcome clear_with_masks(cos::Document& doc, const cos::Stream& image, const content::Matrix& placement,
                         std::span<const Rect> rects);

}  // namespace tavrel::redact::image
