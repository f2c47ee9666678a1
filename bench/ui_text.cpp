// bench-deps: tavrel::ui
// Cost of text in a headless frame: plain names the toolkit draws alone,
// names with Arabic stretches once shaped (cached), and a stretch shaped and
// drawn afresh in every frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/text.h"
#include "ui/harness.h"

using namespace tavrel::ui;

namespace {

std::vector<std::string> names(bool arabic) {
  std::vector<std::string> out;
  for (int i = 0; i < 50; ++i) {
    std::string name = "Quarterly report " + std::to_string(i);
    if (arabic) name += " \u062A\u0642\u0631\u064A\u0631 \u0633\u0646\u0648\u064A";
    out.push_back(name + ".pdf");
  }
  return out;
}

void frame_of(benchmark::State& state, bool arabic) {
  Harness h({800, 1200});
  const auto list = names(arabic);
  auto content = [&](Ui& ui) {
    float y = 0;
    for (const std::string& n : list) ui.painter().text({4, y += 18}, {}, n, Color32::black());
  };
  h.frames(3, content);
  for (auto _ : state) h.frame(content);
}

void BM_FrameOf50PlainNames(benchmark::State& state) { frame_of(state, false); }
BENCHMARK(BM_FrameOf50PlainNames);

void BM_FrameOf50NamesWithArabic(benchmark::State& state) { frame_of(state, true); }
BENCHMARK(BM_FrameOf50NamesWithArabic);

void BM_FrameWithANewArabicStretch(benchmark::State& state) {
  Harness h;
  h.frame([](Ui&) {});
  char32_t n = 0;
  for (auto _ : state) {
    std::string word = "\u0633\u0644\u0627\u0645";
    tavrel::platform::append_utf8(word, 0x0628 + n % 20);
    tavrel::platform::append_utf8(word, 0x0628 + n / 20 % 20);
    ++n;
    h.frame([&](Ui& ui) { ui.painter().text({4, 4}, {}, word, Color32::black()); });
  }
}
BENCHMARK(BM_FrameWithANewArabicStretch);

}  // namespace

BENCHMARK_MAIN();
