// Reads a sequence of PDF objects from the bytes into a two-page document
// (objects 5, 6, … in order): the first is the first page's /Annots as
// written (the marks, the annotations and widgets under them), the second
// page's /Annots refers to it, the second object is the first page's
// /Contents (a dictionary becomes a stream over the bytes) and the third the
// catalog's /AcroForm. Then applies the marks of the first page, and all of
// them on a copy.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cos/document.h"
#include "cos/parser.h"
#include "pdf_syntax.h"
#include "redact/apply.h"

using namespace tavrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<cos::Object> objects;
  for (auto& [object, end] : fuzz::objects(cos::parser::ByteSpan(data, size), 64)) objects.push_back(std::move(object));
  if (objects.empty()) return 0;

  cos::Document doc = fuzz::two_pages_around(objects, data, size, true);
  (void)doc.update_dict(2, 0, [&](cos::Dict& d) { d.set("AcroForm", cos::Object(cos::ObjRef{7, 0})); });

  cos::Document copy = doc.clone();
  (void)redact::apply(doc, std::vector<std::size_t>{0});
  (void)redact::apply(copy);
  return 0;
}
