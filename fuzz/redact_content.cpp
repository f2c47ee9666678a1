// Runs the redaction content interpreter over hostile content. The first
// byte picks the mode (bit 0 counting, bit 1 hidden-text, bit 2 hidden
// layers) and where the content is cut into two streams; the next 16 bytes
// are two marks (four signed 16-bit coordinates each, in tenths); the rest
// is the content. The resources hold a simple, a composite and a vertical
// font, a hidden layer and a membership dictionary. Every written stream is
// parsed again, and processing it once more must not fail.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "content/op.h"
#include "cos/document.h"
#include "pdf_syntax.h"
#include "redact/interp.h"

using namespace tavrel;

namespace {

struct Fixture {
  cos::Document doc = cos::Document::new_empty();
  cos::ObjRef layer;
  cos::Dict resources;

  Fixture() {
    layer = {doc.add(fuzz::parsed("<< /Type /OCG /Name (L) >>")), 0};
    const std::string ref = layer.shown();
    resources = *fuzz::parsed(
                     "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /Widths "
                     "[250 500 500 0 500] >> /C << /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /DW "
                     "1000 /W [1 [500 0 700]] >>] >> /V << /Subtype /Type0 /Encoding /Identity-V /DescendantFonts "
                     "[<< /W2 [1 [-1000 250 880] 3 9 -500 100 400] /DW2 [900 -1100] >>] >> >> /Properties << /L1 " +
                     ref + " /M << /Type /OCMD /OCGs [" + ref + "] >> >> >>")
                     .as_dict();
  }
};

std::int16_t s16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] << 8 | p[1]); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 17) return 0;
  static Fixture fixture;
  const std::uint8_t mode = data[0];
  std::vector<redact::Rect> rects;
  for (std::size_t m = 0; m < 2; ++m) {
    const std::uint8_t* p = data + 1 + 8 * m;
    const double x0 = s16(p) / 10.0, y0 = s16(p + 2) / 10.0, x1 = s16(p + 4) / 10.0, y1 = s16(p + 6) / 10.0;
    rects.push_back({std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
  }
  const std::uint8_t* body = data + 17;
  const std::size_t length = size - 17;
  const std::size_t cut = length == 0 ? 0 : (mode >> 3) * length / 31;
  std::vector<cos::Buffer> streams{cos::Buffer(body, body + std::min(cut, length)),
                                   cos::Buffer(body + std::min(cut, length), body + length)};

  redact::Tally tally;
  redact::interp::Scope scope(tally);
  scope.count_only = (mode & 1) != 0;
  if (mode & 2)
    scope.hidden_text_area = redact::Rect{0, 0, 612, 792};
  else
    scope.rects = rects;
  if (mode & 4) scope.hidden_layers = {fixture.layer};
  cos::Document doc = fixture.doc.clone();
  const redact::interp::Output out =
      redact::interp::process(doc, scope, streams, fixture.resources, content::Matrix::identity());
  if (out.streams.size() != streams.size()) __builtin_trap();

  // What was written reads back, and runs again.
  std::vector<cos::Buffer> again;
  for (std::size_t i = 0; i < streams.size(); ++i) again.push_back(out.streams[i] ? *out.streams[i] : streams[i]);
  for (const cos::Buffer& s : again) (void)content::parse(s);
  redact::Tally second;
  redact::interp::Scope rerun(second);
  rerun.rects = scope.rects;
  rerun.hidden_text_area = scope.hidden_text_area;
  (void)redact::interp::process(doc, rerun, again, fixture.resources, content::Matrix::identity());
  return 0;
}
