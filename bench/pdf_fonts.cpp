// bench-deps: tavrel::fonts
// Cost of reading ToUnicode maps and of decoding and encoding through a font's
// metrics, at the sizes that hostile and large real files reach.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "fonts/metrics.h"
#include "fonts/unicode_map.h"

using namespace tavrel::fonts::pdf;

namespace {

// A ToUnicode map of n bfchar entries with four-byte codes.
std::string bfchar_cmap(std::uint32_t n) {
  std::string cmap = "/CIDInit /ProcSet findresource begin\n100 beginbfchar\n";
  cmap.reserve(n * 18 + 64);
  char line[32];
  for (std::uint32_t i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "<%08X> <%04X>\n", i * 3, 0x4E00 + i % 20000);
    cmap += line;
  }
  cmap += "endbfchar\nendcmap\n";
  return cmap;
}

// Over the budget: the reading stops at 1,048,576 entries.
void BM_ToUnicodeOverBudget(benchmark::State& state) {
  const std::string cmap = bfchar_cmap(kToUnicodeBudget + 100000);
  for (auto _ : state) {
    Unicode map;
    read_to_unicode(cmap, map);
    benchmark::DoNotOptimize(map.explicit_entries.size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * cmap.size()));
}
BENCHMARK(BM_ToUnicodeOverBudget)->Unit(benchmark::kMillisecond);

void BM_ToUnicodeRanges(benchmark::State& state) {
  std::string cmap = "beginbfrange\n";
  char line[48];
  for (std::uint32_t i = 0; i < kToUnicodeBudget / 2; ++i) {
    std::snprintf(line, sizeof line, "<%08X> <%08X> <%04X>\n", i * 7, i * 7 + 20, i % 60000);
    cmap += line;
  }
  cmap += "endbfrange\n";
  for (auto _ : state) {
    Unicode map;
    read_to_unicode(cmap, map);
    benchmark::DoNotOptimize(map.ranges.size());
  }
}
BENCHMARK(BM_ToUnicodeRanges)->Unit(benchmark::kMillisecond);

// A typical subset font: a few hundred entries, decoded string by string.
void BM_DecodeShownString(benchmark::State& state) {
  Metrics m = Metrics::fallback();
  m.composite = true;
  m.code_space = Codes{Codes::TwoByte, {}};
  m.code_bytes = 2;
  m.unicode = Unicode{};
  read_to_unicode(bfchar_cmap(400), m.unicode);
  std::string shown;
  for (int i = 0; i < 60; ++i) {
    const std::uint32_t code = (i * 7 % 400) * 3;
    shown += static_cast<char>(code >> 8);
    shown += static_cast<char>(code & 0xFF);
  }
  for (auto _ : state) benchmark::DoNotOptimize(m.decode(shown));
}
BENCHMARK(BM_DecodeShownString);

void BM_EncodeLine(benchmark::State& state) {
  Metrics m = Metrics::fallback();
  const std::string text = "The quick brown fox jumps over the lazy dog, 0123456789 times.";
  for (auto _ : state) benchmark::DoNotOptimize(m.encode(text));
}
BENCHMARK(BM_EncodeLine);

}  // namespace

BENCHMARK_MAIN();
