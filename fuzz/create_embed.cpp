// Reads arbitrary bytes as an image file, as any of the six formats by their
// first bytes, and writes every image it yields into a new document. Seed it
// with small PNG, TIFF, GIF, BMP, JPEG and JP2 files.
#include <cstddef>
#include <cstdint>
#include <span>

#include "cos/document.h"
#include "create/image.h"

using namespace tavrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto images = create::embed("fuzz", std::span<const std::uint8_t>(data, size));
  if (!images) return 0;
  auto doc = cos::Document::new_empty();
  create::ProfileCache profiles;
  for (auto& image : *images) (void)create::add_image(doc, std::move(image), profiles);
  return 0;
}
