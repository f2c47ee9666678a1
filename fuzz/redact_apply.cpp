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

  cos::Document doc = cos::Document::new_empty();
  cos::Array kids;
  for (int i = 0; i < 2; ++i) {
    kids.emplace_back(cos::ObjRef{
        doc.add(cos::Dict{
            {"Type", cos::Object::name("Page")},
            {"Parent", cos::Object(cos::ObjRef{1, 0})},
            {"MediaBox", cos::Object(cos::Array{cos::Object(0), cos::Object(0), cos::Object(612), cos::Object(792)})}}),
        0});
  }
  doc.set(1, 0, cos::Dict{{"Type", cos::Object::name("Pages")}, {"Kids", cos::Object(kids)}, {"Count", 2}});
  for (std::size_t i = 0; i < objects.size(); ++i) {
    cos::Object object = objects[i];
    if (i == 1)
      if (const cos::Dict* dict = object.as_dict())
        object = cos::Stream::from_raw(*dict, cos::Buffer(data, data + size));
    doc.set(static_cast<std::uint32_t>(5 + i), 0, std::move(object));
  }
  (void)doc.update_dict(kids[0].as_ref()->num, 0, [&](cos::Dict& d) {
    d.set("Annots", objects[0]);
    d.set("Contents", cos::Object(cos::ObjRef{6, 0}));
  });
  (void)doc.update_dict(kids[1].as_ref()->num, 0, [&](cos::Dict& d) {
    d.set("Annots", cos::Object(cos::ObjRef{5, 0}));
  });
  (void)doc.update_dict(2, 0, [&](cos::Dict& d) { d.set("AcroForm", cos::Object(cos::ObjRef{7, 0})); });

  cos::Document copy = doc.clone();
  (void)redact::apply(doc, std::vector<std::size_t>{0});
  (void)redact::apply(copy);
  return 0;
}
