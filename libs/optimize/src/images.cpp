// Images downsampled and re-encoded by the rules of their colour class,
// their soft masks along, stored only where the result is smaller.
#include <algorithm>
#include <cmath>
#include <limits>

#include "create/pixels.h"
#include "optimize/images.h"

namespace tavrel::optimize::images {
namespace {

// The most sample bytes that a lossless decode or a resampling may produce, 1 GiB; beyond it the
// result is none.
constexpr std::uint64_t kDecodeBound = 1ull << 30;
// Limits images and resized masks before they are decoded. At 3 components this is 240,000,000
// bytes of samples, well below kDecodeBound.
constexpr std::uint64_t kMaxPixels = 80'000'000;
// Images below this many pixels are re-encoded only when downsampled.
constexpr std::uint64_t kSmall = 4096;
// Used for Retain on images that were JPEG; the quality in the settings is not read there.
constexpr int kRetainedJpegQuality = 80;

// Integer, or a finite Real without fraction, that fits 32 bits unsigned.
std::optional<std::uint32_t> dimension(const cos::Dict& dict, std::string_view key) {
  const cos::Object* value = dict.get(key);
  if (!value) return std::nullopt;
  if (auto i = value->as_int()) {
    if (*i < 0 || *i > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*i);
  }
  auto d = value->as_f64();
  // The range is tested before the cast, which would be undefined for a value that 32 bits cannot
  // hold. 612.0 passes, 612.5 does not.
  if (!d || !std::isfinite(*d) || std::trunc(*d) != *d || *d < 0 || *d > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  return static_cast<std::uint32_t>(*d);
}

// The colour class: 1 component (gray) or 3 (colour); none for any other
// space.
std::optional<unsigned> components_of(const cos::Document& doc, const cos::Dict& dict) {
  // The result picks the gray or the colour settings in process and the sample layout in pixels.
  // None means that the image is left untouched, as with Indexed or DeviceCMYK.
  const cos::Object* given = dict.get("ColorSpace");
  if (!given) return std::nullopt;
  const cos::SharedObject space = doc.resolve(*given);
  if (auto name = space->as_name()) {
    if (*name == "G" || *name == "DeviceGray") return 1;
    if (*name == "RGB" || *name == "DeviceRGB") return 3;
    return std::nullopt;
  }
  const cos::Array* array = space->as_array();
  if (!array || array->empty()) return std::nullopt;
  const auto family = array->front().as_name();
  if (family == "CalGray") return 1;
  if (family == "CalRGB") return 3;
  // The class comes from the /N of the profile stream, not from the profile itself; a
  // four-component profile gives none.
  if (family == "ICCBased" && array->size() > 1) {
    const cos::SharedObject profile = doc.resolve((*array)[1]);
    const cos::Stream* stream = profile->as_stream();
    const auto n = stream ? stream->dict.integer("N") : std::nullopt;
    if (n == 1) return 1;
    if (n == 3) return 3;
  }
  return std::nullopt;
}

// /Decode absent, or the pairs 0 1 for each component.
bool plain_decode(const cos::Document& doc, const cos::Dict& dict, unsigned components) {
  // The element at index i has to equal i % 2, so three components need 0 1 0 1 0 1, and an
  // inverted gray 1 0 fails. image_stream drops /Decode, so accepting any other mapping would
  // change how the image looks.
  const cos::Object* given = dict.get("Decode");
  if (!given) return true;
  const cos::SharedObject value = doc.resolve(*given);
  const cos::Array* array = value->as_array();
  if (!array || array->size() != 2 * components) return false;
  for (std::size_t i = 0; i < array->size(); ++i) {
    const cos::SharedObject element = doc.resolve((*array)[i]);
    const auto number = element->as_f64();
    if (!number || *number != static_cast<double>(i % 2)) return false;
  }
  return true;
}

// A missing entry counts as no, for a JPEG as well. Both 8 and 8.0 are accepted.
bool eight_bits(const cos::Dict& dict) {
  const cos::Object* bits = dict.get("BitsPerComponent");
  if (!bits) return false;
  if (auto i = bits->as_int()) return *i == 8;
  return bits->as_f64() == 8.0;
}

// Round half away from zero, clamped to 32 bits, at least 1.
std::uint32_t scaled(std::uint32_t side, double factor) {
  const double value = std::round(static_cast<double>(side) * factor);
  // Negated so that a NaN ends here too and does not reach the cast.
  if (!(value >= 1)) return 1;
  if (value >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

// 1 component from 3 (luma) or 3 from 1 (repeated).
Samples convert(std::vector<std::uint8_t> samples, unsigned from, unsigned to) {
  // Needed where a JPEG's channels differ from the colour space of its dictionary. Both counts are
  // 1 or 3; equal counts hand the samples back untouched.
  if (from == to) return samples;
  const std::size_t count = samples.size() / from;
  Samples out(count * to);
  for (std::size_t i = 0; i < count; ++i) {
    if (to == 3) {
      out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = samples[i];
    } else {
      // Weights green most and blue least. The weights add up to 1, so neutral greys keep their
      // value; pure red (255, 0, 0) gives 76.245 and so 76.
      const double y = 0.299 * samples[3 * i] + 0.587 * samples[3 * i + 1] + 0.114 * samples[3 * i + 2];
      out[i] = static_cast<std::uint8_t>(std::clamp(std::round(y), 0.0, 255.0));
    }
  }
  return out;
}

// The kernel is 1 at 0, falls to 0 at distance 1 and is slightly negative up to 2. For a point
// midway between two samples the four weights are -0.0625, 0.5625, 0.5625 and -0.0625, which add
// up to 1.
float catmull_rom(double x) {
  x = std::fabs(x);
  if (x < 1) return static_cast<float>(1.5 * x * x * x - 2.5 * x * x + 1);
  if (x < 2) return static_cast<float>(-0.5 * x * x * x + 2.5 * x * x - 4 * x + 2);
  return 0;
}

// For each output position, the first input position and the normalised
// weights of those from it.
struct Taps {
  std::uint32_t first = 0;
  std::vector<float> weights;
};

// Computes one axis; resample calls it once for rows and once for columns. `from` must not be 0,
// as from - 1 would wrap. For 4 inputs to 2 outputs, ratio and scale are 2; output 0 has its
// centre at 1, its range -3 to 5 is cut to 0 to 4, and the kernel is read at -0.25, 0.25, 0.75 and
// 1.25.
std::vector<Taps> taps(std::uint32_t from, std::uint32_t to) {
  std::vector<Taps> out(to);
  const double ratio = static_cast<double>(from) / to;
  // When shrinking, the kernel is widened by the ratio so that all inputs contribute and fine
  // detail does not alias. When enlarging, it keeps its own width.
  const double scale = std::max(ratio, 1.0);
  for (std::uint32_t y = 0; y < to; ++y) {
    const double centre = (y + 0.5) * ratio;
    const double lo = std::clamp(std::floor(centre - 2 * scale), 0.0, static_cast<double>(from - 1));
    const auto first = static_cast<std::uint32_t>(lo);
    // The lower bound first + 1 guarantees at least one input. As first is at most from - 1, the
    // bounds of the clamp stay in order.
    const double hi =
        std::clamp(std::ceil(centre + 2 * scale), static_cast<double>(first + 1), static_cast<double>(from));
    const auto end = static_cast<std::uint32_t>(hi);
    Taps& t = out[y];
    t.first = first;
    float sum = 0;
    for (std::uint32_t i = first; i < end; ++i) {
      // Input i has its middle at i + 0.5, so its distance from the centre is i + 0.5 - centre,
      // measured in units of the widened kernel.
      const float w = catmull_rom((i - (centre - 0.5)) / scale);
      t.weights.push_back(w);
      sum += w;
    }
    // Scaled to a sum of 1, so that a flat area keeps its value even at the borders, where part of
    // the kernel is cut off.
    if (sum != 0)
      for (float& w : t.weights) w /= sum;
  }
  return out;
}

// Clamped to 0..255, halves rounded up (away from zero, as all are
// positive); the fraction of a float in that range is exact.
std::uint8_t to_byte(float v) {
  // Negative weights make results overshoot beside sharp edges; without the clamp they would wrap
  // around in the byte, turning near white into black.
  const float clamped = std::clamp(v, 0.0f, 255.0f);
  const auto whole = static_cast<int>(clamped);
  return static_cast<std::uint8_t>(whole + (clamped - static_cast<float>(whole) >= 0.5f ? 1 : 0));
}

// The encoded bytes as stored, without the dictionary.
std::uint64_t data_len(const cos::Stream& stream) { return stream.data.span().size(); }

}  // namespace

std::optional<bool> is_dct(const cos::Dict& dict) {
  const cos::Object* filter = dict.get("Filter");
  // No filter means raw samples, which count as lossless.
  if (!filter) return false;
  const auto lossless = [](std::string_view n) {
    return n == "FlateDecode" || n == "Fl" || n == "LZWDecode" || n == "LZW" || n == "ASCII85Decode" || n == "A85" ||
           n == "ASCIIHexDecode" || n == "AHx" || n == "RunLengthDecode" || n == "RL";
  };
  const auto dct = [](std::string_view n) { return n == "DCTDecode" || n == "DCT"; };
  if (auto name = filter->as_name()) {
    if (dct(*name)) return true;
    if (lossless(*name)) return false;
    return std::nullopt;
  }
  const cos::Array* array = filter->as_array();
  if (!array) return std::nullopt;
  bool all_lossless = true;
  for (const cos::Object& element : *array) {
    const auto name = element.as_name();
    // Returning here also ensures that each element is a name, which the dereference of front()
    // below relies on.
    if (!name) return std::nullopt;
    all_lossless = all_lossless && lossless(*name);
  }
  // DCT counts only as the sole filter, because pixels hands the stored bytes straight to the JPEG
  // decoder. Flate around DCT therefore gives none, while an empty array passes as lossless.
  if (array->size() == 1 && dct(*array->front().as_name())) return true;
  if (all_lossless) return false;
  return std::nullopt;
}

std::optional<Samples> pixels(const cos::Stream& image, unsigned components) {
  const auto width = dimension(image.dict, "Width");
  const auto height = dimension(image.dict, "Height");
  if (!width || !height || (components != 1 && components != 3)) return std::nullopt;
  const std::uint64_t pixels = std::uint64_t{*width} * *height;
  const std::uint64_t needed = pixels * components;
  const auto dct = is_dct(image.dict);
  if (!dct) return std::nullopt;
  if (*dct) {
    auto decoded = create::decode_jpeg(image.data.span(), kMaxPixels);
    // The later steps calculate with the size in the dictionary; a JPEG of another size would have
    // its rows misread.
    if (!decoded || decoded->width != *width || decoded->height != *height) return std::nullopt;
    Samples out = convert(std::move(decoded->samples), decoded->channels, components);
    if (out.size() != needed) return std::nullopt;
    return out;
  }
  if (needed > kDecodeBound) return std::nullopt;
  auto decoded = image.decoded_within(kDecodeBound, needed);
  // Short data gives none instead of an image with missing rows. Surplus bytes after the last row,
  // such as a stray line feed, are cut off.
  if (!decoded || decoded->size() < needed) return std::nullopt;
  decoded->resize(static_cast<std::size_t>(needed));
  return std::move(*decoded);
}

std::optional<Samples> resample(std::span<const std::uint8_t> samples, unsigned components, std::uint32_t width,
                                std::uint32_t height, std::uint32_t new_width, std::uint32_t new_height) {
  if (components != 1 && components != 3) return std::nullopt;
  const std::uint64_t old_size = std::uint64_t{width} * height * components;
  if (samples.size() < old_size) return std::nullopt;
  const std::uint64_t new_size = std::uint64_t{new_width} * new_height * components;
  if (new_size > kDecodeBound) return std::nullopt;
  Samples out(static_cast<std::size_t>(new_size), 0);
  // An empty source gives zeros of the new size. Returning here also keeps a side of 0 away from
  // taps.
  if (width == 0 || height == 0 || new_width == 0 || new_height == 0) return out;
  // The vertical pass, then the horizontal one, row by row: each output row
  // needs only its own vertical result, so no whole intermediate image is
  // held.
  const std::vector<Taps> down = taps(height, new_height);
  const std::vector<Taps> across = taps(width, new_width);
  const std::size_t row = std::size_t{width} * components;
  const std::size_t new_row = std::size_t{new_width} * components;
  // One row at the old width, already at its final vertical position. It stays in float, so
  // rounding happens just once, in to_byte.
  std::vector<float> mid(row);
  for (std::uint32_t y = 0; y < new_height; ++y) {
    std::fill(mid.begin(), mid.end(), 0.0f);
    const Taps& t = down[y];
    for (std::size_t k = 0; k < t.weights.size(); ++k) {
      const std::uint8_t* source = samples.data() + (t.first + k) * row;
      const float w = t.weights[k];
      for (std::size_t x = 0; x < row; ++x) mid[x] += w * source[x];
    }
    std::uint8_t* target = out.data() + y * new_row;
    for (std::uint32_t x = 0; x < new_width; ++x) {
      const Taps& h = across[x];
      // Taps count pixels, while the samples are interleaved, hence the factor.
      const float* from = mid.data() + std::size_t{h.first} * components;
      if (components == 3) {
        float r = 0, g = 0, b = 0;
        for (std::size_t k = 0; k < h.weights.size(); ++k) {
          const float w = h.weights[k];
          r += w * from[3 * k];
          g += w * from[3 * k + 1];
          b += w * from[3 * k + 2];
        }
        target[3 * x] = to_byte(r);
        target[3 * x + 1] = to_byte(g);
        target[3 * x + 2] = to_byte(b);
      } else {
        float v = 0;
        for (std::size_t k = 0; k < h.weights.size(); ++k) v += h.weights[k] * from[k];
        target[x] = to_byte(v);
      }
    }
  }
  return out;
}

std::optional<cos::Stream> image_stream(const cos::Dict& old, std::span<const std::uint8_t> samples,
                                        unsigned components, std::uint32_t width, std::uint32_t height,
                                        Compression compression, std::uint8_t quality, bool was_dct) {
  cos::Dict dict = old;
  // These entries describe the old bytes and would make the new ones unreadable. The others are
  // kept, among them /ColorSpace and /SMask, so the new image still points to the same mask
  // object.
  for (const char* key : {"Filter", "DecodeParms", "Decode", "Length", "DL"}) dict.remove(key);
  dict.set("Width", cos::Object::integer(width));
  dict.set("Height", cos::Object::integer(height));
  dict.set("BitsPerComponent", cos::Object::integer(8));
  const std::uint64_t needed = std::uint64_t{width} * height * components;
  if (samples.size() < needed) return std::nullopt;
  samples = samples.first(static_cast<std::size_t>(needed));
  // 0 stands for Flate here. Clamping the quality to at least 1 keeps a setting of 0 from
  // selecting it. Retain gives JPEG for what was JPEG and Flate otherwise; Zip gives Flate in both
  // cases.
  int jpeg_quality = 0;
  if (compression == Compression::Jpeg) jpeg_quality = std::clamp<int>(quality, 1, 100);
  if (compression == Compression::Retain && was_dct) jpeg_quality = kRetainedJpegQuality;
  if (jpeg_quality == 0) return cos::Stream::flate(std::move(dict), samples);
  auto jpeg = create::encode_jpeg(width, height, components, samples, jpeg_quality);
  if (!jpeg) return std::nullopt;
  dict.set("Filter", cos::Object::name("DCTDecode"));
  return cos::Stream::from_raw(std::move(dict), std::move(*jpeg));
}

// Until the size comparison near the end this only reads the document and builds new streams, so
// each early return leaves image and mask as they were. Keep further checks above the first
// doc.set.
void process(cos::Document& doc, cos::ObjRef ref, double ppi, const OptimizeSettings& settings,
             OptimizeCounts& counts) {
  const cos::SharedObject object = doc.get(ref.num, ref.gen);
  const cos::Stream* image = object->as_stream();
  if (!image) return;
  // Also counts the images that the conditions below turn away.
  ++counts.images;
  const cos::Dict& dict = image->dict;
  if (dict.empty()) return;
  const auto components = components_of(doc, dict);
  if (!components || !plain_decode(doc, dict, *components)) return;
  // A colour-key mask compares exact sample values, which resampling and JPEG alter. Images with
  // an explicit mask stream are left alone as well.
  if (dict.contains("Mask")) return;
  if (const cos::Object* mask = dict.get("ImageMask"); mask && (mask->as_bool() == true || mask->as_name())) return;
  if (!eight_bits(dict)) return;
  const auto dct = is_dct(dict);
  if (!dct) return;
  const auto width = dict.integer("Width");
  const auto height = dict.integer("Height");
  constexpr auto kMax32 = static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max());
  if (!width || !height || *width <= 0 || *height <= 0 || *width > kMax32 || *height > kMax32) return;
  const auto w = static_cast<std::uint32_t>(*width);
  const auto h = static_cast<std::uint32_t>(*height);
  // Both sides fit 32 bits by now, so the 64-bit product cannot overflow.
  const std::uint64_t area = std::uint64_t{w} * h;
  if (area > kMaxPixels) return;

  const ImageSettings& rules = *components == 1 ? settings.gray : settings.color;
  // With the default 150 and 225, an image drawn at exactly 225 keeps its size, and one at 300
  // gets the factor 0.5: 1000 by 800 becomes 500 by 400. An infinite or NaN resolution never
  // downsamples.
  const bool downsample = rules.downsample && std::isfinite(ppi) && ppi > rules.above_ppi && rules.ppi > 0;
  // At an unchanged size, Jpeg re-encodes from 4096 pixels on (64 by 64 passes, 63 by 64 does
  // not), Zip does so only for images that are JPEG now, and Retain does nothing.
  const bool go = rules.compression == Compression::Jpeg  ? downsample || area >= kSmall
                  : rules.compression == Compression::Zip ? downsample || (area >= kSmall && *dct)
                                                          : downsample;
  if (!go) return;
  std::uint32_t new_w = w;
  std::uint32_t new_h = h;
  if (downsample) {
    const double factor = rules.ppi / ppi;
    new_w = scaled(w, factor);
    new_h = scaled(h, factor);
  }
  auto samples = pixels(*image, *components);
  if (!samples) return;
  // Rounding can give the old size back: 200 pixels at a factor of 0.999 stay 200. Such an image
  // is only re-encoded and counts as recompressed.
  if (new_w != w || new_h != h) {
    samples = resample(*samples, *components, w, h, new_w, new_h);
    if (!samples) return;
  }
  auto replacement = image_stream(dict, *samples, *components, new_w, new_h, rules.compression, rules.quality, *dct);
  if (!replacement) return;
  // Released before the mask is decoded, so that both sample buffers are not held at once.
  samples.reset();

  // The soft mask is made anew at the new size, or left as it is.
  std::optional<cos::ObjRef> mask_ref;
  std::optional<cos::Stream> new_mask;
  std::uint64_t old_mask_len = 0;
  if (const cos::Object* smask = dict.get("SMask"); smask && smask->as_ref()) {
    mask_ref = smask->as_ref();
    const cos::SharedObject loaded = doc.get(mask_ref->num, mask_ref->gen);
    const cos::Stream* mask = loaded->as_stream();
    if (!mask) return;
    // At an unchanged size the old mask still fits and is not touched.
    if (new_w != w || new_h != h) {
      const cos::Dict& md = mask->dict;
      // /Matte ties the colours of the image to the mask sample by sample, and a /Decode would be
      // lost in the new stream. In either case the image stays as it is too.
      if (md.integer("BitsPerComponent") != 8 || md.contains("Matte") || md.contains("Decode")) return;
      const auto mw = md.integer("Width");
      const auto mh = md.integer("Height");
      if (!mw || !mh || *mw <= 0 || *mh <= 0 || *mw > kMax32 || *mh > kMax32 ||
          static_cast<std::uint64_t>(*mw) * static_cast<std::uint64_t>(*mh) > kMaxPixels)
        return;
      auto mask_samples = pixels(*mask, 1);
      if (!mask_samples) return;
      // The mask takes the new size of the image, not its own size times the factor: for an image
      // that becomes 500 by 400, masks of 2000 by 2000 and of 100 by 100 both end at 500 by 400.
      auto resized =
          resample(*mask_samples, 1, static_cast<std::uint32_t>(*mw), static_cast<std::uint32_t>(*mh), new_w, new_h);
      if (!resized) return;
      // Lossless, so that no JPEG noise gets into the transparency; the quality passed has no
      // effect.
      new_mask = image_stream(md, *resized, 1, new_w, new_h, Compression::Zip, rules.quality, false);
      if (!new_mask) return;
      old_mask_len = data_len(*mask);
    }
  }

  const std::uint64_t before = data_len(*image);
  const std::uint64_t after = data_len(*replacement);
  const std::uint64_t new_total = after + (new_mask ? data_len(*new_mask) : 0);
  // Image and mask are judged together, and a tie changes nothing. 50,000 and 10,000 bytes against
  // a new 30,000 and 31,000 are 60,000 against 61,000, so both stay.
  if (new_total >= before + old_mask_len) return;
  const bool resized = new_w != w || new_h != h;
  // Stored under the old number and generation, so existing references lead to the new streams.
  doc.set(ref.num, ref.gen, cos::Object(std::move(*replacement)));
  if (new_mask) doc.set(mask_ref->num, mask_ref->gen, cos::Object(std::move(*new_mask)));
  // The byte counts cover the image alone, although the decision above included the mask.
  counts.image_bytes_before += before;
  counts.image_bytes_after += after;
  ++(resized ? counts.images_resampled : counts.images_recompressed);
}

std::expected<void, OptimizeError> run(cos::Document& doc, std::span<const cos::ObjRef> pages,
                                       const OptimizeSettings& settings, const Progress& progress,
                                       OptimizeCounts& counts) {
  // A measurement that gave up measures nothing: no image changes.
  const Resolutions table = effective_resolutions(doc, pages).value_or(Resolutions());
  // A stream that is the soft mask of a measured image is no candidate of its own; it changes only
  // along with that image, in process. Otherwise it could be turned into a JPEG or given a size of
  // its own.
  std::set<cos::ObjRef> masks;
  for (const auto& [ref, ppi] : table) {
    const cos::SharedObject object = doc.get(ref.num, ref.gen);
    if (const cos::Stream* image = object->as_stream())
      if (const cos::Object* smask = image->dict.get("SMask"))
        if (auto mask = smask->as_ref()) masks.insert(*mask);
  }
  std::vector<std::pair<cos::ObjRef, double>> candidates;
  for (const auto& [ref, ppi] : table)
    if (!masks.contains(ref)) candidates.emplace_back(ref, ppi);
  // The table is ordered by number and then generation already.
  const std::uint64_t n = candidates.size();
  for (std::uint64_t i = 0; i < n; ++i) {
    // A stop takes effect between two images; those already replaced stay replaced.
    if (!progress(Stage::images(i, n))) return std::unexpected(OptimizeError::cancelled());
    process(doc, candidates[i].first, candidates[i].second, settings, counts);
  }
  // Asked even without candidates, then with {0, 0}. Answering false here still cancels the run,
  // though the images are done.
  if (!progress(Stage::images(n, n))) return std::unexpected(OptimizeError::cancelled());
  return {};
}

}  // namespace tavrel::optimize::images
