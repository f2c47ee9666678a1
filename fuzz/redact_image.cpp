// Clears image pixels under marks with the image dictionary and the samples
// taken from the input. The first line is the image dictionary (PDF syntax,
// its /Filter kept only when the second byte is odd, so that raw samples
// reach the scan); the next 24 bytes give the placement matrix and one
// mark (signed 16-bit values in tenths); the rest is the stream data.
// A replacement must decode again, and its masks can only make it one that
// cannot be cleared.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cos/document.h"
#include "pdf_syntax.h"
#include "redact/image.h"

using namespace tavrel;

namespace {

double s16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] << 8 | p[1]) / 10.0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* end = data + size;
  const std::uint8_t* line = data;
  while (line < end && *line != '\n') ++line;
  if (end - line < 25) return 0;
  cos::Object parsed = fuzz::parsed(std::string_view(reinterpret_cast<const char*>(data), line - data));
  cos::Dict* dict = parsed.as_dict_mut();
  if (!dict) return 0;
  const std::uint8_t* p = line + 1;
  if (size > 1 && (data[1] & 1) == 0) dict->remove("Filter");
  const content::Matrix m{s16(p), s16(p + 2), s16(p + 4), s16(p + 6), s16(p + 8) * 10, s16(p + 10) * 10};
  const double x0 = s16(p + 12) * 10, y0 = s16(p + 14) * 10, x1 = s16(p + 16) * 10, y1 = s16(p + 18) * 10;
  std::vector<redact::Rect> rects{{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)}};
  if (p[20] & 1) rects.push_back({-1e6, -1e6, 1e6, 1e6});
  p += 24;

  cos::Document doc = cos::Document::new_empty();
  // Objects 1 and 2 for the colour space, ICC stream and masks to name.
  doc.set(1, 0, cos::Object(cos::Stream::from_raw(*fuzz::parsed("<< /N 3 >>").as_dict(), {})));
  doc.set(2, 0, cos::Object(cos::Stream::from_raw(*dict, cos::Buffer(p, end))));
  const cos::Stream image = cos::Stream::from_raw(*dict, cos::Buffer(p, end));
  const redact::image::Outcome plain = redact::image::clear(doc, image, m, rects);
  if (plain && *plain) {
    auto decoded = (*plain)->decoded();
    if (!decoded) __builtin_trap();
  }
  // The masks can only make an image one that cannot be cleared.
  const redact::image::Outcome masked = redact::image::clear_with_masks(doc, image, m, rects);
  if (!plain && masked) __builtin_trap();
  return 0;
}
