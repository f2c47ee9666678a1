// Opens arbitrary bytes as a PDF file and puts page marks on every page and
// takes them off again: a header and footer, a watermark in front, a
// background behind, the removal of two kinds and the list of kinds left,
// then writes the result.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

#include "cos/document.h"
#include "cos/writer.h"
#include "edit/marks.h"
#include "model/page.h"

using namespace tavrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto buffer = std::make_shared<const cos::Buffer>(data, data + size);
  auto doc = cos::Document::open_with_stream_limit(buffer, std::nullopt, 1 << 20);
  if (!doc) return 0;
  std::vector<std::size_t> all(std::min<std::size_t>(model::pages(*doc).size(), 64));
  std::iota(all.begin(), all.end(), 0);
  (void)edit::marks_present(*doc);
  edit::HeaderFooter header;
  header.header_center = "<<Page 1 of n>>";
  header.footer_right = "<<Bates Number#4#98#A-#/X>> <<mmmm d, yyyy>>";
  (void)edit::add_header_footer(*doc, all, header, size % 2 == 0, edit::Date{2026, 3, 5});
  edit::WatermarkSettings watermark;
  watermark.text = "DRAFT\nCOPY";
  (void)edit::add_watermark(*doc, all, watermark, true);
  edit::BackgroundSettings background;
  (void)edit::add_background(*doc, all, background, false);
  (void)edit::remove_marks(*doc, all, edit::MarkKind::HeaderFooter);
  (void)edit::remove_marks(*doc, all, edit::MarkKind::Background);
  (void)edit::marks_present(*doc);
  (void)cos::writer::write_full(*doc, {});
  return 0;
}
