// JPEG and JPEG 2000 files are embedded as they are: only their headers are
// read, within the bytes given, and no sample is decoded. A JPEG's EXIF data
// gives its orientation, and its resolution where JFIF gives none.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "create/image.h"
#include "read_util.h"

namespace tavrel::create {

using detail::be16;
using detail::be32;
using detail::be64;
using detail::begins;
using detail::file_error;

namespace {

// The whole file becomes the stream data, compressed by its own codec.
Embedded stored_as_is(Embedded image, ByteView bytes, std::uint32_t width, std::uint32_t height,
                      Resolution resolution) {
  image.data.assign(bytes.begin(), bytes.end());
  image.width = width;
  image.height = height;
  image.resolution = resolution;
  image.encoded = true;
  return image;
}

}  // namespace

// Collects what the segments before the first scan tell and settles it after the loop, so their
// order in the file doesn't matter. The loop keeps i at or below n, so n - i can't wrap.
CreateResult<Embedded> jpeg(std::string_view name, ByteView bytes) {
  const std::size_t n = bytes.size();
  if (n < 4) return file_error(name, "not a JPEG file");
  // The JFIF density wins over the EXIF resolution; neither gives 72.
  std::optional<Resolution> jfif;
  std::optional<Exif> exif;
  bool adobe = false;
  bool have_frame = false;
  std::uint32_t width = 0, height = 0, components = 0;
  std::vector<IccChunk> chunks;
  std::size_t i = 2;
  for (;;) {
    while (i < n && bytes[i] != 0xFF) ++i;
    // Running out of markers isn't an error in itself; the check for a frame header below decides.
    if (i >= n) break;
    while (i < n && bytes[i] == 0xFF) ++i;
    if (i >= n) return file_error(name, "truncated JPEG marker");
    const std::uint8_t code = bytes[i++];
    // End of image or start of scan: compressed samples follow the latter, so the headers end
    // here.
    if (code == 0xD9 || code == 0xDA) break;
    // These markers stand alone, with no length after them.
    if (code == 0x01 || code == 0xD8 || (code >= 0xD0 && code <= 0xD7)) continue;
    if (n - i < 2) return file_error(name, "truncated JPEG segment length");
    const std::size_t length = be16(bytes, i);
    if (length < 2) return file_error(name, "invalid JPEG segment length");
    if (length > n - i) return file_error(name, "truncated JPEG segment");
    // The length counts its own two bytes: 16 means 14 bytes of payload.
    const ByteView payload = bytes.subspan(i + 2, length - 2);
    i += length;
    if (code == 0xE0 && payload.size() >= 12 && begins(payload, std::string_view("JFIF\0", 5))) {
      // Units 1 are dots per inch, 2 dots per centimetre; 0 gives only the
      // aspect ratio.
      const double scale = payload[7] == 1 ? 1.0 : payload[7] == 2 ? 2.54 : 0.0;
      // 118 dots per centimetre become 299.72 per inch. Units 0 make both values zero.
      const Resolution found{be16(payload, 8) * scale, be16(payload, 10) * scale};
      if (usable_resolution(found.x) && usable_resolution(found.y)) jfif = found;
    } else if (code == 0xE1 && !exif && begins(payload, std::string_view("Exif\0\0", 6))) {
      exif = read_exif(payload.subspan(6));
    } else if (code == 0xE2 && payload.size() >= 14 && begins(payload, std::string_view("ICC_PROFILE\0", 12))) {
      // After the 12-byte identifier come the chunk's number and the count of chunks, then its
      // share of the profile.
      chunks.push_back({payload[12], payload[13], payload.subspan(14)});
    } else if (code == 0xEE && payload.size() >= 5 && begins(payload, "Adobe")) {
      adobe = true;
    } else if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC && !have_frame) {
      // Six bytes hold the precision, height, width and number of components. Only the first frame
      // header counts.
      if (payload.size() < 6) return file_error(name, "bad frame header");
      // Readers show DCT data of any other precision badly or not at all.
      if (payload[0] != 8) return file_error(name, fmt::format("{}-bit JPEG images aren't supported", payload[0]));
      have_frame = true;
      height = be16(payload, 1);
      width = be16(payload, 3);
      components = payload[5];
    }
  }
  if (!have_frame || width == 0 || height == 0) return file_error(name, "no image size");
  const char* space = components == 1 ? "DeviceGray" : components == 3 ? "DeviceRGB" : "DeviceCMYK";
  if (components != 1 && components != 3 && components != 4)
    return file_error(name, fmt::format("{} colour components are not supported", components));

  Embedded image;
  // Adobe's CMYK samples are stored inverted; this array turns each back, so that 255 reads as no
  // ink.
  if (components == 4 && adobe) image.dict.set("Decode", cos::Array{1, 0, 1, 0, 1, 0, 1, 0});
  image.dict.set("ColorSpace", cos::Object::name(space));
  image.dict.set("BitsPerComponent", 8);
  image.dict.set("Filter", cos::Object::name("DCTDecode"));
  // An incomplete profile is dropped without failing the image.
  image.icc_profile = jpeg_icc(std::move(chunks));
  if (exif) image.orientation = exif->orientation;
  const Resolution resolution = jfif ? *jfif : exif && exif->resolution ? *exif->resolution : Resolution{};
  return stored_as_is(std::move(image), bytes, width, height, resolution);
}

