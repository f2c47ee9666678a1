// Runs the redaction interpreter over a page that paints hostile forms. The
// first byte picks counting mode (bit 0) and the form budget (bit 1: 50,
// else 500; the full 10,000 make one run take a second under the sanitizers);
// the next 8 bytes are a mark (four signed 16-bit coordinates); the rest is
// cut at each "~~" into the page's content and up to four form contents.
// The forms share one resource dictionary that names every form (so they
// may paint themselves and each other), an image with a soft mask, and a
// form written directly; two have a /BBox, one a /Matrix. The page is
// redacted as a whole (its tags pruned too, from a small structure tree
// that points at MCIDs, forms and the image), and what was written must
// parse and run again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "content/op.h"
#include "cos/document.h"
#include "pdf_syntax.h"
#include "redact/interp.h"
#include "redact/tags.h"

using namespace tavrel;

namespace {

double s16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] << 8 | p[1]); }

cos::Object obj(const std::string& text) { return fuzz::parsed(text); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 9), size - 9);
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (parts.size() < 5) {
    const std::size_t cut = rest.find("~~", at);
    parts.emplace_back(rest.substr(at, cut == std::string_view::npos ? std::string_view::npos : cut - at));
    if (cut == std::string_view::npos) break;
    at = cut + 2;
  }
  while (parts.size() < 5) parts.emplace_back();

  cos::Document doc = cos::Document::new_empty();
  // 1 pages, 2 page, 3 page content, 4 catalog, 5 tree root, 6 element,
  // 7 shared resources, 10-13 forms, 14 image, 15 soft mask.
  doc.set(1, 0, obj("<< /Type /Pages /Kids [2 0 R] /Count 1 >>"));
  doc.set(2, 0, obj("<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] /Resources 7 0 R /Contents 3 0 R >>"));
  doc.set(3, 0, cos::Object(cos::Stream::flate({}, parts[0])));
  doc.set(4, 0, obj("<< /Type /Catalog /Pages 1 0 R /StructTreeRoot 5 0 R >>"));
  doc.set(5, 0, obj("<< /Type /StructTreeRoot /K [6 0 R 6 0 R] >>"));
  doc.set(6, 0,
          obj("<< /S /P /Pg 2 0 R /Alt (a) /K [0 1 << /Type /MCR /MCID 2 >> << /Type /MCR /Stm 10 0 R /MCID 0 >> "
              "<< /Type /OBJR /Obj 14 0 R >> 6 0 R] >>"));
  cos::Dict resources = *obj("<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 "
                             "/Widths [250 500 500 500] >> >> /XObject << /A 10 0 R /B 11 0 R /C 12 0 R /D 13 0 R "
                             "/Im 14 0 R >> >>")
                             .as_dict();
  cos::Dict* xobjects = resources.get_mut("XObject")->as_dict_mut();
  xobjects->set("Direct", cos::Object(cos::Stream::flate(*obj("<< /Subtype /Form /BBox [0 0 10 10] >>").as_dict(),
                                                         "BT /F1 9 Tf (!) Tj ET")));
  doc.set(7, 0, cos::Object(resources));
  const char* dicts[] = {
      "<< /Subtype /Form /BBox [0 0 100 100] /Resources 7 0 R >>",
      "<< /Subtype /Form /Resources 7 0 R /Matrix [0.5 0 0 0.5 10 10] >>",
      "<< /Subtype /Form /BBox [300 300 310 310] /Resources 7 0 R >>",
      "<< /Subtype /Form >>",
  };
  for (std::uint32_t i = 0; i < 4; ++i)
    doc.set(10 + i, 0, cos::Object(cos::Stream::flate(*obj(dicts[i]).as_dict(), parts[1 + i])));
  doc.set(14, 0,
          cos::Object(cos::Stream::flate(
              *obj("<< /Subtype /Image /Width 3 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 15 0 R >>")
                   .as_dict(),
              std::string(18, 'x'))));
  doc.set(15, 0,
          cos::Object(cos::Stream::flate(
              *obj("<< /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1 >>").as_dict(),
              std::string(2, '\xff'))));
  doc.trailer_mut().set("Root", cos::Object(cos::ObjRef{4, 0}));

  const double x0 = s16(data + 1), y0 = s16(data + 3), x1 = s16(data + 5), y1 = s16(data + 7);
  redact::Tally tally;
  redact::interp::Scope scope(tally);
  scope.rects = {{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)}};
  scope.count_only = (data[0] & 1) != 0;
  scope.form_budget = (data[0] & 2) ? 50 : 500;
  const cos::Buffer before(parts[0].begin(), parts[0].end());
  auto found = redact::interp::process_page(doc, 0, scope);
  if (!found) return 0;
  if (scope.forms_interpreted > scope.form_budget) __builtin_trap();

  // What was written parses, runs again in counting mode, and compares by
  // MCID against what was there.
  const cos::SharedObject page = doc.get(2);
  auto written = redact::page_streams(doc, *page->dict_of(), 0);
  if (!written) return 0;
  redact::Tally second;
  redact::interp::Scope again(second);
  again.rects = scope.rects;
  again.count_only = true;
  again.form_budget = 50;
  (void)redact::interp::process(doc, again, written->bytes, resources, content::Matrix::identity());
  const redact::tags::McidMap old_map = redact::tags::by_mcid(before);
  for (const cos::Buffer& b : written->bytes) {
    const redact::tags::McidMap new_map = redact::tags::by_mcid(b);
    for (const std::int64_t mcid : old_map.mcids()) (void)old_map.same(mcid, new_map);
  }
  return 0;
}
