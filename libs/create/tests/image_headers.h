// JPEG and JPEG 2000 files built segment by segment and box by box: only
// their headers, which is all the creation library reads of them; and the
// EXIF data a photo carries.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrel::create::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
inline Bytes str(std::string_view s) { return {s.begin(), s.end()}; }
inline Bytes be16(unsigned v) { return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}; }
inline Bytes be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

inline Bytes segment(std::uint8_t code, const Bytes& payload) {
  return Bytes{0xFF, code} + be16(payload.size() + 2) + payload;
}
inline Bytes sof(unsigned height, unsigned width, std::uint8_t components, std::uint8_t precision = 8) {
  return segment(0xC0, Bytes{precision} + be16(height) + be16(width) + Bytes{components});
}
inline Bytes jfif(std::uint8_t units, unsigned x, unsigned y) {
  return segment(0xE0, str(std::string_view("JFIF\0", 5)) + Bytes{1, 2, units} + be16(x) + be16(y) + Bytes{0, 0});
}
inline Bytes icc(std::uint8_t seq, std::uint8_t count, std::string_view data) {
  return segment(0xE2, str(std::string_view("ICC_PROFILE\0", 12)) + Bytes{seq, count} + str(data));
}
// TIFF-structured EXIF data: the header, the 0th directory at offset 8 with
// the entries given (in tag order), the next directory's offset, then the
// rationals the resolution entries point at.
struct ExifSpec {
  bool little = false;
  std::optional<std::uint32_t> orientation = std::nullopt;
  std::uint16_t orientation_type = 3;  // SHORT
  // Numerator and denominator.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> x = std::nullopt, y = std::nullopt;
  std::uint16_t resolution_type = 5;  // RATIONAL
  std::optional<std::uint16_t> unit = std::nullopt;
  std::uint32_t next = 0;
};
inline Bytes exif_tiff(const ExifSpec& e) {
  auto u16 = [&](std::uint32_t v) {
    const Bytes b = be16(v);
    return e.little ? Bytes{b[1], b[0]} : b;
  };
  auto u32 = [&](std::uint32_t v) { return e.little ? u16(v & 0xFFFF) + u16(v >> 16) : be32(v); };
  // A SHORT sits in the first two bytes of the value field in either order.
  auto shorts = [&](std::uint16_t type, std::uint32_t v) { return type == 3 ? u16(v) + Bytes{0, 0} : u32(v); };
  const std::size_t count = (e.orientation ? 1 : 0) + (e.x ? 1 : 0) + (e.y ? 1 : 0) + (e.unit ? 1 : 0);
  std::uint32_t extra = static_cast<std::uint32_t>(8 + 2 + 12 * count + 4);
  Bytes entries, values;
  auto rational = [&](std::uint16_t tag, std::pair<std::uint32_t, std::uint32_t> v) {
    entries = entries + u16(tag) + u16(e.resolution_type) + u32(1) + u32(extra);
    values = values + u32(v.first) + u32(v.second);
    extra += 8;
  };
  if (e.orientation)
    entries = entries + u16(0x0112) + u16(e.orientation_type) + u32(1) + shorts(e.orientation_type, *e.orientation);
  if (e.x) rational(0x011A, *e.x);
  if (e.y) rational(0x011B, *e.y);
  if (e.unit) entries = entries + u16(0x0128) + u16(3) + u32(1) + shorts(3, *e.unit);
  return (e.little ? str("II") : str("MM")) + u16(42) + u32(8) + u16(static_cast<std::uint32_t>(count)) + entries +
         u32(e.next) + values;
}
inline Bytes app1_exif(const Bytes& tiff) { return segment(0xE1, str(std::string_view("Exif\0\0", 6)) + tiff); }

// The bytes with some overwritten at `at`.
inline Bytes patched(Bytes b, std::size_t at, const Bytes& with) {
  std::copy(with.begin(), with.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
  return b;
}

// EXIF data that is damaged or hostile, with an orientation of 6 or a
// resolution of 240 somewhere that a careless reader would believe.
inline std::vector<std::pair<const char*, Bytes>> hostile_exif() {
  const Bytes six = exif_tiff({.orientation = 6});
  const Bytes resolution = exif_tiff(
      {.x = std::pair<std::uint32_t, std::uint32_t>{240, 1}, .y = std::pair<std::uint32_t, std::uint32_t>{240, 1}});
  // One directory whose next-directory link and EXIF sub-directory both lead
  // back to itself; and a chain of two that loops, the orientation only in
  // the second (a thumbnail's directory, never the main image's).
  const Bytes self = str("MM") + be16(42) + be32(8) + be16(1) + be16(0x8769) + be16(4) + be32(1) + be32(8) + be32(8);
  const Bytes loop = str("MM") + be16(42) + be32(8) + be16(0) + be32(14) + be16(1) + be16(0x0112) + be16(3) + be32(1) +
                     be16(6) + be16(0) + be32(8);
  return {
      {"directory past the data", patched(six, 4, be32(0x10000))},
      {"directory at the data's end", patched(six, 4, be32(static_cast<std::uint32_t>(six.size())))},
      {"directory in the header", patched(six, 4, be32(0))},
      {"10,000 entries", patched(six, 8, be16(10000))},
      {"entries one past the data", patched(six, 8, be16(2))},
      {"resolution past the data", patched(resolution, 8 + 2 + 8, be32(0xFFFFFFF8))},
      {"resolution ending past the data",
       patched(resolution, 8 + 2 + 8, be32(static_cast<std::uint32_t>(resolution.size() - 4)))},
      {"directory linked to itself", self},
      {"a loop of directories", loop},
      {"orientation 0", exif_tiff({.orientation = 0})},
      {"orientation 9", exif_tiff({.orientation = 9})},
      {"no byte order", patched(six, 0, str("XX"))},
      {"mixed byte order", patched(six, 0, str("MI"))},
      {"not 42", patched(six, 2, be16(43))},
      {"header alone", Bytes(six.begin(), six.begin() + 8)},
      {"empty", {}},
  };
}

inline const Bytes kSoi = {0xFF, 0xD8};
inline const Bytes kSos = {0xFF, 0xDA};
inline const Bytes kAdobe = segment(0xEE, str("Adobe") + Bytes{0, 100, 0, 0, 0, 0, 2});

inline Bytes box(std::string_view type, const Bytes& content) { return be32(content.size() + 8) + str(type) + content; }
inline const Bytes kJp2Signature = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
inline Bytes ihdr(std::uint32_t height, std::uint32_t width) {
  return box("ihdr", be32(height) + be32(width) + Bytes{0, 3, 7, 7, 0, 0});
}
// VRn VRd HRn HRd, VRe HRe.
inline Bytes res(std::string_view type, unsigned vn, unsigned vd, unsigned hn, unsigned hd, std::int8_t ve,
                 std::int8_t he) {
  return box(type, be16(vn) + be16(vd) + be16(hn) + be16(hd) +
                       Bytes{static_cast<std::uint8_t>(ve), static_cast<std::uint8_t>(he)});
}
inline Bytes jp2(const Bytes& header_boxes) {
  return kJp2Signature + box("ftyp", str("jp2 ")) + box("jp2h", header_boxes);
}

// A JPEG of that size and density in dots per inch: headers only, enough for
// a page, which never decodes the picture.
inline Bytes jpeg_file(unsigned width, unsigned height, unsigned dpi) {
  return kSoi + jfif(1, dpi, dpi) + sof(height, width, 3) + kSos + Bytes{0, 0xFF, 0xD9};
}

}  // namespace tavrel::create::testing
