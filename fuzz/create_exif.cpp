// The EXIF reader on arbitrary TIFF-structured data, alone and as the APP1
// segment of a JPEG header (cut to the 64 KB a segment holds), so that the
// JPEG reader's choice between JFIF, EXIF and 72 dots per inch runs too.
// Seed it with the EXIF data of real photos.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "create/image.h"

using namespace tavrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const create::Exif exif = create::read_exif(bytes);
  if (exif.orientation < 1 || exif.orientation > 8) __builtin_trap();
  if (exif.resolution &&
      !(create::usable_resolution(exif.resolution->x) && create::usable_resolution(exif.resolution->y)))
    __builtin_trap();

  const std::size_t kept = std::min<std::size_t>(size, 65535 - 2 - 6);
  std::vector<std::uint8_t> file = {
      0xFF, 0xD8, 0xFF, 0xE1, static_cast<std::uint8_t>((kept + 8) >> 8), static_cast<std::uint8_t>(kept + 8), 'E', 'x',
      'i',  'f',  0,    0};
  file.insert(file.end(), data, data + kept);
  // A frame header of 16 × 8 pixels, three components, then the scan.
  const std::uint8_t frame[] = {0xFF, 0xC0, 0, 11, 8, 0, 8, 0, 16, 3, 1, 0x11, 0, 0xFF, 0xDA};
  file.insert(file.end(), std::begin(frame), std::end(frame));
  auto image = create::jpeg("fuzz.jpg", file);
  const create::Exif in_segment = kept == size ? exif : create::read_exif(bytes.first(kept));
  if (!image || image->orientation != in_segment.orientation) __builtin_trap();
  return 0;
}
