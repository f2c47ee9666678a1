// The snapping geometry walk over hostile drawings. Bytes that start like a
// PDF file are opened and the first pages walked; any other bytes become
// the content of a page that can draw them again as a form (/F, which draws
// itself), through a matrix (/G) and as an image (/I), so that the
// operators, the forms and the limits are all reached. Every geometry is
// then snapped to, checked for crowded crossings and its points locked to
// 45-degree steps.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "cos/document.h"
#include "measure/snap.h"
#include "pdf_syntax.h"

using namespace tavrel;

namespace {

using fuzz::parsed;

cos::Document drawing(const std::uint8_t* data, std::size_t size) {
  cos::Document d = cos::Document::new_empty();
  const cos::Buffer content(data, data + size);
  const std::uint32_t form = d.add(cos::Object());
  const std::uint32_t scaled = d.add(cos::Object());
  const std::uint32_t image = d.add(cos::Object());
  const std::string xobjects = "<< /XObject << /F " + std::to_string(form) + " 0 R /G " + std::to_string(scaled) +
                               " 0 R /I " + std::to_string(image) + " 0 R >> >>";
  d.set(form, 0,
        cos::Object(
            cos::Stream::from_raw(*parsed("<< /Subtype /Form /Resources " + xobjects + " >>").as_dict(), content)));
  d.set(
      scaled, 0,
      cos::Object(cos::Stream::from_raw(*parsed("<< /Subtype /Form /Matrix [0 2 -2 0 10 10] >>").as_dict(), content)));
  d.set(image, 0, cos::Object(cos::Stream::from_raw(*parsed("<< /Subtype /Image >>").as_dict(), content)));
  const std::uint32_t stream = d.add(cos::Object(cos::Stream::from_raw(cos::Dict{}, content)));
  const std::uint32_t page = d.add(*parsed("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Contents " +
                                           std::to_string(stream) + " 0 R /Resources " + xobjects + " >>")
                                        .as_dict());
  d.set(1, 0, *parsed("<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>").as_dict());
  return d;
}

void use(const measure::snap::Geometry& g) {
  for (const measure::Point p : {measure::Point{0, 0}, measure::Point{50, 50}, measure::Point{10, 10}}) {
    (void)g.snap(p, 20, {});
    (void)g.snap(p, 1, {false, false, true, true});
    (void)g.intersection_limited(p, 20);
  }
  if (!g.endpoints.empty()) (void)measure::snap::constrain(g.endpoints.front(), g.endpoints.back());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 5 && std::memcmp(data, "%PDF-", 5) == 0) {
    auto buffer = std::make_shared<const cos::Buffer>(data, data + size);
    auto doc = cos::Document::open_with_stream_limit(buffer, std::nullopt, 1 << 20);
    if (!doc) return 0;
    for (std::uint64_t page = 0; page < 4; ++page)
      if (const auto g = measure::snap::geometry(*doc, page)) use(*g);
    return 0;
  }
  const cos::Document d = drawing(data, size);
  if (const auto g = measure::snap::geometry(d, 0)) use(*g);
  return 0;
}
