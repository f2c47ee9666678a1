// Image objects to files. Every look-up takes the first entry with exactly
// the key; "direct" values are not followed through references. Sizes are
// checked before anything is reserved, so a forged size over short data
// fails without allocating.
#include "create/extract.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "cos/document.h"
#include "create/pixels.h"
#include "model/page.h"
#include "platform/text.h"

namespace tavrel::create::extract {
namespace {

// Applies to the size the dictionary declares, to a decoded JPEG and to the size a mask is
// resampled to. 10000 by 10000 is just allowed.
constexpr std::uint64_t kMaxPixels = 100'000'000;
// 1 GiB for one decoded stream. The largest layout accepted here, 100,000,000 pixels of four
// 16-bit components, needs 800,000,000 bytes and so fits.
constexpr std::uint64_t kDecodeBound = std::uint64_t{1} << 30;
// A page's own resources are depth 0, so forms nested up to twelve deep are searched.
constexpr int kMaxFormDepth = 12;
// Indexed on Indexed is refused; the bound only stops reference loops.
constexpr int kMaxSpaceDepth = 3;

const char* const kJpegInside = "JPEG images inside other filters can't be exported yet";
const char* const kShort = "the image data is shorter than its size says";

using Bytes = std::vector<std::uint8_t>;

// A direct Integer or integral finite Real, saturated; 0 otherwise.
std::int64_t direct_size(const cos::Dict& dict, std::string_view key) {
  const cos::Object* v = dict.get(key);
  if (v == nullptr) return 0;
  return v->as_int().value_or(0);
}

// The size when usable: both positive, at most 100,000,000 pixels.
std::optional<std::pair<std::uint32_t, std::uint32_t>> usable_size(std::int64_t w, std::int64_t h) {
  // Both sides must fit 32 bits before they are multiplied: the product then can't overflow 64
  // bits, and the casts below lose nothing.
  if (w < 1 || h < 1 || w > std::numeric_limits<std::uint32_t>::max() || h > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > kMaxPixels) return std::nullopt;
  return std::pair{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

// These depths divide a byte or fill whole bytes, so a sample never straddles two bytes in a way
// unpack would have to join.
bool power_of_two_below_32(std::int64_t n) { return n == 1 || n == 2 || n == 4 || n == 8 || n == 16; }

// The stream with /Filter and /DecodeParms, and each element of theirs,
// followed through references, as a renderer reads them: a predictor given
// by reference must not be skipped.
cos::Stream filters_followed(const cos::Document& doc, const cos::Stream& stream) {
  cos::Stream out = stream;
  for (const std::string_view key : {"Filter", "DecodeParms"}) {
    const cos::Object* v = stream.dict.get(key);
    if (!v) continue;
    const cos::SharedObject value = doc.resolve(*v);
    // A key that is missing or leads nowhere stays as it was in the copy.
    if (!value) continue;
    cos::Object followed = *value;
    if (const cos::Array* items = value->as_array()) {
      cos::Array elements;
      elements.reserve(items->size());
      for (const cos::Object& e : *items) {
        const cos::SharedObject element = doc.resolve(e);
        // An element that leads nowhere still takes its place in the array. Dropping it would
        // shift the later ones, and a /DecodeParms entry would then go with the wrong filter.
        elements.push_back(element ? *element : cos::Object());
      }
      followed = cos::Object(std::move(elements));
    }
    out.dict.set(key, std::move(followed));
  }
  return out;
}

// What the last filter makes of the data. JPEG is split in two: with DCTDecode as the sole filter
// the stream's bytes are themselves a JPEG file, while behind another filter they are not.
enum class LastFilter : std::uint8_t { Other, JpegAlone, JpegInside, Jpx, Jbig2, Ccitt };

// Filters apply in the order listed, so the last one tells the image format: [FlateDecode
// DCTDecode] gives JpegInside, DCTDecode by itself JpegAlone. Names behind references are not seen
// here, so the dictionary should come from filters_followed.
LastFilter last_filter(const cos::Dict& dict) {
  const std::vector<std::string> names = filters(dict);
  if (names.empty()) return LastFilter::Other;
  const std::string& last = names.back();
  if (last == "DCTDecode" || last == "DCT") return names.size() == 1 ? LastFilter::JpegAlone : LastFilter::JpegInside;
  if (last == "JPXDecode") return LastFilter::Jpx;
  if (last == "JBIG2Decode") return LastFilter::Jbig2;
  if (last == "CCITTFaxDecode" || last == "CCF") return LastFilter::Ccitt;
  return LastFilter::Other;
}

// Copies the stream's raw bytes out undecoded. That makes a valid file just for JpegAlone, and
// each caller has checked for it.
ImageFile stored(const cos::Stream& stream) {
  const auto bytes = stream.data.span();
  return ImageFile{Bytes(bytes.begin(), bytes.end()), "jpg"};
}

// The stream a direct reference under `key` names, when it is one.
std::shared_ptr<const cos::Object> referenced_stream(const cos::Document& doc, const cos::Dict& dict,
                                                     std::string_view key) {
  const cos::Object* v = dict.get(key);
  if (v == nullptr) return nullptr;
  auto ref = v->as_ref();
  if (!ref) return nullptr;
  auto object = doc.get(*ref);
  // The shared pointer keeps the object alive while the caller uses its stream, and a non-null
  // result always holds a stream, so callers dereference as_stream() without a test.
  return object && object->as_stream() ? object : nullptr;
}

// /Decode counts as inverted when its first pair runs downwards (or has
// no usable second value).
bool decode_inverted(const cos::Document& doc, const cos::Dict& dict) {
  const cos::Object* v = dict.get("Decode");
  if (v == nullptr) return false;
  auto resolved = doc.resolve(*v);
  const cos::Array* a = resolved ? resolved->as_array() : nullptr;
  if (a == nullptr || a->empty()) return false;
  // The first pair speaks for all components. [1 0] and a lone [1] count as inverted, [0 1] and [0
  // 0] do not. A reference as an element counts as no number: in first place it means not
  // inverted, in second place inverted.
  const auto d0 = (*a)[0].kind() == cos::Object::Kind::Reference ? std::nullopt : (*a)[0].as_f64();
  if (!d0) return false;
  if (a->size() == 1) return true;
  const auto d1 = (*a)[1].kind() == cos::Object::Kind::Reference ? std::nullopt : (*a)[1].as_f64();
  return !d1 || *d0 > *d1;
}

// Numbers of an array whose elements, each resolved, are all numbers.
std::optional<std::vector<double>> numbers(const cos::Document& doc, const cos::Object& value) {
  auto resolved = doc.resolve(value);
  const cos::Array* a = resolved ? resolved->as_array() : nullptr;
  if (a == nullptr) return std::nullopt;
  std::vector<double> out;
  out.reserve(a->size());
  for (const cos::Object& element : *a) {
    auto e = doc.resolve(element);
    auto n = e ? e->as_f64() : std::nullopt;
    // One bad element spoils the whole array. Skipping it would move the later numbers to the
    // wrong component.
    if (!n) return std::nullopt;
    out.push_back(*n);
  }
  return out;
}

// One component's colour-key limits, both inclusive, on the scale of the samples as the file
// stores them, before any scaling to 0..255.
struct Range {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
};

// /Mask is either an array of low and high pairs or a mask stream. A stream, an odd count or a
// non-number gives an empty list, which callers take as no colour key; alpha_of deals with the
// stream.
std::vector<Range> colour_key(const cos::Document& doc, const cos::Dict& dict) {
  const cos::Object* v = dict.get("Mask");
  if (v == nullptr) return {};
  auto values = numbers(doc, *v);
  if (!values || values->empty() || values->size() % 2 != 0) return {};
  auto bound = [](double d) {
    // Written as a negation so that NaN becomes 0 as well. The upper limit is applied while the
    // value is still a double, because converting one out of range to an integer is undefined.
    if (!(d > 0)) return std::uint32_t{0};
    return static_cast<std::uint32_t>(std::min(d, 65535.0));
  };
  std::vector<Range> ranges;
  for (std::size_t i = 0; i < values->size(); i += 2) ranges.push_back({bound((*values)[i]), bound((*values)[i + 1])});
  return ranges;
}

// Alpha 0 where every component lies inside its range; none when the
// ranges do not match the components.
std::optional<Bytes> key_mask(const Bytes& samples, unsigned components, unsigned bits,
                              const std::vector<Range>& ranges) {
  if (ranges.size() != components || components == 0) return std::nullopt;
  // unpack keeps just the high byte of a 16-bit sample, so the limits lose their low byte too:
  // 0x1200 to 0x12FF becomes 0x12 to 0x12.
  const unsigned shift = bits == 16 ? 8 : 0;
  const std::size_t pixels = samples.size() / components;
  Bytes alpha(pixels, 255);
  for (std::size_t p = 0; p < pixels; ++p) {
    bool inside = true;
    for (unsigned c = 0; c < components && inside; ++c) {
      const std::uint32_t s = samples[p * components + c];
      inside = (ranges[c].low >> shift) <= s && s <= (ranges[c].high >> shift);
    }
    if (inside) alpha[p] = 0;
  }
  return alpha;
}

// The result always holds a value, so matte_of may dereference it directly. 0.5 becomes 127.5 and
// rounds to 128.
std::optional<std::uint8_t> matte_byte(double v) {
  const double scaled = std::round(std::clamp(v, 0.0, 1.0) * 255.0);
  return static_cast<std::uint8_t>(std::clamp(scaled, 0.0, 255.0));
}

// Declared ahead because space_at and indexed call each other.
std::expected<Space, std::string> space_at(const cos::Document& doc, const cos::Object* value, int depth);

// Reads [/Indexed base highest table]. The highest index is not read; to_rgb checks each index
// against the length of the table instead.
std::expected<Space, std::string> indexed(const cos::Document& doc, const cos::Array& a, int depth) {
  // An array that names itself as its base comes back here with depth 1, 2 and then 3, where it is
  // refused.
  if (depth >= kMaxSpaceDepth) return std::unexpected(std::string("nested indexed colour spaces aren't valid"));
  auto base = space_at(doc, a.size() > 1 ? &a[1] : nullptr, depth + 1);
  if (!base) return std::unexpected(base.error());
  // Keeps a rule to_rgb depends on: the base of an indexed space is Gray, Rgb or Cmyk, so its
  // entries are 1, 3 or 4 bytes long.
  if (base->kind == Space::Kind::Indexed)
    return std::unexpected(std::string("nested indexed colour spaces aren't valid"));
  const char* const no_table = "an indexed colour space without a lookup table";
  if (a.size() <= 3) return std::unexpected(std::string(no_table));
  Space out;
  out.kind = Space::Kind::Indexed;
  out.base = std::make_shared<const Space>(std::move(*base));
  auto table = doc.resolve(a[3]);
  if (table && table->as_string()) {
    const std::string& b = table->as_string()->bytes;
    out.lookup.assign(b.begin(), b.end());
  } else if (table && table->as_stream()) {
    // The table's own filters may be given by reference, as an image's may, so they are followed
    // before decoding.
    auto decoded = filters_followed(doc, *table->as_stream()).decoded_within(kDecodeBound);
    if (!decoded) return std::unexpected(decoded.error().display());
    out.lookup = std::move(*decoded);
  } else {
    return std::unexpected(std::string(no_table));
  }
  return out;
}

// Reduces a colour space to the family that fixes how many components a pixel has and how to_rgb
// converts them. Calibrated spaces are treated as their device counterparts; their white point and
// gamma are not read.
std::expected<Space, std::string> space_at(const cos::Document& doc, const cos::Object* value, int depth) {
  if (value == nullptr) return std::unexpected(std::string("the image has no colour space"));
  auto resolved = doc.resolve(*value);
  if (!resolved) return std::unexpected(std::string("a damaged colour space"));
  auto family = [](Space::Kind kind) {
    Space s;
    s.kind = kind;
    return s;
  };
  if (auto name = resolved->as_name()) {
    if (*name == "DeviceGray" || *name == "CalGray" || *name == "G") return family(Space::Kind::Gray);
    if (*name == "DeviceRGB" || *name == "CalRGB" || *name == "RGB") return family(Space::Kind::Rgb);
    if (*name == "DeviceCMYK" || *name == "CMYK") return family(Space::Kind::Cmyk);
    return std::unexpected(fmt::format("{} images can't be exported yet", platform::utf8_lossy(*name)));
  }
  const cos::Array* a = resolved->as_array();
  auto first = a && !a->empty() ? (*a)[0].as_name() : std::nullopt;
  if (!first) return std::unexpected(std::string("a damaged colour space"));
  if (*first == "Indexed" || *first == "I") return indexed(doc, *a, depth);
  if (*first == "CalRGB") return family(Space::Kind::Rgb);
  if (*first == "CalGray") return family(Space::Kind::Gray);
  if (*first == "ICCBased") {
    const char* const damaged = "a damaged ICC colour space";
    if (a->size() < 2) return std::unexpected(std::string(damaged));
    auto profile = doc.resolve((*a)[1]);
    const cos::Stream* s = profile ? profile->as_stream() : nullptr;
    if (s == nullptr) return std::unexpected(std::string(damaged));
    // The profile itself is not read: its component count alone picks the family. A missing /N
    // becomes 0 and ends in the error below.
    switch (s->dict.integer("N").value_or(0)) {
      case 1: return family(Space::Kind::Gray);
      case 3: return family(Space::Kind::Rgb);
      case 4: return family(Space::Kind::Cmyk);
      default: return std::unexpected(std::string("an ICC colour space with an unusual number of components"));
    }
  }
  return std::unexpected(fmt::format("{} images can't be exported yet", platform::utf8_lossy(*first)));
}

// Samples scaled to 0..255 from `bits`.
unsigned max_value(unsigned bits) { return (1u << std::min(bits, 8u)) - 1; }

// Takes one byte per sample, as unpack and the JPEG path leave them, and writes three bytes per
// pixel. Samples under 8 bits still hold their raw value and are scaled here: a 4-bit 7 becomes 7
// * 255 / 15 = 119.
void to_rgb(const Bytes& samples, const Space& space, unsigned bits, bool inverted, Bytes& rgb) {
  const unsigned maxv = max_value(bits);
  // XOR with 255 is the same as 255 minus the value, and XOR with 0 changes nothing, so one
  // expression serves both cases.
  const std::uint8_t inv = inverted ? 255 : 0;
  auto scale = [maxv](unsigned s) { return static_cast<std::uint8_t>(s * 255 / maxv); };
  // Takes the complements of the inks, so 255 means no ink. Cyan 51 and black 127 arrive as 204
  // and 128 and give red 204 * 128 / 255 = 102.
  auto cmyk = [](unsigned c, unsigned m, unsigned y, unsigned k, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(c * k / 255);
    out[1] = static_cast<std::uint8_t>(m * k / 255);
    out[2] = static_cast<std::uint8_t>(y * k / 255);
  };
  const std::size_t pixels = samples.size() / space.components();
  rgb.resize(pixels * 3);
  std::uint8_t* out = rgb.data();
  const std::uint8_t* s = samples.data();
  switch (space.kind) {
    case Space::Kind::Gray:
      for (std::size_t p = 0; p < pixels; ++p, out += 3) out[0] = out[1] = out[2] = scale(s[p]) ^ inv;
      break;
    case Space::Kind::Rgb:
      for (std::size_t i = 0; i < pixels * 3; ++i) out[i] = scale(s[i]) ^ inv;
      break;
    case Space::Kind::Cmyk:
      for (std::size_t p = 0; p < pixels; ++p, out += 3, s += 4) {
        unsigned v[4];
        // Inverted samples already are the complements that cmyk expects, so they go in as they
        // stand.
        for (int c = 0; c < 4; ++c) v[c] = inverted ? scale(s[c]) : 255u - scale(s[c]);
        cmyk(v[0], v[1], v[2], v[3], out);
      }
      break;
    // The sample is an index, so it is neither scaled nor inverted: with an RGB base, index 5
    // reads table bytes 15 to 17.
    case Space::Kind::Indexed: {
      const Bytes& table = space.lookup;
      const Space::Kind base = space.base ? space.base->kind : Space::Kind::Gray;
      const std::size_t n = base == Space::Kind::Gray ? 1 : base == Space::Kind::Rgb ? 3 : 4;
      for (std::size_t p = 0; p < pixels; ++p, out += 3) {
        const std::size_t at = std::size_t{s[p]} * n;
        const bool inside = at + n <= table.size();
        // An index whose entry runs past the table keeps these zeros instead of reading outside
        // it. That gives black for a Gray or Rgb base and white for Cmyk, where zero means no ink.
        std::uint8_t e[4] = {0, 0, 0, 0};
        if (inside) std::copy_n(table.data() + at, n, e);
        if (base == Space::Kind::Gray) {
          out[0] = out[1] = out[2] = e[0];
        } else if (base == Space::Kind::Rgb) {
          std::copy_n(e, 3, out);
        } else {
          cmyk(255u - e[0], 255u - e[1], 255u - e[2], 255u - e[3], out);
        }
      }
      break;
    }
  }
}

// Colour divided back out of a soft mask's matte colour.
void unmatte(Bytes& rgb, const Bytes& alpha, const std::array<std::uint8_t, 3>& matte) {
  const std::size_t pixels = std::min(alpha.size(), rgb.size() / 3);
  for (std::size_t p = 0; p < pixels; ++p) {
    const int a = alpha[p];
    // Nothing of the colour shows at alpha 0, and the division below would be by zero.
    if (a == 0) continue;
    for (int c = 0; c < 3; ++c) {
      const int m = matte[static_cast<std::size_t>(c)];
      // Signed arithmetic, since the stored colour can lie below the matte. With matte 0 and alpha
      // 128, a stored 100 becomes 100 * 255 / 128 = 199, and a stored 200 becomes 398, which the
      // clamp brings to 255.
      const int v = m + (rgb[p * 3 + static_cast<std::size_t>(c)] - m) * 255 / a;
      rgb[p * 3 + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
    }
  }
}

// The matte is given in the image's own colour space, so the number of values must suit `kind`.
// For Cmyk and Indexed images there is no conversion here, and the colour is left as stored.
std::optional<std::array<std::uint8_t, 3>> matte_of(const cos::Document& doc, const cos::Dict& image,
                                                    Space::Kind kind) {
  auto mask = referenced_stream(doc, image, "SMask");
  if (!mask) return std::nullopt;
  const cos::Object* m = mask->as_stream()->dict.get("Matte");
  if (m == nullptr) return std::nullopt;
  auto values = numbers(doc, *m);
  if (!values) return std::nullopt;
  if (kind == Space::Kind::Gray && values->size() == 1) {
    const std::uint8_t g = *matte_byte((*values)[0]);
    return std::array<std::uint8_t, 3>{g, g, g};
  }
  if (kind == Space::Kind::Rgb && values->size() == 3)
    return std::array<std::uint8_t, 3>{*matte_byte((*values)[0]), *matte_byte((*values)[1]), *matte_byte((*values)[2])};
  return std::nullopt;
}

// The alpha plane of /SMask, else of a /Mask stream (inverted: mask
// samples of 0 are opaque).
std::optional<Bytes> alpha_of(const cos::Document& doc, const cos::Dict& dict, std::uint32_t w, std::uint32_t h) {
  // A soft mask whose plane can't be read counts as absent, and /Mask gets its turn. gray_plane
  // returns planes of exactly w by h, so alpha matches the image pixel for pixel.
  if (auto smask = referenced_stream(doc, dict, "SMask"))
    if (auto plane = gray_plane(doc, *smask->as_stream(), w, h)) return plane;
  if (auto mask = referenced_stream(doc, dict, "Mask"))
    if (auto plane = gray_plane(doc, *mask->as_stream(), w, h)) {
      for (std::uint8_t& b : *plane) b = static_cast<std::uint8_t>(~b);
      return plane;
    }
  return std::nullopt;
}

// Does the work of image(), which must have followed the filter references first and which catches
// the std::bad_alloc that may leave here. A plain JPEG falls back to its stored bytes at several
// points below; other data becomes a PNG or an error.
Exported image_unguarded(const cos::Document& doc, const cos::Stream& stream) {
  const cos::Dict& dict = stream.dict;
  // Filter screen: only the last filter counts.
  const LastFilter last = last_filter(dict);
  switch (last) {
    case LastFilter::JpegInside: return std::unexpected(std::string(kJpegInside));
    case LastFilter::Jpx: return std::unexpected(std::string("JPEG 2000 images can't be exported yet"));
    case LastFilter::Jbig2: return std::unexpected(std::string("JBIG2 images can't be exported yet"));
    case LastFilter::Ccitt: return std::unexpected(std::string("CCITT fax images can't be exported yet"));
    default: break;
  }
  const bool jpeg = last == LastFilter::JpegAlone;

  // Size.
  const std::int64_t w = direct_size(dict, "Width");
  const std::int64_t h = direct_size(dict, "Height");
  const auto size = usable_size(w, h);
  if (!size) {
    // A JPEG file carries its own size, so it can go out even when the dictionary's size is
    // missing or too large.
    if (jpeg) return stored(stream);
    if (w < 1 || h < 1) return std::unexpected(std::string("the image has no size"));
    return std::unexpected(fmt::format("{} \u00d7 {} is too large to export", w, h));
  }
  const auto [width, height] = *size;

  // Stencil masks.
  bool image_mask = false;
  if (const cos::Object* m = dict.get("ImageMask")) {
    auto resolved = doc.resolve(*m);
    image_mask = resolved && resolved->as_bool() == true;
  }
  if (image_mask && jpeg) return stored(stream);

  // For JPEG data the mask decides whether the stored bytes go out as they
  // are; for other images it is read once the samples are known to be there.
  std::optional<Bytes> alpha;
  std::vector<Range> key;
  if (!image_mask) {
    key = colour_key(doc, dict);
    if (jpeg) {
      alpha = alpha_of(doc, dict, width, height);
      // An opaque JPEG leaves here without being decoded, so it loses no quality and its colour
      // space need not be one that space_at knows.
      if (!alpha && key.empty()) return stored(stream);
    }
  }

  // Colour space.
  Space space;
  if (!image_mask) {
    auto s = extract::space(doc, dict.get("ColorSpace"));
    if (!s) return std::unexpected(s.error());
    space = std::move(*s);
  }

  // Samples.
  Bytes samples;
  unsigned bits = 8;
  // A stencil starts out inverted; a /Decode that runs downwards turns it back further down.
  bool inverted = image_mask;
  bool from_jpeg = false;
  if (jpeg) {
    // The decoder gives gray or colour values rather than table indexes, so the lookup table can't
    // be applied to them.
    if (space.kind == Space::Kind::Indexed) return stored(stream);
    auto decoded = decode_jpeg(stream.data.span(), kMaxPixels);
    // A size other than the declared one would put the alpha plane, made for width by height, out
    // of step with the pixels.
    if (!decoded || decoded->width != width || decoded->height != height) return stored(stream);
    // The declared colour space decides the channel count, not the JPEG data. Gray data in a
    // colour space is repeated three times below, and colour data in a gray space is reduced to
    // its brightness.
    const unsigned want = space.kind == Space::Kind::Gray ? 1 : 3;
    if (decoded->channels == want) {
      samples = std::move(decoded->samples);
    } else if (want == 3) {
      samples.resize(decoded->samples.size() * 3);
      for (std::size_t i = 0; i < decoded->samples.size(); ++i)
        samples[i * 3] = samples[i * 3 + 1] = samples[i * 3 + 2] = decoded->samples[i];
    } else {
      samples.resize(decoded->samples.size() / 3);
      for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::uint8_t* p = decoded->samples.data() + i * 3;
        // The weights add up to 1000 and the 500 rounds to nearest: pure red gives (76245 + 500) /
        // 1000 = 76, and white stays 255.
        samples[i] = static_cast<std::uint8_t>((p[0] * 299u + p[1] * 587u + p[2] * 114u + 500) / 1000);
      }
    }
    // The samples no longer follow the declared space: what was declared as CMYK now has three
    // channels. components(), key_mask, to_rgb and matte_of all have to see the new layout.
    space = Space{};
    space.kind = want == 1 ? Space::Kind::Gray : Space::Kind::Rgb;
    inverted = false;
    from_jpeg = true;
  } else {
    auto data = stream.decoded_within(kDecodeBound);
    if (!data) return std::unexpected(data.error().display());
    if (!image_mask) {
      const auto n = dict.integer("BitsPerComponent");
      const std::int64_t b = n.value_or(8);
      // Checked while still 64 bits wide, before the cast, so that a large or negative value can't
      // turn into a valid depth.
      if (!power_of_two_below_32(b)) return std::unexpected(fmt::format("{} bits per component isn't supported", b));
      bits = static_cast<unsigned>(b);
    } else {
      // A stencil has one bit per sample, whatever /BitsPerComponent says.
      bits = 1;
    }
    auto unpacked = unpack(*data, width, height, image_mask ? 1 : space.components(), bits);
    // Size, component count and depth have been checked by now, so too little data is the one
    // reason left for unpack to fail.
    if (!unpacked) return std::unexpected(std::string(kShort));
    samples = std::move(*unpacked);
    if (!image_mask) alpha = alpha_of(doc, dict, width, height);
  }

  // Colour-key alpha.
  if (!alpha && !key.empty()) {
    // Must come before to_rgb, because the ranges are meant for unscaled samples and, in an
    // indexed image, for the indexes.
    alpha = key_mask(samples, space.components(), bits, key);
    // A JPEG declared as CMYK has four ranges but three decoded channels, so its key can't be
    // applied and the stored file goes out. Other images whose ranges don't match are written
    // opaque.
    if (!alpha && jpeg) return stored(stream);
  }

  // Toggles rather than sets, so a stencil with /Decode [1 0] ends up not inverted. Samples
  // decoded from a JPEG are left alone.
  if (decode_inverted(doc, dict) && !from_jpeg) inverted = !inverted;

  Bytes rgb;
  rgb.reserve(std::size_t{width} * height * 3);
  to_rgb(samples, space, bits, inverted, rgb);
  samples = {};

  if (alpha)
    if (auto matte = matte_of(doc, dict, space.kind)) unmatte(rgb, *alpha, *matte);

  // The empty braces stand for no alpha at all. An empty span would instead be an alpha plane of
  // no pixels and give an RGBA image without data.
  auto file = alpha ? png(width, height, rgb, std::span<const std::uint8_t>(*alpha)) : png(width, height, rgb, {});
  if (!file) return std::unexpected(file.error());
  return ImageFile{std::move(*file), "png"};
}

}  // namespace

// Samples per pixel in the image data, not colour channels: an indexed pixel is a single index
// whatever its base.
unsigned Space::components() const {
  switch (kind) {
    case Kind::Gray: return 1;
    case Kind::Rgb: return 3;
    case Kind::Cmyk: return 4;
    case Kind::Indexed: return 1;
  }
  return 1;
}

// Accepts a single name or an array and keeps the order. Elements that are not names, references
// among them, are left out, so pass a dictionary whose filters have been followed.
std::vector<std::string> filters(const cos::Dict& dict) {
  const cos::Object* v = dict.get("Filter");
  if (v == nullptr) return {};
  if (auto name = v->as_name()) return {std::string(*name)};
  std::vector<std::string> out;
  if (const cos::Array* a = v->as_array())
    for (const cos::Object& element : *a)
      if (auto name = element.as_name()) out.emplace_back(*name);
  return out;
}

std::expected<Space, std::string> space(const cos::Document& doc, const cos::Object* value) {
  return space_at(doc, value, 0);
}

std::optional<std::vector<std::uint8_t>> unpack(std::span<const std::uint8_t> data, std::uint32_t width,
                                                std::uint32_t height, unsigned components, unsigned bits) {
  if (width == 0 || height == 0 || components == 0 || !power_of_two_below_32(bits)) return std::nullopt;
  const std::uint64_t per_row = std::uint64_t{width} * components;
  // Each row starts on a byte boundary, so its bits are rounded up: ten 1-bit samples take (10 +
  // 7) / 8 = 2 bytes, and the last six bits are padding. Data beyond the last row is ignored.
  const std::uint64_t row_bytes = (per_row * bits + 7) / 8;
  // Checked before anything is reserved.
  if (row_bytes == 0 || data.size() / row_bytes < height) return std::nullopt;
  Bytes out(static_cast<std::size_t>(per_row * height));
  std::uint8_t* o = out.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = data.data() + y * row_bytes;
    switch (bits) {
      case 8: o = std::copy_n(row, per_row, o); break;
      case 16:
        for (std::uint64_t i = 0; i < per_row; ++i) *o++ = row[i * 2];
        // 16-bit samples are stored high byte first, and that byte alone is kept.
        break;
      default: {
        const unsigned mask = (1u << bits) - 1;
        for (std::uint64_t i = 0; i < per_row; ++i) {
          const std::uint64_t bit = i * bits;
          // The first sample sits in the highest bits. With 2 bits per sample, sample 1 starts at
          // bit 2 and is shifted down by 8 - 2 - 2 = 4, so 0xE4 yields 2.
          const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
          *o++ = static_cast<std::uint8_t>((row[bit / 8] >> shift) & mask);
        }
      }
    }
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> gray_plane(const cos::Document& doc, const cos::Stream& given,
                                                    std::uint32_t width, std::uint32_t height) {
  // Gives a plane of exactly width by height with values 0..255, or none if the mask can't be
  // read; alpha_of then goes on without it. The mask's colour space is not looked at: undecoded
  // data is read as one component per pixel.
  const cos::Stream mask = filters_followed(doc, given);
  const cos::Dict& dict = mask.dict;
  const cos::Object* wv = dict.get("Width");
  const cos::Object* hv = dict.get("Height");
  const auto mw = wv ? wv->as_int() : std::nullopt;
  const auto mh = hv ? hv->as_int() : std::nullopt;
  if (!mw || !mh) return std::nullopt;
  const auto size = usable_size(*mw, *mh);
  if (!size || width == 0 || height == 0) return std::nullopt;
  const auto [own_w, own_h] = *size;
  bool image_mask = false;
  if (const cos::Object* m = dict.get("ImageMask")) {
    auto resolved = doc.resolve(*m);
    image_mask = resolved && resolved->as_bool() == true;
  }
  Bytes plane;
  switch (last_filter(dict)) {
    case LastFilter::Ccitt:
    case LastFilter::Jpx:
    case LastFilter::Jbig2:
    // Formats with no decoder here give no plane rather than an error, so the image itself can
    // still be exported.
    case LastFilter::JpegInside: return std::nullopt;
    case LastFilter::JpegAlone: {
      auto decoded = decode_jpeg(mask.data.span(), kMaxPixels);
      if (!decoded || decoded->width != own_w || decoded->height != own_h) return std::nullopt;
      if (decoded->channels == 1) {
        plane = std::move(decoded->samples);
      } else {
        plane.resize(decoded->samples.size() / 3);
        for (std::size_t i = 0; i < plane.size(); ++i) {
          const std::uint8_t* p = decoded->samples.data() + i * 3;
          plane[i] = static_cast<std::uint8_t>((p[0] * 299u + p[1] * 587u + p[2] * 114u + 500) / 1000);
        }
      }
      break;
    }
    case LastFilter::Other: {
      unsigned bits = 1;
      if (!image_mask) {
        // A missing depth, or one that isn't an integer, means 8 bits; an integer that isn't a
        // supported depth gives up the mask.
        bits = 8;
        if (const cos::Object* b = dict.get("BitsPerComponent"))
          if (auto n = b->as_int()) {
            if (!power_of_two_below_32(*n)) return std::nullopt;
            bits = static_cast<unsigned>(*n);
          }
      }
      auto data = mask.decoded_within(kDecodeBound);
      if (!data) return std::nullopt;
      auto unpacked = unpack(*data, own_w, own_h, 1, bits);
      if (!unpacked) return std::nullopt;
      plane = std::move(*unpacked);
      const unsigned maxv = max_value(bits);
      // Must come before the inversion below, which flips all eight bits: a 1-bit sample has to be
      // 0 or 255 by then, not 0 or 1.
      if (maxv != 255)
        for (std::uint8_t& s : plane) s = static_cast<std::uint8_t>(s * 255u / maxv);
      break;
    }
  }
  if (decode_inverted(doc, dict))
    for (std::uint8_t& b : plane) b = static_cast<std::uint8_t>(~b);
  if (own_w == width && own_h == height) return plane;
  // Limits the size asked for, as usable_size limited the mask's own, before the resampled plane
  // is made: a tiny mask could otherwise be blown up without bound.
  if (std::uint64_t{width} * height > kMaxPixels) return std::nullopt;
  return resample_gray(plane, own_w, own_h, width, height);
}

// Without alpha the RGB bytes are encoded as they are; with it, both are woven into four bytes per
// pixel. If their pixel counts differ, the smaller one sets the length, so neither is read past
// its end.
std::expected<std::vector<std::uint8_t>, std::string> png(std::uint32_t width, std::uint32_t height,
                                                          std::span<const std::uint8_t> rgb,
                                                          std::optional<std::span<const std::uint8_t>> alpha) {
  // The fastest zlib level: one pass, header 78 01.
  constexpr int kFastest = 1;
  if (!alpha) return encode_png(width, height, 3, rgb, kFastest);
  try {
    const std::size_t n = std::min(alpha->size(), rgb.size() / 3);
    Bytes rgba(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
      std::copy_n(rgb.data() + i * 3, 3, rgba.data() + i * 4);
      rgba[i * 4 + 3] = (*alpha)[i];
    }
    return encode_png(width, height, 4, rgba, kFastest);
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("not enough memory to write the PNG image"));
  }
}

// The entry point for one image stream. Running out of memory becomes an ordinary error, so
// extract_images can note the image as skipped and go on with the next.
Exported image(const cos::Document& doc, const cos::Stream& stream) {
  try {
    return image_unguarded(doc, filters_followed(doc, stream));
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("not enough memory to export the image"));
  }
}

Exported image_file(const cos::Document& doc, cos::ObjRef ref) {
  auto object = doc.get(ref);
  const cos::Stream* s = object ? object->as_stream() : nullptr;
  if (s == nullptr) return std::unexpected(std::string("not an image"));
  const cos::Object* subtype = s->dict.get("Subtype");
  if (subtype == nullptr || !subtype->is_name("Image")) return std::unexpected(std::string("not an image"));
  return image(doc, *s);
}

// Walks an /XObject dictionary and the forms inside it, adding image references in the order met.
// The same image may be added more than once; extract_images sorts that out.
void collect(const cos::Document& doc, const cos::Dict& resources, int depth, std::set<cos::ObjRef>& visited,
             std::vector<cos::ObjRef>& out) {
  if (depth > kMaxFormDepth) return;
  const cos::Object* x = resources.get("XObject");
  if (x == nullptr) return;
  auto resolved = doc.resolve(*x);
  const cos::Dict* xobjects = resolved ? resolved->dict_of() : nullptr;
  if (xobjects == nullptr) return;
  for (const auto& [key, value] : *xobjects) {
    auto ref = value.as_ref();
    if (!ref) continue;
    auto object = doc.get(*ref);
    const cos::Stream* s = object ? object->as_stream() : nullptr;
    if (s == nullptr) continue;
    const cos::Object* subtype = s->dict.get("Subtype");
    if (subtype == nullptr) continue;
    if (subtype->is_name("Form")) {
      // Marked before its resources are read, so a form that contains itself, directly or through
      // others, is not entered again.
      if (!visited.insert(*ref).second) continue;
      const cos::Object* r = s->dict.get("Resources");
      // A form without resources of its own adds nothing; those of the page or outer form are
      // already being walked.
      if (r == nullptr) continue;
      auto inner = doc.resolve(*r);
      if (const cos::Dict* d = inner ? inner->dict_of() : nullptr) collect(doc, *d, depth + 1, visited, out);
    } else if (subtype->is_name("Image")) {
      out.push_back(*ref);
    }
  }
}

// Goes through the zero-based page indexes in the order given, collects each page's images and
// exports each image once. Failures go to `skipped` with their reason and don't stop the run.
ImageExport extract_images(const cos::Document& doc, std::span<const std::size_t> pages, std::uint32_t min_side) {
  ImageExport result;
  const std::vector<model::Page> all = model::pages(doc);
  // Shared by all pages: an image used on two of them is reported with the first one in the given
  // order.
  std::set<cos::ObjRef> handled;
  for (const std::size_t index : pages) {
    if (index >= all.size()) continue;
    std::vector<cos::ObjRef> found;
    if (const cos::Object* r = all[index].dict.get("Resources")) {
      auto resolved = doc.resolve(*r);
      if (const cos::Dict* d = resolved ? resolved->dict_of() : nullptr) {
        // New for each page, so a form shared by pages is walked again, and `handled` then drops
        // the images already dealt with.
        std::set<cos::ObjRef> visited;
        collect(doc, *d, 0, visited, found);
      }
    }
    for (const cos::ObjRef ref : found) {
      // Marked before the checks and the export, so an image that is too small or fails is not
      // tried or reported again on a later page.
      if (!handled.insert(ref).second) continue;
      auto object = doc.try_get(ref.num);
      const cos::Stream* s = object && *object ? (*object)->as_stream() : nullptr;
      if (s == nullptr) continue;
      const std::int64_t w = direct_size(s->dict, "Width");
      const std::int64_t h = direct_size(s->dict, "Height");
      // Images without a usable direct size, or with the shorter side under min_side, are left out
      // silently: they don't appear in `skipped`.
      if (w < 1 || h < 1 || std::min(w, h) < std::int64_t{min_side}) continue;
      auto file = image(doc, *s);
      if (file) {
        // The sides are limited to 32 bits because a JPEG can be exported as stored even when its
        // declared size is larger than that.
        result.images.push_back({std::move(file->bytes), std::move(file->extension), index, ref,
                                 static_cast<std::uint32_t>(std::min<std::int64_t>(w, UINT32_MAX)),
                                 static_cast<std::uint32_t>(std::min<std::int64_t>(h, UINT32_MAX))});
      } else {
        result.skipped.push_back({index, ref, std::move(file.error())});
      }
    }
  }
  return result;
}

}  // namespace tavrel::create::extract
