// Feeds arbitrary bytes to the CMap readers: as a ToUnicode map and as the
// encoding CMap of a composite font, then splits, measures, decodes and
// re-encodes strings through the metrics that result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fonts/metrics.h"

using namespace tavrel::fonts::pdf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  Metrics simple = Metrics::fallback();
  read_to_unicode(bytes, simple.unicode);

  Metrics composite = Metrics::fallback();
  composite.composite = true;
  composite.default_width = 1000;
  composite.code_space = Codes{Codes::TwoByte, {}};
  composite.code_bytes = 2;
  EncodingCMap cmap = parse_cmap(bytes);
  if (!cmap.codespace.empty()) {
    composite.code_bytes = cmap.codespace.back().n;
    composite.code_space = Codes{Codes::Ranges, std::move(cmap.codespace)};
  }
  composite.cid_ranges = std::move(cmap.cids);
  composite.unicode = Unicode{};
  read_to_unicode(bytes, composite.unicode);

  for (const Metrics* m : {&simple, &composite}) {
    const std::string_view shown = bytes.substr(0, 64);
    std::size_t covered = 0;
    for (const Code& c : m->codes(shown)) {
      covered += c.bytes;
      (void)m->width(c.code);
    }
    if (covered != shown.size()) std::abort();
    const std::string text = m->decode(shown);
    // What encodes must decode to the same text.
    if (auto again = m->encode(text); again && m->decode(*again) != text) std::abort();
  }
  return 0;
}
