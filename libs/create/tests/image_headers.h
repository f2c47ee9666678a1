// JPEG and JPEG 2000 files built segment by segment and box by box: only
// their headers, which is all the creation library reads of them.
#pragma once

#include <cstdint>
#include <string_view>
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
