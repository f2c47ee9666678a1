// Opens arbitrary bytes as a PDF and exports every image its first pages
// draw (forms followed), with and without a size filter. Seed it with the
// corpus and with small documents holding masked, indexed and JPEG images.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cos/document.h"
#include "create/extract.h"

using namespace tavrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto buffer = std::make_shared<const cos::Buffer>(data, data + size);
  // A small decode bound keeps each run short; the limits of the export
  // itself are what is exercised.
  auto doc = cos::Document::open_with_stream_limit(buffer, std::nullopt, 16u << 20);
  if (!doc) return 0;
  const std::vector<std::size_t> pages = {0, 1, 2, 0, 7};
  (void)create::extract::extract_images(*doc, pages, size % 3);
  for (std::uint32_t num = 1; num < 8; ++num) (void)create::extract::image_file(*doc, cos::ObjRef{num, 0});
  return 0;
}
