// PDF/A verification, the declared conformance and the conversion at both
// levels over a document built from arbitrary bytes, and the XMP readers over
// raw text. Input starting "%PDF" is opened as a file. Any other input is cut
// at its first NUL byte: the part before is the XMP packet (read with the
// property readers and stored as the catalog's metadata), the part after a
// sequence of PDF objects numbered 10, 11, ...: the catalog's output intents
// (10), form (11), names (12) and open action (13), the page's annotations
// (14), resources (15) and contents (16), and the trailer's Info (17); later
// objects are whatever those refer to.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cos/document.h"
#include "pdf_syntax.h"
#include "preflight/preflight.h"
#include "preflight/xmp.h"

using namespace tavrel;

namespace {

cos::Document built(std::string_view input) {
  const std::size_t cut = input.find('\0');
  const std::string_view packet = input.substr(0, cut);
  const std::string_view objects = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
  cos::Document doc = cos::Document::new_empty();
  const auto ref = [](std::uint32_t num) { return cos::Object(cos::ObjRef{num, 0}); };
  doc.set(1, 0, cos::Dict{{"Type", cos::Object::name("Pages")}, {"Kids", cos::Array{ref(4)}}, {"Count", 1}});
  doc.set(2, 0,
          cos::Dict{{"Type", cos::Object::name("Catalog")},
                    {"Pages", ref(1)},
                    {"Metadata", ref(3)},
                    {"OutputIntents", ref(10)},
                    {"AcroForm", ref(11)},
                    {"Names", ref(12)},
                    {"OpenAction", ref(13)}});
  doc.set(
      3, 0,
      cos::Stream::from_raw(cos::Dict{{"Type", cos::Object::name("Metadata")}, {"Subtype", cos::Object::name("XML")}},
                            cos::Buffer(packet.begin(), packet.end())));
  doc.set(4, 0,
          cos::Dict{{"Type", cos::Object::name("Page")},
                    {"Parent", ref(1)},
                    {"MediaBox", cos::Array{0, 0, 612, 792}},
                    {"Annots", ref(14)},
                    {"Resources", ref(15)},
                    {"Contents", ref(16)}});
  doc.trailer_mut().set("Root", ref(2));
  doc.trailer_mut().set("Info", ref(17));
  fuzz::set_objects(doc, objects, 10);
  return doc;
}

void run(cos::Document& doc) {
  for (const preflight::Level level :
       {preflight::Level(preflight::Level::A2b), preflight::Level(preflight::Level::A3b)}) {
    (void)preflight::verify(doc, level);
    cos::Document copy = doc.clone();
    (void)preflight::convert(copy, level);
    (void)preflight::xmp::stamp_modify_date(copy, "2026-01-01T00:00:00Z");
  }
  (void)preflight::declared(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.starts_with("%PDF")) {
    auto doc = cos::Document::open_with_stream_limit(std::make_shared<const cos::Buffer>(data, data + size),
                                                     std::nullopt, std::uint64_t{1} << 24);
    if (doc) run(*doc);
    return 0;
  }
  const std::string_view text = input.substr(0, input.find('\0'));
  for (std::string_view property : {"pdfaid:part", "pdfaid:conformance", "pdfuaid:part", "dc:title"})
    if (const auto value = preflight::xmp::value(text, property)) (void)preflight::xmp::small_number(*value);
  (void)preflight::xmp::iso_date(text);
  (void)preflight::xmp::clean(text);
  (void)preflight::xmp::with_modify_date(text, "2026-01-01T00:00:00Z");
  cos::Document doc = built(input);
  run(doc);
  return 0;
}
