// Signature pictures: checking and normalising a PNG or JPEG, the white
// background made transparent, the placement in the signature box, and the
// drag preview over a copy of the document without the picture.
#include "engine/signature_image.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>

#include <fmt/format.h>

#include "annot/listing.h"
#include "annot/pictures.h"
#include "annot/review.h"
#include "create/extract.h"
#include "create/image.h"
#include "create/pixels.h"
#include "engine/session.h"
#include "object_layer.h"
#include "oriented.h"
#include "platform/error.h"
#include "render/page_renderer.h"
#include "render/pool.h"

namespace tavrel::engine {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint8_t kJpegSignature[] = {0xFF, 0xD8, 0xFF};

// The size test comes first because std::equal reads as many bytes from the input as the signature
// has. Empty or very short input therefore matches neither format.
bool starts_with(Bytes bytes, Bytes signature) {
  return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

// Big-endian read without a bounds check, so the caller must have four bytes from at onwards.
// Widening before the shift keeps a high first byte out of the sign bit of int. The bytes 00 00 01
// 02 give 258.
std::uint32_t be32(Bytes b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The orientation of a PNG's eXIf chunk, looked for before the image data.
int png_orientation(Bytes png) {
  // The caller has already matched the signature, so the walk starts at the first chunk header:
  // four bytes of length, then four of type.
  std::size_t at = sizeof kPngSignature;
  while (at + 8 <= png.size()) {
    const std::uint64_t length = be32(png, at);
    const Bytes type = png.subspan(at + 4, 4);
    // Subtracting from the size, which the loop condition keeps from going below zero, avoids a
    // sum that could wrap. A chunk claiming more data than is left ends the search, and the
    // picture counts as upright.
    if (length > png.size() - at - 8) break;
    if (std::memcmp(type.data(), "IDAT", 4) == 0 || std::memcmp(type.data(), "IEND", 4) == 0) break;
    if (std::memcmp(type.data(), "eXIf", 4) == 0) return create::read_exif(png.subspan(at + 8, length)).orientation;
    // Steps over header, data and checksum: a 13-byte first chunk moves at from 8 to 33. If the
    // file is cut off inside the checksum, at lands past the end and the loop condition stops the
    // walk.
    at += 8 + length + 4;
  }
  return 1;
}

// The side limit follows kMaxSide, but the memory figure is written out, so a change to
// kDecodeMemory needs an edit here too.
std::string over_limit_text() {
  return fmt::format("the image is larger than {} pixels a side or needs more than 32 MiB to decode",
                     SignatureImage::kMaxSide);
}

// The picture decoded to RGBA as stored, with the orientation it declares.
struct Decoded {
  // Still in stored order; from_bytes applies the orientation.
  Pixels rgba;
  int orientation = 1;
};

// Gray or RGB samples (and an alpha plane, when not empty) as RGBA; a side of 0 or more
// than 4 megapixels is too large.
std::expected<Pixels, SignatureImageError> to_rgba(std::uint32_t width, std::uint32_t height, unsigned channels,
                                                   std::span<const std::uint8_t> samples,
                                                   std::span<const std::uint8_t> alpha) {
  // Widened before multiplying: in 32 bits, 65536 by 65536 would wrap to 0.
  const std::size_t count = std::size_t{width} * height;
  if (count == 0 || count > SignatureImage::kMaxPixels) return std::unexpected(SignatureImageError::too_large());
  // The loop below indexes without checks, so both planes must cover the whole picture. Surplus
  // bytes are ignored.
  if (samples.size() < count * channels || (!alpha.empty() && alpha.size() < count))
    return std::unexpected(SignatureImageError::undecodable("the decoded image is shorter than its size"));
  Pixels out{width, height, 4, std::vector<std::uint8_t>(count * 4)};
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* px = out.data.data() + i * 4;
    // Gray repeats its one sample in all three colours. channels must be 1 or at least 3, because
    // with 2 the third read would fall into the next pixel and, at the last one, beyond the
    // samples.
    for (unsigned c = 0; c < 3; ++c) px[c] = samples[i * channels + (channels == 1 ? 0 : c)];
    px[3] = alpha.empty() ? 255 : alpha[i];
  }
  return out;
}

// A picture refused by a decoder's own limit comes back as Undecodable with over_limit_text, while
// one that decodes but has too many pixels comes back as TooLarge from to_rgba. The user sees
// different messages for the two.
std::expected<Decoded, SignatureImageError> decode(Bytes bytes, bool png) {
  const create::PixelLimit limit{SignatureImage::kMaxSide, SignatureImage::kDecodeMemory / 4};
  if (png) {
    auto decoded = create::decode_png(bytes, limit);
    if (!decoded)
      return std::unexpected(
          SignatureImageError::undecodable(decoded.error().over_limit ? over_limit_text() : decoded.error().text));
    auto rgba =
        to_rgba(decoded->width, decoded->height, decoded->gray ? 1 : 3, decoded->samples,
                decoded->has_alpha ? std::span<const std::uint8_t>(decoded->alpha) : std::span<const std::uint8_t>());
    if (!rgba) return std::unexpected(rgba.error());
    return Decoded{std::move(*rgba), png_orientation(bytes)};
  }
  auto decoded = create::decode_jpeg(bytes, limit, SignatureImage::kDecodeMemory);
  if (!decoded)
    return std::unexpected(
        SignatureImageError::undecodable(decoded.error().over_limit ? over_limit_text() : decoded.error().text));
  auto rgba = to_rgba(decoded->width, decoded->height, decoded->channels, decoded->samples, {});
  if (!rgba) return std::unexpected(rgba.error());
  // The pixels are decoded by now, so a header that can't be parsed costs just the orientation,
  // not the picture.
  auto header = create::jpeg({}, bytes);
  return Decoded{std::move(*rgba), header ? header->orientation : 1};
}

std::expected<cos::SharedBuffer, SignatureImageError> encoded(const Pixels& rgba) {
  auto png = create::encode_png(rgba.width, rgba.height, 4, rgba.data, 6);
  if (!png) return std::unexpected(SignatureImageError::undecodable(png.error()));
  // The file limit holds for the rewritten PNG as well: a small JPEG can grow past it when stored
  // without loss, and is then refused.
  if (png->size() > SignatureImage::kMaxFileBytes) return std::unexpected(SignatureImageError::too_large());
  return cos::SharedBuffer(std::make_shared<const cos::Buffer>(std::move(*png)));
}

}  // namespace

std::string SignatureImageError::display() const {
  switch (kind_) {
    case Kind::Unsupported: return "Choose a PNG or JPEG image.";
    case Kind::TooLarge: return "Choose an image smaller than 4 MiB and 4 megapixels (at most 4096 pixels per side).";
    case Kind::Unreadable: return "Couldn't read the signature image: " + detail_;
    case Kind::Undecodable: return "Couldn't decode the signature image: " + detail_;
  }
  return {};
}

// Whatever comes in, the result holds an upright RGBA PNG and the matching raw pixels. The cheap
// size and signature tests run before any decoding.
std::expected<SignatureImage, SignatureImageError> SignatureImage::from_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxFileBytes) return std::unexpected(SignatureImageError::too_large());
  const bool png = starts_with(bytes, kPngSignature);
  if (!png && !starts_with(bytes, kJpegSignature)) return std::unexpected(SignatureImageError::unsupported());
  auto decoded = decode(bytes, png);
  if (!decoded) return std::unexpected(decoded.error());
  Pixels upright = decoded->orientation == 1 ? std::move(decoded->rgba) : turned(decoded->rgba, decoded->orientation);
  // Has to run before the pixels are moved out of upright below.
  auto file = encoded(upright);
  if (!file) return std::unexpected(file.error());
  // Taken from the turned picture, since a quarter turn swaps the sides: 400 by 300 as stored
  // becomes 300 by 400.
  const std::uint32_t width = upright.width, height = upright.height;
  return SignatureImage(std::move(*file), std::make_shared<const std::vector<std::uint8_t>>(std::move(upright.data)),
                        width, height);
}

