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

  cos::Document doc = cos::Document::new_empty();
  cos::Array kids;
  for (int i = 0; i < 2; ++i) {
    kids.emplace_back(cos::ObjRef{
        doc.add(cos::Dict{{"Type", cos::Object::name("Page")}, {"Parent", cos::Object(cos::ObjRef{1, 0})}}), 0});
  }
  doc.set(1, 0, cos::Dict{{"Type", cos::Object::name("Pages")}, {"Kids", cos::Object(kids)}, {"Count", 2}});
  const cos::ObjRef first{5, 0};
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
  (void)doc.update_dict(kids[1].as_ref()->num, 0, [&](cos::Dict& d) { d.set("Annots", cos::Object(first)); });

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