// Joins the chunks by number, counted from 1. Chunks 2, 1 and 3, each with a count of 3, make a
// profile; a gap, a repeated number or a differing count gives none.
std::optional<cos::Buffer> jpeg_icc(std::vector<IccChunk> chunks) {
  if (chunks.empty()) return std::nullopt;
  const std::size_t expected = chunks.front().count;
  if (chunks.size() != expected) return std::nullopt;
  std::stable_sort(chunks.begin(), chunks.end(),
                   [](const IccChunk& a, const IccChunk& b) { return a.sequence < b.sequence; });
  cos::Buffer profile;
  for (std::size_t k = 0; k < chunks.size(); ++k) {
    if (chunks[k].sequence != k + 1 || chunks[k].count != expected) return std::nullopt;
    profile.insert(profile.end(), chunks[k].data.begin(), chunks[k].data.end());
  }
  return profile;
}

// Splits one level of boxes; for nested ones, call it again on a box's content. The contents are
// views into `bytes`, which must outlive them. A damaged tail ends the list without an error,
// keeping the boxes found so far.
std::vector<Jp2Box> jp2_boxes(ByteView bytes) {
  std::vector<Jp2Box> boxes;
  std::size_t offset = 0;
  const std::size_t n = bytes.size();
  while (n - offset >= 8) {
    std::uint64_t length = be32(bytes, offset);
    std::size_t header = 8;
    // Length 1 means the real length is in the eight bytes after the type; 0 means the box runs to
    // the end.
    if (length == 1) {
      if (n - offset < 16) break;
      length = be64(bytes, offset + 8);
      header = 16;
    } else if (length == 0) {
      length = n - offset;
    }
    // The length includes the header, so a smaller one is damage; stopping also keeps the loop
    // from standing still.
    if (length < header) break;
    // A box that claims more than there is gets cut at the end: at offset 40 of 100 bytes, length
    // 200 ends at 100. The comparison is made in 64 bits, before the cast.
    const std::size_t end = length > n - offset ? n : offset + static_cast<std::size_t>(length);
    if (end <= offset) break;
    const auto type = bytes.subspan(offset + 4, 4);
    boxes.push_back({std::string(type.begin(), type.end()), bytes.subspan(offset + header, end - offset - header)});
    offset = end;
  }
  return boxes;
}

namespace {

// The pointer leads into `boxes` and holds only while that vector lives unchanged; null when there
// is no such box.
const Jp2Box* first_box(const std::vector<Jp2Box>& boxes, std::string_view type) {
  auto it = std::find_if(boxes.begin(), boxes.end(), [&](const Jp2Box& b) { return b.type == type; });
  return it == boxes.end() ? nullptr : &*it;
}

// A "resc" or "resd" box: grid points per metre as numerator, denominator and
// a power of ten, vertical first.
Resolution capture_resolution(ByteView content) {
  if (content.size() < 10) return {};
  auto axis = [&](std::size_t at, std::size_t exponent_at) {
    const double d = be16(content, at + 2);
    // A zero denominator gives 0, which the test below turns into the default resolution.
    if (d == 0) return 0.0;
    // 11811 over 1 with exponent 0 is 11811 points per metre, about 300 per inch. The exponent is
    // a signed byte.
    return std::pow(10.0, static_cast<std::int8_t>(content[exponent_at])) * be16(content, at) / d * 0.0254;
  };
  const double vertical = axis(0, 8), horizontal = axis(4, 9);
  if (horizontal > 1 && vertical > 1) return {horizontal, vertical};
  return {};
}

}  // namespace

// Takes either a bare codestream, known by its first two markers, or a file of boxes.
CreateResult<Embedded> jpx(std::string_view name, ByteView bytes) {
  std::uint32_t width = 0, height = 0;
  Resolution resolution;
  if (bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == 0x4F && bytes[2] == 0xFF && bytes[3] == 0x51) {
    if (bytes.size() < 24) return file_error(name, "a damaged JPEG 2000 codestream");
    const std::uint32_t xsiz = be32(bytes, 8), ysiz = be32(bytes, 12), xo = be32(bytes, 16), yo = be32(bytes, 20);
    // The image runs from its offset to the end of the grid: a grid 1000 wide with offset 100
    // gives 900. This check keeps the subtractions from wrapping.
    if (xo >= xsiz || yo >= ysiz) return file_error(name, "a damaged JPEG 2000 codestream");
    width = xsiz - xo;
    height = ysiz - yo;
  } else {
    const auto top = jp2_boxes(bytes);
    const Jp2Box* jp2h = first_box(top, "jp2h");
    if (!jp2h) return file_error(name, "a JPEG 2000 file without a header");
    // The header box is itself made of boxes; the size and resolution are looked for inside it.
    const auto header = jp2_boxes(jp2h->content);
    const Jp2Box* ihdr = first_box(header, "ihdr");
    if (!ihdr) return file_error(name, "a JPEG 2000 file without image size");
    if (ihdr->content.size() < 8) return file_error(name, "bad image header");
    // Height comes before width in this box.
    height = be32(ihdr->content, 0);
    width = be32(ihdr->content, 4);
    if (const Jp2Box* res = first_box(header, "res ")) {
      const auto inner = jp2_boxes(res->content);
      // Takes whichever of the two comes first in the file, with no preference between them.
      auto it = std::find_if(inner.begin(), inner.end(),
                             [](const Jp2Box& b) { return b.type == "resd" || b.type == "resc"; });
      if (it != inner.end()) resolution = capture_resolution(it->content);
    }
  }
  if (width < 1 || width > 100000 || height < 1 || height > 100000)
    return file_error(name, "unusual JPEG 2000 image size");
  Embedded image;
  // No colour space or bit depth is set, as a PDF reader can take both from the JPEG 2000 data.
  image.dict.set("Filter", cos::Object::name("JPXDecode"));
  return stored_as_is(std::move(image), bytes, width, height, resolution);
}

}  // namespace tavrel::create
