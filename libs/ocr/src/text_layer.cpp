// The invisible text layer: every word in one text object, its Helvetica
// advance stretched over the width of its box, the words of a recognised
// line on one baseline at one size and set apart by spaces, so that readers
// take the words and lines as they were recognised instead of guessing them
// from gaps.
#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "fonts/standard.h"
#include "fonts/written.h"
#include "ocr/ocr.h"
#include "platform/number_text.h"

namespace tavrel::ocr {
namespace {

std::string number(double v) { return platform::trimmed_decimals(std::fabs(v) < 1e-9 ? 0.0 : v, 4); }

// The advance at size 1 that readers give the text as it is written, from
// Helvetica's own widths. The classes of fonts::helvetica_width give most
// capitals one width, up to an eighth short of their own, so that a word in
// capitals ran on into the next one.
double helvetica(std::string_view text) { return fonts::standard_width(fonts::StandardFace::Helvetica, text, 1.0); }

bool finite(std::initializer_list<double> values) {
  return std::ranges::all_of(values, [](double v) { return std::isfinite(v); });
}

// A word that can be placed, with its advance at size 1.
struct Placeable {
  const PlacedWord* word;
  double width;
};

// Writes one recognised line. Its box, the union of its words' boxes across
// the line, is 0.93 em high and its bottom edge 0.21 em under the baseline;
// along the line each word starts where its box starts.
void write_line(const std::vector<Placeable>& line, std::string& out) {
  if (line.empty()) return;
  // Across the line: the direction of the first word's height.
  const PlacedWord& first = *line.front().word;
  const double h = std::hypot(first.up_x, first.up_y);
  const double nx = first.up_x / h, ny = first.up_y / h;
  double low = INFINITY, high = -INFINITY;
  for (const Placeable& p : line) {
    const PlacedWord& w = *p.word;
    const double bottom = w.x * nx + w.y * ny;
    const double top = (w.x + w.up_x) * nx + (w.y + w.up_y) * ny;
    low = std::min({low, bottom, top});
    high = std::max({high, bottom, top});
  }
  const double em = (high - low) / 0.93, baseline = low + 0.21 * em;
  // Along the line: the direction of the first word's width.
  const double l = std::hypot(first.along_x, first.along_y);
  const double space = helvetica(" ");
  const double ux = first.along_x / l, uy = first.along_y / l;
  struct Placed {
    const PlacedWord* word;
    std::array<double, 6> m;
  };
  std::vector<Placed> placed;
  for (std::size_t k = 0; k < line.size(); ++k) {
    const PlacedWord& w = *line[k].word;
    // Readers part two words by the gap between them: a space that the next
    // word starts on does not part them. Where the gap after a word's box
    // holds the space as the word is stretched, the word spans its box
    // exactly; where it does not (the engine gives a word split off another
    // a box up to the next word's, and can give a word's last character the
    // ink of a short word after it), the word and its space together end
    // where the next word starts.
    double kept = 1;
    if (k + 1 < line.size() && l > 0) {
      const PlacedWord& next = *line[k + 1].word;
      const double start = w.x * ux + w.y * uy, length = w.along_x * ux + w.along_y * uy;
      const double room = next.x * ux + next.y * uy - start;
      if (length > 0 && room > 0 && length * (1 + space / line[k].width) > room)
        kept = room / (length * (1 + space / line[k].width));
    }
    // The word's origin moved across onto the baseline, its own offset
    // across taken out, so that the words of a line share the baseline
    // exactly.
    const double across = w.x * nx + w.y * ny;
    const std::array<double, 6> m = {
        w.along_x * kept / line[k].width,  w.along_y * kept / line[k].width, nx * em, ny * em,
        w.x - across * nx + baseline * nx, w.y - across * ny + baseline * ny};
    // A recogniser's box can carry overflowing figures; content has no word
    // for those.
    if (std::ranges::all_of(m, [](double v) { return std::isfinite(v); })) placed.push_back({&w, m});
  }
  for (std::size_t k = 0; k < placed.size(); ++k) {
    const auto& m = placed[k].m;
    // A space after every word but the line's last.
    std::string shown = fonts::win_ansi(placed[k].word->text);
    if (k + 1 < placed.size()) shown += ' ';
    out += fmt::format("{} {} {} {} {} {} Tm {} Tj\n", number(m[0]), number(m[1]), number(m[2]), number(m[3]),
                       number(m[4]), number(m[5]), fonts::literal(shown));
  }
}

}  // namespace

std::string text_layer(const std::vector<PlacedWord>& words) {
  std::string out = "/OCR BMC\nBT\n3 Tr\n/LVHelv 1 Tf\n";
  std::vector<Placeable> line;
  for (const PlacedWord& word : words) {
    const double w = helvetica(word.text);
    const double h = std::hypot(word.up_x, word.up_y);
    // NaN fails both tests as well.
    const bool placeable = w > 0 && h > 0 && finite({word.x, word.y, word.along_x, word.along_y, h}) &&
                           finite({word.along_x / w, word.along_y / w, word.up_x / h, word.up_y / h});
    if (placeable) line.push_back({&word, w});
    if (word.ends_line) {
      write_line(line, out);
      line.clear();
    }
  }
  write_line(line, out);
  out += "ET\nEMC\n";
  return out;
}

}  // namespace tavrel::ocr
