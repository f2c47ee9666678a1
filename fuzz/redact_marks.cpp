// Reads a sequence of PDF objects from the bytes into a two-page document
// (objects 5, 6, … in order): the first is the first page's /Annots as
// written, the second page's /Annots refers to it, and the second object is
// the first page's /Contents (a dictionary becomes a stream over the bytes).
// Then reads the marks, clears them on one page and on all, and reads the
// pages' content within a small budget, and writes the marks' overlays.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cos/document.h"
#include "cos/parser.h"
#include "model/page.h"
#include "pdf_syntax.h"
#include "redact/marks.h"
#include "redact/overlay.h"

using namespace tavrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<cos::Object> objects;
  for (auto& [object, end] : fuzz::objects(cos::parser::ByteSpan(data, size), 64)) objects.push_back(std::move(object));
  if (objects.empty()) return 0;

  cos::Document doc = fuzz::two_pages_around(objects, data, size, false);

  for (const cos::Object& object : objects) (void)redact::rect_of(doc, &object);
  // The overlays of what was read: every mark drawn, bounded.
  const std::vector<redact::Mark> read = redact::marks(doc);
  (void)redact::overlay_content(read);
  for (const model::Page& page : model::pages(doc)) (void)redact::page_streams(doc, page.dict, 0, 1 << 20);
  cos::Document one = doc.clone();
  (void)redact::clear_marks(one, std::vector<std::size_t>{0});
  (void)redact::clear_marks(doc);
  (void)redact::marks(doc);
  return 0;
}
