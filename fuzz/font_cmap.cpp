// Feeds arbitrary bytes to the CMap readers: as a ToUnicode map and as the
// encoding CMap of a composite font, then splits, measures, decodes and
// re-encodes strings through the metrics that result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cos/document.h"
#include "cos/object.h"
#include "fonts/metrics.h"

using namespace tavrel;
using namespace tavrel::fonts::pdf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  cos::Document doc = cos::Document::new_empty();
  const auto stream = [&](std::string_view body) {
    return cos::Object(cos::ObjRef{doc.add(cos::Object(cos::Stream::from_raw({}, cos::Buffer(body.begin(), body.end())))), 0});
  };
  cos::Dict descendant{{"W", cos::Array{0, cos::Array{500, 600}, 10, 20, 700}}};
  cos::Dict composite{{"Subtype", cos::Object::name("Type0")},
                      {"Encoding", stream(bytes)},
                      {"ToUnicode", stream(bytes)},
                      {"DescendantFonts", cos::Array{cos::Object(descendant)}}};
  cos::Dict simple{{"Subtype", cos::Object::name("TrueType")}, {"ToUnicode", stream(bytes)}};

  for (const cos::Dict* font : {&composite, &simple}) {
    const Metrics m = Metrics::from_dict(doc, *font);
    const std::string_view shown = bytes.substr(0, 64);
    std::size_t covered = 0;
    for (const Code& c : m.codes(shown)) {
      covered += c.bytes;
      (void)m.width(c.code);
    }
    if (covered != shown.size()) std::abort();
    const std::string text = m.decode(shown);
    if (auto again = m.encode(text)) {
      // What encodes must decode to the same text.
      if (m.decode(*again) != text) std::abort();
    }
  }
  return 0;
}
