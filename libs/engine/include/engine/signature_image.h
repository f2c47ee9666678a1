// Pictures of handwritten signatures and initials: a PNG or JPEG file
// checked, turned upright and re-encoded as PNG, freed of its white
// background, fitted to the signature box and turned into the edit that
// stamps it; and what dragging a placed picture needs (the page drawn
// without it, and the picture itself).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cos/bytes.h"
#include "engine/edit.h"
#include "engine/overview.h"
#include "platform/unique_fd.h"
#include "render/config.h"
#include "render/request.h"

namespace tavrel::render::raster {
class RenderPool;
}

namespace tavrel::engine {

// Why a picture was refused, with the text the user sees.
class SignatureImageError {
 public:
  // In this order.
  enum class Kind : std::uint8_t { Unsupported, TooLarge, Unreadable, Undecodable };

  static SignatureImageError unsupported() { return SignatureImageError(Kind::Unsupported, {}); }
  static SignatureImageError too_large() { return SignatureImageError(Kind::TooLarge, {}); }
  // The file system's text of the read error.
  static SignatureImageError unreadable(std::string detail) {
    return SignatureImageError(Kind::Unreadable, std::move(detail));
  }
  // The image codec's text.
  static SignatureImageError undecodable(std::string detail) {
    return SignatureImageError(Kind::Undecodable, std::move(detail));
  }

  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  // "Choose a PNG or JPEG image.", the too-large text, "Couldn't read the
  // signature image: {}", "Couldn't decode the signature image: {}".
  std::string display() const;
  friend bool operator==(const SignatureImageError&, const SignatureImageError&) = default;

 private:
  SignatureImageError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  Kind kind_;
  std::string detail_;
};

// A checked picture: never changes; copies share its buffers.
class SignatureImage {
 public:
  // The file and its PNG at most 4 MiB; at most 4096 pixels a side and
  // 4 megapixels; at most 32 MiB of decoder memory.
  static constexpr std::size_t kMaxFileBytes = 4'194'304;
  static constexpr std::uint32_t kMaxSide = 4096;
  static constexpr std::uint64_t kMaxPixels = 4'194'304;
  static constexpr std::uint64_t kDecodeMemory = 33'554'432;
  // The signature box in points: its width, and its height for a signature
  // and for initials.
  static constexpr double kBoxWidth = 150;
  static constexpr double kSignatureHeight = 32;
  static constexpr double kInitialsHeight = 24;

  // A PNG or JPEG file; the limits apply in the order file size, format,
  // decoder limits, pixel count, size of the PNG made.
  static std::expected<SignatureImage, SignatureImageError> from_bytes(std::span<const std::uint8_t> bytes);
  // Reads at most one byte more than the file limit from the open file
  // (closed whatever happens), then as from_bytes.
  static std::expected<SignatureImage, SignatureImageError> read(platform::UniqueFd file);

  // The picture with pixels whose darkest channel is `white` or lighter
  // made transparent, fading linearly over `range` levels below it.
  std::expected<SignatureImage, SignatureImageError> remove_white_background(std::uint8_t white,
                                                                             std::uint8_t range) const;

  // Where the picture lands when placed with the middle of its leading edge
  // (as the page is shown) at `point`, fitted into the signature box
  // (enlarged if need be); none for a point or size that is not finite.
  std::optional<Rect4> rect(const PageInfo& page, std::array<double, 2> point, bool initials) const;
  // The edit that stamps it there: "Add signature" or "Add initials".
  std::optional<Edit> edit(const PageInfo& page, PageIndex index, std::array<double, 2> point, bool initials,
                           std::string_view author) const;

  const cos::SharedBuffer& png() const { return png_; }
  // RGBA, four bytes a pixel, rows from the top, colour not premultiplied.
  const std::shared_ptr<const std::vector<std::uint8_t>>& pixels() const { return pixels_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  SignatureImage(cos::SharedBuffer png, std::shared_ptr<const std::vector<std::uint8_t>> pixels, std::uint32_t width,
                 std::uint32_t height)
      : png_(std::move(png)), pixels_(std::move(pixels)), width_(width), height_(height) {}

  cos::SharedBuffer png_;
  std::shared_ptr<const std::vector<std::uint8_t>> pixels_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

// What the canvas needs while a placed picture stamp is dragged: its
// picture, and the bytes of a copy of the document without it.
struct ImageSignaturePreview {
  SignatureImage image;
  // The picture's stored turn in degrees.
  int rotation = 0;
  PageIndex page = 0;
  cos::SharedBuffer bytes;
  RenderConfig config;
  // 0 to 1.
  float opacity = 1;

  // A pool of one worker over the copy, started at once.
  render::raster::RenderPool renderer() const;
  // The page of the copy at `scale` pixels a point, on the caller's thread.
  std::expected<render::RenderedPage, std::string> render_background(float scale) const;
};

}  // namespace tavrel::engine
