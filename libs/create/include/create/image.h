// Image files written into a document as image objects. JPEG and JPEG 2000
// files are never decoded: their headers are read and the file becomes the
// stream data. PNG, TIFF, GIF and BMP files are decoded into 8-bit samples
// (1-bit for bilevel TIFF) and compressed with Flate; alpha that is not
// fully opaque becomes a soft mask, and equal ICC profiles are written once
// per document.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cos/object.h"
#include "cos/ref.h"
#include "create/error.h"

namespace tavrel::cos {
class Document;
}

namespace tavrel::create {

using ByteView = std::span<const std::uint8_t>;

// Dots per inch on each axis; 72 when the file gives none.
struct Resolution {
  double x = 72;
  double y = 72;
  friend bool operator==(const Resolution&, const Resolution&) = default;
};

struct SoftMask {
  cos::Dict dict;
  cos::Buffer data;  // one 8-bit alpha sample a pixel
};

// One image read from a file, ready to be written. Samples run row by row
// from the top, components interleaved, 8 bits each without row padding;
// only bilevel TIFF rows are 1 bit a pixel, padded to whole bytes.
struct Embedded {
  // ColorSpace, BitsPerComponent, Filter and (inverted CMYK JPEG) Decode, in
  // the reader's order.
  cos::Dict dict;
  // The samples, or the whole file for JPEG and JPEG 2000.
  cos::Buffer data;
  std::optional<SoftMask> soft_mask;
  std::optional<cos::Buffer> icc_profile;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Resolution resolution;
  // The data is already compressed by the image's own codec and stays as it is.
  bool encoded = false;
  // How the stored image is turned to be seen upright, numbered as the TIFF
  // and EXIF Orientation tag numbers it (1 as stored, 6 a quarter turn
  // clockwise, 2, 4, 5 and 7 mirrored). Pixels stay as stored; the page
  // turns them when it draws the image.
  std::uint8_t orientation = 1;
};

// ICC profiles already written into one document, found again by equal bytes.
struct ProfileCache {
  std::vector<std::pair<cos::Buffer, cos::ObjRef>> entries;
};

// Every image of the file in file order (several only for a multi-page TIFF).
// Fails with CreateError::File under `name`; nothing is written.
CreateResult<std::vector<Embedded>> embed(std::string_view name, ByteView bytes);

// Writes the image (and its soft mask and a profile the cache does not hold
// yet) into the document; the image object's reference.
cos::ObjRef add_image(cos::Document& doc, Embedded image, ProfileCache& profiles);

struct PlacedImage {
  cos::ObjRef ref;
  double width = 0;  // points: pixels × 72 ÷ resolution
  double height = 0;
};

// The first image of the file, written with a fresh profile cache.
CreateResult<PlacedImage> image_xobject(cos::Document& doc, std::string_view name, ByteView bytes);

// --- The reading steps, one format each ---

// A resolution read from a file is believed when it is finite and from 1 to
// 10,000 dots per inch; anything else is a damaged or absurd value.
inline constexpr double kMaxResolution = 10000;
bool usable_resolution(double dpi);

// What a photo's EXIF data says about its main image: the Orientation (1 to
// 8; 1 when missing or out of range) and the resolution, when both axes are
// given in inches or centimetres and are usable.
struct Exif {
  std::uint8_t orientation = 1;
  std::optional<Resolution> resolution;
  friend bool operator==(const Exif&, const Exif&) = default;
};
// TIFF-structured EXIF data: a JPEG APP1 segment after its "Exif" and two
// zero bytes, or a PNG eXIf chunk. Only the 0th directory is read, within
// the data given; damaged data gives the defaults, never an error.
Exif read_exif(ByteView tiff);

// A JPEG file from its marker segments (no sample is decoded).
CreateResult<Embedded> jpeg(std::string_view name, ByteView bytes);

// One ICC_PROFILE chunk of an APP2 segment.
struct IccChunk {
  std::uint8_t sequence = 0;
  std::uint8_t count = 0;
  ByteView data;
};
// The joined profile when the chunks are exactly 1 to N of N; else none.
std::optional<cos::Buffer> jpeg_icc(std::vector<IccChunk> chunks);

// A JPEG 2000 file or bare codestream from its header boxes or SIZ marker.
CreateResult<Embedded> jpx(std::string_view name, ByteView bytes);

struct Jp2Box {
  std::string type;  // four bytes
  ByteView content;
};
// One level of JP2 boxes.
std::vector<Jp2Box> jp2_boxes(ByteView bytes);

// GIF (first frame) and BMP through the general decoder, as RGBA at 72 dpi.
enum class DecodedFormat : std::uint8_t { Gif, Bmp };
CreateResult<Embedded> decoded(std::string_view name, ByteView bytes, DecodedFormat format);

// RGBA pixels (whole four-byte pixels only) as gray or RGB samples with a
// soft mask when some alpha is not 255.
Embedded rgba_image(ByteView rgba, std::uint32_t width, std::uint32_t height, Resolution resolution);

}  // namespace tavrel::create
