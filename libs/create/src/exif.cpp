// EXIF data as a photo carries it (a JPEG APP1 segment, a PNG eXIf chunk):
// a TIFF header and the 0th image file directory, whose Orientation and
// resolution tags describe the main image. Nothing past that directory is
// followed: the thumbnail's directory and the EXIF sub-directory hold nothing
// this reader needs, so a chain of directories that loops costs nothing.
#include <cmath>
#include <cstdint>

#include "create/image.h"

namespace tavrel::create {

namespace {

constexpr std::uint16_t kOrientation = 0x0112;
constexpr std::uint16_t kXResolution = 0x011A;
constexpr std::uint16_t kYResolution = 0x011B;
constexpr std::uint16_t kResolutionUnit = 0x0128;

constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;
constexpr std::uint16_t kRational = 5;
constexpr std::uint16_t kSignedRational = 10;

// Numbers in the byte order the header names, read only where the caller has
// checked that they lie within the data.
struct Reader {
  ByteView data;
  bool little = false;

  std::uint32_t u16(std::size_t at) const {
    const std::uint32_t a = data[at], b = data[at + 1];
    return little ? (b << 8 | a) : (a << 8 | b);
  }
  std::uint32_t u32(std::size_t at) const {
    return little ? (u16(at + 2) << 16 | u16(at)) : (u16(at) << 16 | u16(at + 2));
  }
  bool fits(std::uint64_t at, std::uint64_t length) const { return at <= data.size() && length <= data.size() - at; }
};

// A RATIONAL or SRATIONAL value, stored at the offset the entry names; none
// when it lies outside the data or its denominator is 0.
std::optional<double> rational(const Reader& r, std::size_t entry) {
  const std::uint32_t type = r.u16(entry + 2);
  if ((type != kRational && type != kSignedRational) || r.u32(entry + 4) < 1) return std::nullopt;
  const std::uint32_t at = r.u32(entry + 8);
  if (!r.fits(at, 8)) return std::nullopt;
  const std::uint32_t num = r.u32(at), den = r.u32(at + 4);
  if (den == 0) return std::nullopt;
  if (type == kSignedRational)
    return static_cast<double>(static_cast<std::int32_t>(num)) / static_cast<std::int32_t>(den);
  return static_cast<double>(num) / den;
}

// A SHORT or LONG held in the entry itself.
std::optional<std::uint32_t> integer(const Reader& r, std::size_t entry) {
  const std::uint32_t type = r.u16(entry + 2);
  if (r.u32(entry + 4) < 1) return std::nullopt;
  if (type == kShort) return r.u16(entry + 8);
  if (type == kLong) return r.u32(entry + 8);
  return std::nullopt;
}

}  // namespace

bool usable_resolution(double dpi) { return std::isfinite(dpi) && dpi >= 1 && dpi <= kMaxResolution; }

Exif read_exif(ByteView tiff) {
  Exif exif;
  if (tiff.size() < 8) return exif;
  Reader r{tiff, tiff[0] == 'I' && tiff[1] == 'I'};
  if (!r.little && !(tiff[0] == 'M' && tiff[1] == 'M')) return exif;
  if (r.u16(2) != 42) return exif;
  const std::uint32_t ifd = r.u32(4);
  // A directory inside the header, or one whose entries run past the data,
  // is damage: nothing of it is believed.
  if (ifd < 8 || !r.fits(ifd, 2)) return exif;
  const std::uint32_t count = r.u16(ifd);
  if (!r.fits(ifd + 2ull, 12ull * count)) return exif;

  std::optional<std::uint32_t> orientation, unit;
  std::optional<double> x, y;
  bool seen_x = false, seen_y = false;
  for (std::uint32_t e = 0; e < count; ++e) {
    const std::size_t entry = ifd + 2 + 12 * std::size_t{e};
    // The first entry of a tag counts; a repeat is ignored.
    switch (r.u16(entry)) {
      case kOrientation:
        if (!orientation) orientation = integer(r, entry).value_or(0);
        break;
      case kResolutionUnit:
        if (!unit) unit = integer(r, entry).value_or(0);
        break;
      case kXResolution:
        if (!seen_x) x = rational(r, entry), seen_x = true;
        break;
      case kYResolution:
        if (!seen_y) y = rational(r, entry), seen_y = true;
        break;
      default: break;
    }
  }
  if (orientation && *orientation >= 1 && *orientation <= 8) exif.orientation = static_cast<std::uint8_t>(*orientation);
  // Unit 2 (the default) is the inch, 3 the centimetre; 1 says the values are
  // only an aspect ratio.
  const std::uint32_t u = unit.value_or(2);
  if (x && y && (u == 2 || u == 3)) {
    const double scale = u == 3 ? 2.54 : 1.0;
    const Resolution found{*x * scale, *y * scale};
    if (usable_resolution(found.x) && usable_resolution(found.y)) exif.resolution = found;
  }
  return exif;
}

}  // namespace tavrel::create