std::expected<SignatureImage, SignatureImageError> SignatureImage::read(platform::UniqueFd file) {
  // One byte more than allowed, so an oversized file fills the buffer and from_bytes rejects it
  // without the rest being read.
  std::vector<std::uint8_t> bytes(kMaxFileBytes + 1);
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // A read may deliver less than asked for, so the loop goes on until end of file or a full
    // buffer.
    const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(SignatureImageError::unreadable(platform::os_error_text(errno)));
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  // Closes the descriptor before the decoding; on the error return above, the by-value parameter
  // closes it.
  file.reset();
  bytes.resize(filled);
  return from_bytes(bytes);
}

// Fades alpha by the darkest channel, so strong colours stay: pure blue has a darkest value of 0.
// With white 240 and range 40, a darkest value of 240 or more becomes transparent, 200 or less
// keeps its alpha, and 220 gives a factor of 0.5, turning alpha 255 into 128.
std::expected<SignatureImage, SignatureImageError> SignatureImage::remove_white_background(std::uint8_t white,
                                                                                           std::uint8_t range) const {
  const std::uint64_t count = std::uint64_t{width_} * height_;
  if (!pixels_ || count > SIZE_MAX / 4 || pixels_->size() < count * 4)
    return std::unexpected(SignatureImageError::too_large());
  // Works on a copy, because pixels_ is shared and const.
  Pixels faded{width_, height_, 4, std::vector<std::uint8_t>(pixels_->begin(), pixels_->begin() + count * 4)};
  // A range of 0 would divide by zero; 1 makes it a hard cut, where white 240 clears 240 and keeps
  // 239.
  const float fade = std::max<float>(range, 1);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* px = faded.data.data() + i * 4;
    const float darkest = std::min({px[0], px[1], px[2]});
    const float f = std::clamp((static_cast<float>(white) - darkest) / fade, 0.0f, 1.0f);
    px[3] = static_cast<std::uint8_t>(std::round(static_cast<float>(px[3]) * f));
  }
  auto png = create::encode_png(width_, height_, 4, faded.data, 6);
  if (!png) return std::unexpected(SignatureImageError::undecodable(png.error()));
  // Going through from_bytes again applies the same limits and keeps the stored PNG and pixels in
  // step.
  return from_bytes(*png);
}

