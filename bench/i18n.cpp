// bench-deps: tavrel::ui
// Cost of the lookups every frame makes: i18n::t over every key of the long
// pseudo-locale, and bidi::visual of Latin file names (the common case, which
// must neither copy nor allocate). The "allocs" counter is the number of
// heap allocations per call.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "ui/bidi.h"
#include "ui/catalog.h"
#include "ui/i18n.h"

namespace {
std::atomic<std::size_t> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace tavrel::ui;

namespace {

// Calls `call` on every item in each iteration and reports allocations and
// nanoseconds per call.
template <typename Item, typename Call>
void per_call(benchmark::State& state, const std::vector<Item>& items, Call call) {
  std::size_t calls = 0;
  const std::size_t before = g_allocations.load();
  for (auto _ : state) {
    for (const Item& item : items) benchmark::DoNotOptimize(call(item));
    calls += items.size();
  }
  state.counters["allocs"] = static_cast<double>(g_allocations.load() - before) / calls;
  state.counters["ns_per_call"] =
      benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(static_cast<std::int64_t>(calls));
}

void BM_TranslateEveryLongPseudoLocaleKey(benchmark::State& state) {
  const i18n::Lang xa = *i18n::pseudo_locale("en-xa");
  i18n::set_current(xa);
  std::vector<std::string> keys;
  for (const auto& [english, translated] : xa->catalog().plain_texts) keys.push_back(english);
  per_call(state, keys, [](const std::string& k) { return i18n::t(k); });
  i18n::set_current(i18n::english());
}
BENCHMARK(BM_TranslateEveryLongPseudoLocaleKey);

void BM_VisualOfLatinNames(benchmark::State& state) {
  std::vector<std::string> names;
  for (int i = 0; i < 50; ++i) {
    names.push_back("Quarterly report " + std::to_string(2000 + i) + " (final, v" + std::to_string(i % 7) +
                    ") – Müller & Söhne.pdf");
  }
  per_call(state, names, [](const std::string& n) { return bidi::visual(n); });
}
BENCHMARK(BM_VisualOfLatinNames);

// For comparison: a name with Arabic words, which is reordered.
void BM_VisualOfAMixedName(benchmark::State& state) {
  const std::string name = "Report \u062A\u0642\u0631\u064A\u0631 \u0633\u0646\u0648\u064A (2024).pdf";
  for (auto _ : state) benchmark::DoNotOptimize(bidi::visual(name));
}
BENCHMARK(BM_VisualOfAMixedName);

}  // namespace

BENCHMARK_MAIN();
