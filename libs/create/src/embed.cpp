// Choosing the reader by the first bytes, and writing an image record into a
// document as an image object with its soft mask and ICC profile.
#include <algorithm>
#include <cstring>

#include "cos/document.h"
#include "create/image.h"
#include "filters/filters.h"
#include "read_util.h"
#include "readers.h"

namespace tavrel::create {

using detail::begins;
using detail::file_error;

namespace {

// Picks a reader for an image file by its leading bytes and writes the result into a document. The
// two halves are separate: embed gives records that touch no document, and add_image turns one
// record into a stream object that refers to its mask and profile as objects of their own. GIF and
// BMP pass through rgba_image, which reduces their pixels to gray or RGB samples plus an optional
// mask. image_xobject runs both halves for the first image of a file.
constexpr const char* kUnknownImage = "use a PNG, JPEG, JPEG 2000, TIFF, GIF or BMP image";

// Decoded samples are compressed at zlib's fastest level: a photo's noise
// leaves the higher levels little to find, and a large picture must still
// be placed at once.
constexpr int kSampleLevel = 1;

// The samples as a Flate stream (FlateDecode, no DecodeParms).
cos::Stream samples_stream(cos::Dict dict, ByteView samples) {
  dict.set("Filter", cos::Object::name("FlateDecode"));
  // The samples are compressed without a predictor, so leftover parameters could make a viewer
  // undo one that was never applied.
  dict.remove("DecodeParms");
  return cos::Stream::from_raw(std::move(dict), filters::encode_flate(samples, kSampleLevel));
}

// Wraps the result of a single-image reader in the list that embed returns; an error passes
// through unchanged.
template <class T>
CreateResult<std::vector<Embedded>> one(CreateResult<T> image) {
  if (!image) return std::unexpected(image.error());
  std::vector<Embedded> images;
  images.push_back(std::move(*image));
  return images;
}

// Sets no Filter, because samples_stream adds it when the mask is written.
cos::Dict mask_dict(std::uint32_t width, std::uint32_t height) {
  cos::Dict d;
  d.set("Type", cos::Object::name("XObject"));
  d.set("Subtype", cos::Object::name("Image"));
  d.set("Width", width);
  d.set("Height", height);
  d.set("ColorSpace", cos::Object::name("DeviceGray"));
  d.set("BitsPerComponent", 8);
  return d;
}

// An ICC profile that fits the image's component count, as the header says.
bool profile_fits(const cos::Buffer& profile, int components) {
  // The length check covers the fixed 128-byte ICC header, so the reads at 16 and 36 stay inside
  // the buffer.
  if (profile.size() < 128 || std::memcmp(profile.data() + 36, "acsp", 4) != 0) return false;
  // The profile's colour space is a four-byte field, hence the space after RGB. A component count
  // of 0 matches nothing.
  const char* want = components == 1 ? "GRAY" : components == 3 ? "RGB " : components == 4 ? "CMYK" : nullptr;
  return want && std::memcmp(profile.data() + 16, want, 4) == 0;
}

}  // namespace

namespace detail {

// Shared with the PNG and TIFF readers: alpha kept as a soft mask only when
// some pixel is not fully opaque.
std::optional<SoftMask> soft_mask_of(cos::Buffer alpha, std::uint32_t width, std::uint32_t height) {
  // An empty buffer also counts as opaque and gives no mask.
  if (std::all_of(alpha.begin(), alpha.end(), [](std::uint8_t a) { return a == 255; })) return std::nullopt;
  return SoftMask{mask_dict(width, height), std::move(alpha)};
}

}  // namespace detail

CreateResult<std::vector<Embedded>> embed(std::string_view name, ByteView bytes) {
  // Must come first, as the next test reads two bytes directly.
  if (bytes.size() < 2) return file_error(name, kUnknownImage);
  if (bytes[0] == 0xFF && bytes[1] == 0xD8) return one(jpeg(name, bytes));
  if (begins(bytes, "\x89PNG\r\n\x1A\n")) return one(detail::read_png(name, bytes));
  // The explicit lengths keep the zero bytes in the signatures; a view made from the bare literal
  // would stop at the first one.
  if (begins(bytes, std::string_view("II*\0", 4)) || begins(bytes, std::string_view("MM\0*", 4)))
    return detail::read_tiff(name, bytes);
  if (begins(bytes, "BM")) return one(decoded(name, bytes, DecodedFormat::Bmp));
  if (begins(bytes, "GIF87a") || begins(bytes, "GIF89a")) return one(decoded(name, bytes, DecodedFormat::Gif));
  if (begins(bytes, std::string_view("\0\0\0\x0CjP  \r\n\x87\n", 12)) || begins(bytes, "\xFF\x4F\xFF\x51"))
    return one(jpx(name, bytes));
  return file_error(name, kUnknownImage);
}

CreateResult<Embedded> decoded(std::string_view name, ByteView bytes, DecodedFormat format) {
  auto rgba = format == DecodedFormat::Gif ? detail::decode_gif(bytes) : detail::decode_bmp(bytes);
  if (!rgba) return file_error(name, std::move(rgba.error()));
  return rgba_image(rgba->pixels, rgba->width, rgba->height, {});
}

Embedded rgba_image(ByteView rgba, std::uint32_t width, std::uint32_t height, Resolution resolution) {
  // The division drops a trailing partial pixel. The caller must pass width * height pixels, as
  // the sides are not compared with the data here.
  const std::size_t pixels = rgba.size() / 4;
  bool gray = true;
  bool opaque = true;
  for (std::size_t p = 0; p < pixels; ++p) {
    const std::uint8_t* px = rgba.data() + 4 * p;
    // One coloured pixel makes the whole image RGB, even if that pixel is fully transparent.
    gray = gray && px[0] == px[1] && px[1] == px[2];
    opaque = opaque && px[3] == 255;
  }
  Embedded image;
  const std::size_t channels = gray ? 1 : 3;
  image.data.resize(pixels * channels);
  // For gray only the first byte of a pixel is copied, as the three are equal: (10, 10, 10, 255)
  // and (200, 200, 200, 128) give the samples 10, 200 and the mask 255, 128.
  for (std::size_t p = 0; p < pixels; ++p) std::memcpy(image.data.data() + p * channels, rgba.data() + 4 * p, channels);
  if (!opaque) {
    cos::Buffer alpha(pixels);
    for (std::size_t p = 0; p < pixels; ++p) alpha[p] = rgba[4 * p + 3];
    image.soft_mask = SoftMask{mask_dict(width, height), std::move(alpha)};
  }
  image.dict.set("ColorSpace", cos::Object::name(gray ? "DeviceGray" : "DeviceRGB"));
  image.dict.set("BitsPerComponent", 8);
  image.width = width;
  image.height = height;
  image.resolution = resolution;
  return image;
}

cos::ObjRef add_image(cos::Document& doc, Embedded image, ProfileCache& profiles) {
  cos::Dict dict = std::move(image.dict);
  dict.set("Type", cos::Object::name("XObject"));
  dict.set("Subtype", cos::Object::name("Image"));
  dict.set("Width", image.width);
  dict.set("Height", image.height);

  const auto space = dict.name("ColorSpace");
  const std::string device(space.value_or(""));
  // A colour space other than these three device names counts as 0 components, so it never takes
  // the profile below.
  const int components = device == "DeviceGray" ? 1 : device == "DeviceRGB" ? 3 : device == "DeviceCMYK" ? 4 : 0;
  // A profile that doesn't fit is left out without an error, and the image keeps its device colour
  // space.
  if (image.icc_profile && profile_fits(*image.icc_profile, components)) {
    auto& entries = profiles.entries;
    // Equal bytes include an equal colour space field, so the N and Alternate of a cached profile
    // object suit this image too.
    auto it =
        std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == *image.icc_profile; });
    cos::ObjRef profile;
    if (it != entries.end()) {
      profile = it->second;
    } else {
      cos::Dict icc;
      icc.set("N", components);
      icc.set("Alternate", cos::Object::name(device));
      profile = {doc.add(cos::Object(cos::Stream::flate(std::move(icc), *image.icc_profile))), 0};
      // The bytes move into the cache only after the stream has been built from them.
      entries.emplace_back(std::move(*image.icc_profile), profile);
    }
    dict.set("ColorSpace", cos::Array{cos::Object::name("ICCBased"), profile});
  }
  if (image.soft_mask) {
    // The mask goes into the document first because the image dictionary needs its object number.
    const std::uint32_t mask =
        doc.add(cos::Object(samples_stream(std::move(image.soft_mask->dict), image.soft_mask->data)));
    image.soft_mask.reset();
    dict.set("SMask", cos::ObjRef{mask, 0});
  }
  // Encoded data keeps the Filter its reader set; a second Flate pass through samples_stream would
  // replace that entry.
  cos::Stream stream = image.encoded ? cos::Stream::from_raw(std::move(dict), std::move(image.data))
                                     : samples_stream(std::move(dict), image.data);
  // Lets go of the uncompressed samples before the document takes the finished stream.
  image.data = {};
  return {doc.add(cos::Object(std::move(stream))), 0};
}

CreateResult<PlacedImage> image_xobject(cos::Document& doc, std::string_view name, ByteView bytes) {
  auto images = embed(name, bytes);
  if (!images) return std::unexpected(images.error());
  if (images->empty()) return file_error(name, "the file has no image");
  Embedded& first = images->front();
  // The size is worked out before the record is moved into add_image.
  const double width = first.width * 72.0 / first.resolution.x;
  const double height = first.height * 72.0 / first.resolution.y;
  ProfileCache profiles;
  const cos::ObjRef ref = add_image(doc, std::move(first), profiles);
  return PlacedImage{ref, width, height};
}

}  // namespace tavrel::create