// The point is the middle of the picture's left edge as the reader sees the page. The result is in
// unrotated page coordinates, so at 90 and 270 the picture's width runs along y.
std::optional<Rect4> SignatureImage::rect(const PageInfo& page, std::array<double, 2> point, bool initials) const {
  const auto [x, y] = point;
  if (!std::isfinite(x) || !std::isfinite(y) || width_ == 0 || height_ == 0) return std::nullopt;
  const double box = initials ? kInitialsHeight : kSignatureHeight;
  const double across = kBoxWidth / width_, up = box / height_;
  // The smaller factor fits the picture into the box and keeps its proportions. If the box were
  // 200 by 50, a 400 by 200 picture would get min(0.5, 0.25) and measure 100 by 50. Small pictures
  // are enlarged, as the factor isn't capped at 1.
  const double k = std::isnan(up) ? across : std::min(across, up);
  const double w = width_ * k, h = height_ * k;
  if (!std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
  switch (page.rotation) {
    case 90: return Rect4{x - h / 2, y, x + h / 2, y + w};
    case 180: return Rect4{x - w, y - h / 2, x, y + h / 2};
    case 270: return Rect4{x - h / 2, y - w, x + h / 2, y};
    // Also taken for any rotation other than the three above.
    default: return Rect4{x, y - h / 2, x + w, y + h / 2};
  }
}

// Changes nothing itself: it describes the stamp for the caller to apply, or returns nothing when
// rect finds no placement.
std::optional<Edit> SignatureImage::edit(const PageInfo& page, PageIndex index, std::array<double, 2> point,
                                         bool initials, std::string_view author) const {
  const auto placed = rect(page, point, initials);
  if (!placed) return std::nullopt;
  Edit::AddImageStamp stamp{
      .name = initials ? "Initials" : "Signature",
      .file = MarkFile{"signature.png", png_, 0},
      .author = std::string(author),
      .page = index,
      .rect = *placed,
  };
  // A batch of one, which gives the edit its own label.
  std::vector<Edit> edits;
  edits.emplace_back(std::move(stamp));
  return Edit(Edit::Batch{initials ? "Add initials" : "Add signature", std::move(edits)});
}

render::raster::RenderPool ImageSignaturePreview::renderer() const {
  return render::raster::RenderPool::with_mode(bytes, 1, config, false);
}

// Failures reach the caller as text, whether the renderer throws or reports them in the page it
// returns.
std::expected<render::RenderedPage, std::string> ImageSignaturePreview::render_background(float scale) const {
  if (!std::isfinite(scale) || !(scale > 0))
    return std::unexpected(std::string("preview scale must be finite and positive"));
  try {
    render::PageRenderer drawer(bytes, config);
    render::raster::work_queue::Key request;
    request.page = page;
    request.scale = scale;
    render::RenderedPage rendered = drawer.render(request);
    if (rendered.error) return std::unexpected(*rendered.error);
    return rendered;
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  } catch (...) {
    return std::unexpected(std::string("unknown error"));
  }
}

// Three outcomes: an error, an empty optional when no signature picture is found at that index, or
// the preview.
std::expected<std::optional<ImageSignaturePreview>, std::string> Document::image_signature_preview(
    PageIndex page, std::size_t index) const {
  if (!editor) return std::unexpected(std::string("the document can't be read"));
  const cos::Document& graph = editor->graph;
  auto image_ref = annot::signature_image(graph, page, index);
  if (!image_ref) return std::unexpected(image_ref.error().display());
  if (!*image_ref) return std::nullopt;
  const cos::SharedObject image = graph.get(**image_ref);
  const cos::Stream* stream = image ? image->as_stream() : nullptr;
  if (!stream) return std::unexpected(std::string("the signature image is damaged"));
  // A missing or non-integer entry reads as 0, which the range test below refuses.
  const auto side = [&](std::string_view key) -> std::int64_t {
    const cos::Object* value = stream->dict.get(key);
    return value ? value->as_int().value_or(0) : 0;
  };
  const std::int64_t width = side("Width"), height = side("Height");
  const auto max_side = static_cast<std::int64_t>(SignatureImage::kMaxSide);
  // Checked before the picture is extracted. The sides are bounded before they are multiplied, so
  // the product can't overflow.
  if (width < 1 || width > max_side || height < 1 || height > max_side ||
      static_cast<std::uint64_t>(width * height) > SignatureImage::kMaxPixels)
    return std::unexpected(SignatureImageError::too_large().display());
  auto file = create::extract::image_file(graph, **image_ref);
  if (!file) return std::unexpected(file.error());
  auto picture = SignatureImage::from_bytes(file->bytes);
  if (!picture) return std::unexpected(picture.error().display());
  const auto props = annot::props(graph, page, index);
  double opacity = props ? props->opacity : 1;
  // std::clamp would let NaN through, so non-finite values become opaque first.
  if (!std::isfinite(opacity)) opacity = 1;
  auto rotation = annot::picture_rotation(graph, page, index);
  if (!rotation) return std::unexpected(rotation.error().display());
  // The annotation is deleted from a clone, so the open document keeps its picture while the
  // preview's bytes lack it.
  cos::Document copy = graph.clone();
  if (auto deleted = annot::delete_annotation(copy, page, index); !deleted)
    return std::unexpected(deleted.error().display());
  auto written = write_update(copy, std::nullopt);
  if (!written) return std::unexpected(written.error());
  return ImageSignaturePreview{
      .image = std::move(*picture),
      .rotation = *rotation,
      .page = page,
      .bytes = std::move(*written),
      .config = render_config,
      .opacity = static_cast<float>(std::clamp(opacity, 0.0, 1.0)),
  };
}

}  // namespace tavrel::engine
