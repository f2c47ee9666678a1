// Counts and removes hidden information in a document made of hostile
// objects. The bytes are read as a sequence of PDF objects, stored as
// objects 10, 11, … in order; the catalog names the first eight (outline,
// names, optional content, form, XMP, open action, actions, private data),
// the one page the next five (annotations, resources, contents, XMP,
// actions) and the trailer's /Info the one after. A dictionary with /Length
// becomes a Flate stream of the bytes that follow it in the input (at most
// 4 KiB). The first byte picks the one kind removed on its own; every kind
// is also removed at once, and each result is scanned again and written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "cos/document.h"
#include "cos/parser.h"
#include "pdf_syntax.h"
#include "redact/sanitize.h"
#include "reread.h"

using namespace tavrel;

namespace {

cos::Object ref(std::uint32_t num) { return cos::Object(cos::ObjRef{num, 0}); }

void remove_and_check(const cos::Document& doc, const std::vector<redact::sanitize::Hidden>& kinds) {
  cos::Document copy = doc.clone();
  auto removed = redact::sanitize::remove_hidden(copy, kinds);
  if (!removed) return;
  (void)redact::sanitize::scan(copy);
  fuzzing::write_and_reread(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t pick = data[0];
  std::vector<cos::Object> objects;
  for (auto& [object, end] : fuzz::objects(cos::parser::ByteSpan(data + 1, size - 1), 64)) {
    if (const cos::Dict* dict = object.as_dict(); dict && dict->contains("Length")) {
      cos::Dict plain = *dict;
      plain.remove("Length");
      const std::size_t from = std::min<std::size_t>(1 + static_cast<std::size_t>(end), size);
      const std::size_t length = std::min<std::size_t>(size - from, 4096);
      object = cos::Object(
          cos::Stream::flate(std::move(plain), std::string_view(reinterpret_cast<const char*>(data) + from, length)));
    }
    objects.push_back(std::move(object));
  }

  cos::Document doc = cos::Document::new_empty();
  const std::uint32_t page = doc.add(cos::Dict{
      {"Type", cos::Object::name("Page")}, {"Parent", ref(1)}, {"MediaBox", cos::Object(cos::Array{0, 0, 612, 792})}});
  doc.set(1, 0,
          cos::Dict{{"Type", cos::Object::name("Pages")}, {"Kids", cos::Object(cos::Array{ref(page)})}, {"Count", 1}});
  for (std::size_t i = 0; i < objects.size(); ++i) doc.set(static_cast<std::uint32_t>(10 + i), 0, objects[i]);
  (void)doc.update_dict(2, 0, [](cos::Dict& d) {
    std::uint32_t n = 10;
    for (std::string_view key :
         {"Outlines", "Names", "OCProperties", "AcroForm", "Metadata", "OpenAction", "AA", "PieceInfo"})
      d.set(key, ref(n++));
  });
  (void)doc.update_dict(page, 0, [](cos::Dict& d) {
    std::uint32_t n = 18;
    for (std::string_view key : {"Annots", "Resources", "Contents", "Metadata", "AA"}) d.set(key, ref(n++));
  });
  doc.trailer_mut().set("Info", ref(23));

  (void)redact::sanitize::scan(doc);
  const auto one = redact::sanitize::Hidden::from_number(pick % redact::sanitize::Hidden::kCount);
  remove_and_check(doc, {*one});
  const auto every = redact::sanitize::Hidden::all();
  remove_and_check(doc, std::vector<redact::sanitize::Hidden>(every.begin(), every.end()));
  return 0;
}
