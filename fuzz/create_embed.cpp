// Reads arbitrary bytes as an image file, as any of the six formats by their
// first bytes, and writes every image it yields into a new document. Seed it
// with small PNG, TIFF, GIF, BMP, JPEG and JP2 files.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "cos/document.h"
#include "create/image.h"
#include "create/pixels.h"

using namespace tavrel;

namespace {

// The largest GIF the target embeds, in pixels. A GIF's logical screen is
// filled without any data, so a few bytes can ask for the decoders' whole
// 512 MiB (an 84-megapixel screen is decoded and written in about 20 s under
// the sanitizers); every other format needs its samples in the input.
constexpr std::uint64_t kMaxGifPixels = 1u << 22;

bool gif_over_limit(std::span<const std::uint8_t> bytes) {
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()), bytes.size() < 6 ? bytes.size() : 6);
  if (head != "GIF87a" && head != "GIF89a") return false;
  // Checked on the screen and the frame before anything is allocated.
  const auto decoded = create::decode_gif(bytes, create::PixelLimit{.max_pixels = kMaxGifPixels});
  return !decoded && decoded.error().over_limit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  if (gif_over_limit(bytes)) return 0;
  auto images = create::embed("fuzz", bytes);
  if (!images) return 0;
  auto doc = cos::Document::new_empty();
  create::ProfileCache profiles;
  for (auto& image : *images) (void)create::add_image(doc, std::move(image), profiles);
  return 0;
}
