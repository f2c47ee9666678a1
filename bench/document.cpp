// bench-deps: tavrel::cos
// Object loading: a file whose index names 50,000 objects that exist nowhere
// (each load falls back to the header index), and plain loads of objects.
#include <benchmark/benchmark.h>

#include <string>

#include "cos/document.h"

namespace {

using namespace tavrel::cos;

struct Sample {
  SharedBuffer bytes;
  std::vector<XrefIndex::Item> entries;
};

// `real` objects at their offsets, and `dangling` in-use entries that point
// at offset 9 where no object starts.
Sample make_sample(std::uint32_t real, std::uint32_t dangling) {
  std::string text = "%PDF-1.7\n";
  Sample s;
  for (std::uint32_t n = 1; n <= real; ++n) {
    s.entries.emplace_back(n, XrefEntry::in_use(text.size(), 0));
    text += std::to_string(n) + " 0 obj\n<< /Type /Annot /Rect [0 0 10 10] /N " + std::to_string(n) + " >>\nendobj\n";
  }
  for (std::uint32_t k = 0; k < dangling; ++k) s.entries.emplace_back(real + 1 + k, XrefEntry::in_use(9, 0));
  s.bytes = std::make_shared<const Buffer>(text.begin(), text.end());
  return s;
}

void BM_DanglingEntries(benchmark::State& state) {
  const Sample sample = make_sample(50000, static_cast<std::uint32_t>(state.range(0)));
  for (auto _ : state) {
    const Document d = Document::from_index(sample.bytes, XrefIndex::from_priority_list(sample.entries), {});
    std::size_t missing = 0;
    for (std::uint32_t n = 50001; n <= 50000 + state.range(0); ++n) missing += !d.try_get(n).has_value();
    if (missing != static_cast<std::size_t>(state.range(0))) state.SkipWithError("expected misses");
  }
}
BENCHMARK(BM_DanglingEntries)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_LoadAll(benchmark::State& state) {
  const Sample sample = make_sample(50000, 0);
  for (auto _ : state) {
    const Document d = Document::from_index(sample.bytes, XrefIndex::from_priority_list(sample.entries), {});
    for (std::uint32_t n = 1; n <= 50000; ++n) benchmark::DoNotOptimize(d.get(n));
  }
  state.SetItemsProcessed(state.iterations() * 50000);
}
BENCHMARK(BM_LoadAll)->Unit(benchmark::kMillisecond);

void BM_CachedGet(benchmark::State& state) {
  const Sample sample = make_sample(1000, 0);
  const Document d = Document::from_index(sample.bytes, XrefIndex::from_priority_list(sample.entries), {});
  for (std::uint32_t n = 1; n <= 1000; ++n) d.get(n);
  std::uint32_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(d.get(1 + (n++ % 1000)));
}
BENCHMARK(BM_CachedGet);

}  // namespace

BENCHMARK_MAIN();
