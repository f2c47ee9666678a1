// Arbitrary bytes as the one image of a new document, at its own resolution
// and at a chosen one, and as a text file set on Letter pages.
#include <cstddef>
#include <cstdint>
#include <span>

#include "create/document.h"
#include "create/source.h"

using namespace tavrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const create::ImageFile file{"fuzz.png", bytes};
  (void)create::from_images(std::span(&file, 1));
  (void)create::from_images_with_resolution(std::span(&file, 1), 1.0);
  (void)create::from_text("fuzz", create::decode_text(bytes), 612, 792, 11);
  return 0;
}
