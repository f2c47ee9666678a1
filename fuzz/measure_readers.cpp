// Opens arbitrary bytes as a PDF file and reads its measurements the way the
// measuring tools do: the listing (measure dictionaries, vertex arrays and
// the area checks), its CSV, the scale in force at points of the first
// pages (their viewports), the conversions between the displayed page and
// user space, and a viewport and a measurement added to a copy. Seed it
// with files that hold measurements and viewports, such as the
// measurements.pdf that the measuring test leaves.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "cos/document.h"
#include "measure/csv.h"
#include "measure/measurement.h"
#include "measure/scale.h"

using namespace tavrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto buffer = std::make_shared<const cos::Buffer>(data, data + size);
  auto doc = cos::Document::open_with_stream_limit(buffer, std::nullopt, 1 << 20);
  if (!doc) return 0;
  const measure::Listing listing = measure::list(*doc);
  (void)measure::csv(listing.measurements);
  for (std::uint64_t page = 0; page < 4; ++page) {
    for (const measure::Point p : {measure::Point{0, 0}, measure::Point{100, 100}, measure::Point{300, 400}}) {
      const auto scale = measure::scale_at(*doc, page, p);
      if (const auto user = measure::view_to_user(*doc, page, p)) (void)measure::user_to_view(*doc, page, *user);
      if (!scale) continue;
      cos::Document copy = doc->clone();
      (void)measure::set_scale(copy, page, {10, 10, 200, 200}, "Fuzz", *scale);
      measure::NewMeasurement m;
      m.page = page;
      m.kind = measure::MeasureKind::Area;
      m.points = {{10, 10}, {110, 10}, {110, 110}};
      m.scale = *scale;
      (void)measure::add(copy, m, {});
    }
  }
  return 0;
}
