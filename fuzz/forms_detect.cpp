// Feeds arbitrary bytes to field detection: the first bytes make the page's
// words, widgets and names in use, the rest is read as content. Every
// candidate must get a name of its own, outside the names in use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "byte_reader.h"
#include "forms/detect.h"

using namespace tavrel::forms::detect;

namespace {

struct Reader : tavrel::fuzz::ByteReader {
  double coordinate() { return static_cast<double>(static_cast<std::int8_t>(byte())) * 4 + byte() / 16.0; }
  Rect rect() {
    const double x = coordinate(), y = coordinate();
    return {x, y, x + byte(), y + byte() / 4.0};
  }
};

const char* const kTexts[] = {"___", "__", "Name:", "Yes", "(print)", "E-mail", "/", "\xff\xfe", "_____", "Text1"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{{data, size}};
  std::vector<Word> words(in.byte() % 32);
  for (Word& w : words) {
    w.text = kTexts[in.byte() % std::size(kTexts)];
    w.rect = in.rect();
  }
  std::vector<Rect> widgets(in.byte() % 8);
  for (Rect& r : widgets) r = in.rect();
  std::vector<std::string> used;
  for (std::uint8_t n = in.byte() % 4; n > 0; --n) used.push_back(kTexts[in.byte() % std::size(kTexts)]);

  const Shapes shapes = content_shapes({data + in.at, size - in.at});
  const std::vector<Candidate> found = detect(words, shapes, widgets, used);
  std::set<std::string> names(used.begin(), used.end());
  for (const Candidate& c : found) {
    if (c.name.empty() || !names.insert(c.name).second) std::abort();
    if (c.kind != kText && c.kind != kCheckBox) std::abort();
  }
  (void)label_for(words, in.rect(), in.byte() & 1);
  return 0;
}
