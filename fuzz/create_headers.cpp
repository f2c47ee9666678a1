// The readers that never decode pixels: the JPEG marker scanner, the JPEG
// 2000 box reader (two levels of boxes, as the header walk reads them), the
// source-kind test and the text decoder. Seed it with small JPEG and JP2
// files.
#include <cstddef>
#include <cstdint>
#include <span>

#include "create/image.h"
#include "create/source.h"

using namespace tavrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)create::jpeg("fuzz.jpg", bytes);
  (void)create::jpx("fuzz.jp2", bytes);
  for (const auto& box : create::jp2_boxes(bytes)) (void)create::jp2_boxes(box.content);
  (void)create::source_kind("fuzz.txt", bytes);
  (void)create::decode_text(bytes);
  return 0;
}
