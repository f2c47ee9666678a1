// Damaged files that hold more than their cross-reference data lists, as
// scanners and broken writers leave them.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::cos::testing {

// A damaged file as some writers leave it: objects after a header line,
// with CR line ends, a picture whose data follows "stream" and a CR, and
// cross-reference data that leaves some objects out.
struct Damaged {
  std::string text = "%PDF-1.3\r";
  std::vector<std::uint64_t> offsets{0};
  std::size_t root = 0, info = 0;
  void object(std::string_view body) {
    offsets.push_back(text.size());
    text += fmt::format("{} 0 obj\r{}\rendobj\r", offsets.size() - 1, body);
  }
};

// JPEG-like bytes: the rewrite only carries them.
inline const std::string kPicture("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\r\n\x01\x02 stream\r\xFF\xD9", 25);

// A page that draws `picture` (JPEG bytes), with an information dictionary,
// numbered in the order of `kinds` (the picture, its content, the page, the
// page tree, the catalog, the information).
enum class Part { Picture, Content, Page, Pages, Catalog, Info };
inline Damaged picture_page(std::vector<Part> kinds, std::string_view picture = kPicture, unsigned width = 2,
                            unsigned height = 2) {
  const auto num = [&](Part part) {
    return static_cast<std::size_t>(std::find(kinds.begin(), kinds.end(), part) - kinds.begin() + 1);
  };
  Damaged f;
  for (const Part part : kinds) {
    switch (part) {
      case Part::Picture:
        f.object(
            fmt::format("<</Type /XObject /Subtype /Image /Width {} /Height {} /BitsPerComponent 8 /ColorSpace "
                        "/DeviceGray /Length {} /Filter [ /DCTDecode ] >> stream\r{}\rendstream",
                        width, height, picture.size(), picture));
        break;
      case Part::Content: f.object("<</Length 26>> stream\rq 2 0 0 2 0 0 cm /Im1 Do Q\rendstream"); break;
      case Part::Page:
        f.object(
            fmt::format("<</Type /Page /Parent {} 0 R /MediaBox [0 0 2 2] /Resources <</XObject <</Im1 {} 0 R>> "
                        ">> /Contents {} 0 R>>",
                        num(Part::Pages), num(Part::Picture), num(Part::Content)));
        break;
      case Part::Pages: f.object(fmt::format("<</Type /Pages /Kids [{} 0 R] /Count 1>>", num(Part::Page))); break;
      case Part::Catalog: f.object(fmt::format("<</Type /Catalog /Pages {} 0 R>>", num(Part::Pages))); break;
      case Part::Info: f.object("<</Producer (scanner)>>"); break;
    }
  }
  f.root = num(Part::Catalog);
  f.info = num(Part::Info);
  return f;
}

// The picture first, as scanners write it.
inline Damaged picture_first(std::string_view picture = kPicture, unsigned width = 2, unsigned height = 2) {
  return picture_page({Part::Picture, Part::Content, Part::Page, Part::Pages, Part::Catalog, Part::Info}, picture,
                      width, height);
}

// A classic table of the objects with the offsets `offset_of` gives.
inline std::string with_table(Damaged f, const std::function<std::uint64_t(std::uint64_t)>& offset_of,
                              std::string_view startxref) {
  const std::uint64_t at = f.text.size();
  f.text += fmt::format("xref\r0 {}\r0000000000 65535 f\r\n", f.offsets.size());
  for (std::size_t n = 1; n < f.offsets.size(); ++n)
    f.text += fmt::format("{:010} 00000 n\r\n", offset_of(f.offsets[n]));
  f.text += fmt::format("trailer\r<</Size {} /Root {} 0 R /Info {} 0 R>>\rstartxref\r{}\r%%EOF\r", f.offsets.size(),
                        f.root, f.info, startxref.empty() ? std::to_string(at) : std::string(startxref));
  return f.text;
}

// A cross-reference stream (/W [1 3 0], ASCII85) whose data holds a byte out
// of the filter's range after the rows of objects 0 to 2: its decoding stops
// there, and the stream lists no other object.
inline std::string with_cut_stream(Damaged f) {
  std::string rows;
  for (std::size_t n = 0; n < f.offsets.size(); ++n) {
    const std::uint64_t v = f.offsets[n];
    rows += {static_cast<char>(n == 0 ? 0 : 1), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
             static_cast<char>(v)};
  }
  std::string a85;
  for (std::size_t i = 0; i < rows.size(); i += 4) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<std::uint8_t>(rows[i + k]);
    char group[5];
    for (int k = 4; k >= 0; --k, v /= 85) group[k] = static_cast<char>('!' + v % 85);
    a85.append(group, 5);
    if (i == 8) a85 += '\xB1';
  }
  a85 += "~>";
  const std::uint64_t at = f.text.size();
  f.text += fmt::format(
      "{} 0 obj\r<</Type /XRef /Size {} /W [1 3 0] /Root {} 0 R /Info {} 0 R /Filter [/ASCII85Decode] /Length {}>>"
      "\rstream\r{}\rendstream\rendobj\rstartxref\r{}\r%%EOF\r",
      f.offsets.size(), f.offsets.size() + 1, f.root, f.info, a85.size(), a85, at);
  return f.text;
}

}  // namespace tavrel::cos::testing
