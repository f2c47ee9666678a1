// The invisible text layer: every word in one text object, its Helvetica
// advance stretched over the width of its box.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "fonts/written.h"
#include "ocr/ocr.h"
#include "platform/number_text.h"

namespace tavrel::ocr {
namespace {

std::string number(double v) { return platform::trimmed_decimals(std::fabs(v) < 1e-9 ? 0.0 : v, 4); }

}  // namespace

std::string text_layer(const std::vector<PlacedWord>& words) {
  std::string out = "/OCR BMC\nBT\n3 Tr\n/LVHelv 1 Tf\n";
  for (const PlacedWord& word : words) {
    const double w = fonts::helvetica_width(word.text, 1.0);
    const double h = std::hypot(word.up_x, word.up_y);
    // NaN fails both tests as well.
    if (!(w > 0) || !(h > 0)) continue;
    // The box is 0.93 em high and its bottom edge 0.21 em under the baseline.
    const double c = word.up_x / 0.93, d = word.up_y / 0.93;
    const double m[6] = {word.along_x / w, word.along_y / w, c, d, word.x + 0.21 * c, word.y + 0.21 * d};
    // A recogniser's box can carry NaN or overflow; content has no word for those.
    if (!std::ranges::all_of(m, [](double v) { return std::isfinite(v); })) continue;
    out += fmt::format("{} {} {} {} {} {} Tm {} Tj\n", number(m[0]), number(m[1]), number(m[2]), number(m[3]),
                       number(m[4]), number(m[5]), fonts::literal(fonts::win_ansi(word.text)));
  }
  out += "ET\nEMC\n";
  return out;
}

}  // namespace tavrel::ocr
