/*
 * Blanks the samples of an image that lie under the marks, by decoding it, overwriting the covered
 * pixels and packing it again with Flate. The image fills the unit square, which the placement
 * matrix maps into the marks' space, so each pixel centre can be tested against the rectangles.
 * The result has three states: nothing when the image can't be handled, an empty inner value when
 * no pixel is affected, and a new stream otherwise. The variant with masks runs the same clearing
 * on the image's mask streams and fails as a whole if one of them can't be cleared.
 */
#include "redact/image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace tavrel::redact::image {
namespace {

// Filters named here are lossless byte codings, in their long and inline-image spellings. Another
// one, such as DCTDecode, makes the clearing give up.
bool decodable(std::string_view name) {
  static constexpr std::array<std::string_view, 10> kNames{
      "FlateDecode", "LZWDecode", "ASCII85Decode", "ASCIIHexDecode", "RunLengthDecode", "Fl", "LZW", "A85",
      "AHx",         "RL"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

bool filters_decodable(const cos::Dict& dict) {
  const cos::Object* filter = dict.get("Filter");
  // Without a filter the data are the samples themselves. An empty filter array passes below for
  // the same reason.
  if (!filter) return true;
  if (auto name = filter->as_name()) return decodable(*name);
  const cos::Array* array = filter->as_array();
  if (!array) return false;
  return std::all_of(array->begin(), array->end(), [](const cos::Object& f) {
    auto name = f.as_name();
    return name && decodable(*name);
  });
}

// The components of a pixel in the colour space; none when unsupported.
std::optional<std::int64_t> components(const cos::Document& doc, const cos::Object& value) {
  const cos::SharedObject space = doc.resolve(value);
  if (!space) return std::nullopt;
  std::string_view family;
  const cos::Array* array = space->as_array();
  if (auto name = space->as_name()) {
    family = *name;
  } else if (array && !array->empty() && array->front().as_name()) {
    family = *array->front().as_name();
  } else {
    return std::nullopt;
  }
  // Indexed and Separation pixels hold one stored sample each, whatever colour they lead to.
  if (family == "DeviceGray" || family == "G" || family == "CalGray" || family == "Indexed" || family == "I" ||
      family == "Separation")
    return 1;
  if (family == "DeviceRGB" || family == "RGB" || family == "CalRGB" || family == "Lab") return 3;
  if (family == "DeviceCMYK" || family == "CMYK") return 4;
  if (family == "ICCBased" && array && array->size() >= 2) {
    const cos::SharedObject icc = doc.resolve((*array)[1]);
    const cos::Stream* stream = icc ? icc->as_stream() : nullptr;
    if (!stream) return std::nullopt;
    const auto n = stream->dict.integer("N");
    // No real colour space has more components than this; a hostile /N
    // must not make the row size overflow.
    if (!n || *n < 1 || *n > 32) return std::nullopt;
    return n;
  }
  return std::nullopt;
}

// Boxes that merely share an edge do not overlap, and neither does a box without width or height.
bool overlaps_strictly(const Rect& a, const Rect& b) {
  return std::min(a[2], b[2]) > std::max(a[0], b[0]) && std::min(a[3], b[3]) > std::max(a[1], b[1]);
}

// Sets `count` bits from bit `at` (most significant first) to `one`.
void set_bits(std::uint8_t* data, std::uint64_t at, std::uint64_t count, bool one) {
  // Whole bytes are filled at once. Otherwise, four bits from bit 12 touch byte 1 with the masks
  // 0x08, 0x04, 0x02 and 0x01, leaving the neighbouring pixel in that byte alone.
  if (at % 8 == 0 && count % 8 == 0) {
    std::memset(data + at / 8, one ? 0xFF : 0, count / 8);
    return;
  }
  for (std::uint64_t b = at; b < at + count; ++b) {
    const std::uint8_t bit = static_cast<std::uint8_t>(0x80u >> (b % 8));
    if (one)
      data[b / 8] |= bit;
    else
      data[b / 8] &= static_cast<std::uint8_t>(~bit);
  }
}

}  // namespace

Outcome clear(const cos::Document& doc, const cos::Stream& image, const content::Matrix& m,
              std::span<const Rect> rects) {
  const cos::Dict& dict = image.dict;
  if (!filters_decodable(dict)) return std::nullopt;
  const auto width = dict.integer("Width");
  const auto height = dict.integer("Height");
  if (!width || !height || *width <= 0 || *height <= 0) return std::nullopt;
  const auto w = static_cast<std::uint64_t>(*width);
  const auto h = static_cast<std::uint64_t>(*height);
  // Each at most 2^26 when the product is, so the product cannot overflow.
  if (w > kMaxPixels || h > kMaxPixels || w * h > kMaxPixels) return std::nullopt;

  std::uint64_t comps = 1;
  std::uint64_t bpc = 1;
  const cos::Object* mask_flag = dict.get("ImageMask");
  const bool mask = mask_flag && mask_flag->as_bool() == true;
  if (!mask) {
    const cos::Object* space = dict.get("ColorSpace");
    if (!space) return std::nullopt;
    const auto n = components(doc, *space);
    if (!n) return std::nullopt;
    comps = static_cast<std::uint64_t>(*n);
    const auto bits = dict.integer("BitsPerComponent");
    if (!bits || (*bits != 1 && *bits != 2 && *bits != 4 && *bits != 8 && *bits != 16)) return std::nullopt;
    bpc = static_cast<std::uint64_t>(*bits);
  }
  // The format checks come first, so an unsupported image is reported as such even when there is
  // nothing to clear.
  if (rects.empty()) return Outcome(std::in_place);

  const std::uint64_t pixel_bits = comps * bpc;
  // Rows are padded to whole bytes: 10 pixels of one bit take 2 bytes, 10 RGB pixels of 8 bits
  // take 30.
  const std::uint64_t row_bytes = (w * pixel_bits + 7) / 8;
  const std::uint64_t needed = row_bytes * h;
  auto decoded = image.decoded_within(kDecodeBound, needed);
  if (!decoded || decoded->size() < needed) return std::nullopt;

  bool one = false;
  if (mask) {
    // In a stencil mask a sample of 1 leaves the page unpainted by default. A Decode array
    // starting with 1 inverts that, so cleared pixels are then written as 0.
    one = true;
    const cos::Object* decode = dict.get("Decode");
    const cos::Array* array = decode ? decode->as_array() : nullptr;
    if (array && !array->empty())
      if (auto first = array->front().as_f64()) one = *first != 1;
  }

  std::uint8_t* data = decoded->data();
  std::uint64_t cleared = 0;
  const double fw = static_cast<double>(w);
  const double fh = static_cast<double>(h);
  for (std::uint64_t r = 0; r < h; ++r) {
    // Image rows run from the top down while the unit square grows upwards: with 4 rows, row 0 has
    // its centre at 0.875.
    const double v = 1 - (static_cast<double>(r) + 0.5) / fh;
    const content::Point p0 = m.apply({0, v});
    const content::Point p1 = m.apply({1, v});
    // An unrotated row maps to a line of no height, which could never overlap strictly. The margin
    // of 0.01 gives it an area, so that this quick test doesn't skip rows a mark reaches.
    const Rect line{std::min(p0.x, p1.x) - 0.01, std::min(p0.y, p1.y) - 0.01, std::max(p0.x, p1.x) + 0.01,
                    std::max(p0.y, p1.y) + 0.01};
    if (std::none_of(rects.begin(), rects.end(), [&](const Rect& rect) { return overlaps_strictly(rect, line); }))
      continue;
    const std::uint64_t row_bit = r * row_bytes * 8;
    for (std::uint64_t c = 0; c < w; ++c) {
      const double u = (static_cast<double>(c) + 0.5) / fw;
      const double x = m.a * u + m.c * v + m.e;
      const double y = m.b * u + m.d * v + m.f;
      const bool under = std::any_of(rects.begin(), rects.end(), [&](const Rect& rect) {
        return rect[0] <= x && x <= rect[2] && rect[1] <= y && y <= rect[3];
      });
      if (!under) continue;
      set_bits(data, row_bit + c * pixel_bits, pixel_bits, one);
      ++cleared;
    }
  }
  if (cleared == 0) return Outcome(std::in_place);

  cos::Dict copy = dict;
  copy.remove("Length");
  // These parameters belong to the old filters; the samples are now plain and packed without a
  // predictor, so keeping them would garble the decoding.
  copy.remove("DecodeParms");
  copy.set("Filter", cos::Object::name("FlateDecode"));
  // The object layer's level, compressed in parts on its threads: a large
  // image would otherwise take seconds to write back.
  cos::Buffer encoded = filters::encode_flate(std::span<const std::uint8_t>(data, needed), 6);
  return Outcome(cos::Stream::from_raw(std::move(copy), std::move(encoded)));
}

Outcome clear_with_masks(cos::Document& doc, const cos::Stream& image, const content::Matrix& placement,
                         std::span<const Rect> rects) {
  Outcome outcome = clear(doc, image, placement, rects);
  if (!outcome || !*outcome) return outcome;
  cos::Stream& replacement = **outcome;
  for (const char* key : {"SMask", "Mask"}) {
    const cos::Object* entry = image.dict.get(key);
    if (!entry) continue;
    const cos::SharedObject value = doc.resolve(*entry);
    const cos::Stream* mask = value ? value->as_stream() : nullptr;
    // A colour-key /Mask array paints by colour, which the cleared samples
    // already decide.
    if (!mask) continue;
    // A mask covers the same unit square as its image, so the same placement fits even when its
    // pixel size differs.
    Outcome cleared = clear(doc, *mask, placement, rects);
    if (!cleared) return std::nullopt;
    if (!*cleared) continue;  // the mask has no pixel centre under a mark
    // The cleared mask becomes a new object, leaving the original as it was for other images that
    // may use it.
    replacement.dict.set(key, cos::Object(cos::ObjRef{doc.add(cos::Object(std::move(**cleared))), 0}));
  }
  return outcome;
}

}  // namespace tavrel::redact::image
