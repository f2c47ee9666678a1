// Recogniser words with hostile text (any bytes), boxes and directions
// written as the invisible text layer, then read back as content: it must
// parse whole, every Tm must carry six finite numbers, and the shown
// strings must be the words' own (in order, the unplaceable ones left out),
// a space after each but the last of a line.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "byte_reader.h"
#include "content/op.h"
#include "fonts/written.h"
#include "ocr/ocr.h"

using namespace tavrel;

namespace {

struct Reader : tavrel::fuzz::ByteReader {
  double number() {
    switch (const std::uint8_t b = byte(); b) {
      case 255: return std::nan("");
      case 254: return 1e300;
      case 253: return -INFINITY;
      case 252: return 1e-12;
      default: return (b - 128) * 4.0 + byte() / 256.0;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{{data, size}};
  std::vector<ocr::PlacedWord> words;
  while (in.at < size && words.size() < 256) {
    ocr::PlacedWord w;
    // The length read before what is left is measured.
    const std::size_t length = in.byte() % 24;
    const std::size_t n = std::min(length, size - in.at);
    w.text.assign(reinterpret_cast<const char*>(data) + in.at, n);
    in.at += n;
    w.x = in.number(), w.y = in.number();
    w.along_x = in.number(), w.along_y = in.number();
    w.up_x = in.number(), w.up_y = in.number();
    w.ends_line = (in.byte() & 1) != 0;
    words.push_back(std::move(w));
  }
  const std::string layer = ocr::text_layer(words);
  const content::Parsed parsed = content::parse(layer);
  if (parsed.skipped != 0 || parsed.cut) std::abort();
  std::size_t next = 0;
  for (const content::Op& op : parsed.ops) {
    if (op.operator_name == "Tm") {
      const auto m = op.nums<6>();
      if (!m || op.operands.size() != 6) std::abort();
      for (double v : *m)
        if (!std::isfinite(v)) std::abort();
    } else if (op.operator_name == "Tj") {
      const cos::PdfString* shown = op.operands.size() == 1 ? op.operands[0].as_string() : nullptr;
      if (!shown) std::abort();
      const auto own = [&](const ocr::PlacedWord& w) {
        const std::string text = fonts::win_ansi(w.text);
        return shown->bytes == text || shown->bytes == text + ' ';
      };
      while (next < words.size() && !own(words[next])) ++next;
      if (next++ >= words.size()) std::abort();
    }
  }
  if (parsed.ops.size() < 6 || parsed.ops.front().operator_name != "BMC" || parsed.ops.back().operator_name != "EMC")
    std::abort();
  return 0;
}
