// bench-deps: tavrel::json
// Reading and writing a typical protocol answer: a list of records with
// strings, integers, floats and nested arrays.
#include <benchmark/benchmark.h>

#include <string>

#include "json/read.h"
#include "json/write.h"

namespace {

tavrel::json::Value sample(int count) {
  using namespace tavrel::json;
  Array items;
  for (int i = 0; i < count; ++i) {
    // Each record mixes the cases a reader and writer handle differently: quotes and a newline
    // that need escapes, a two-byte UTF-8 character, integers, fractions, booleans and null. The
    // page, rect and id vary with i, so records are not identical.
    items.push_back(Object{{"page", i + 1},
                           {"rect", Array{12.5, 300.0, 200.25 + i, 320.0}},
                           {"text", "Lorem ipsum dolor sit amet, \"quoted\" caf\xC3\xA9\n"},
                           {"id", "annot-" + std::to_string(i)},
                           {"flags", Array{true, false, nullptr}},
                           {"opacity", 0.75f}});
  }
  return Object{{"count", count}, {"items", std::move(items)}};
}

void BM_Parse(benchmark::State& state) {
  const std::string text = tavrel::json::write(sample(1000));
  // The text is made before the loop, so only parsing is timed; the byte count can then be
  // iterations times its size.
  for (auto _ : state) benchmark::DoNotOptimize(tavrel::json::parse(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Parse);

void BM_WriteCompact(benchmark::State& state) {
  const auto value = sample(1000);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = tavrel::json::write(value);
    bytes += text.size();
    // Passing on the data pointer keeps the compiler from dropping the written string as unused.
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WriteCompact);

void BM_WritePretty(benchmark::State& state) {
  const auto value = sample(1000);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = tavrel::json::write(value, tavrel::json::Style::Pretty);
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  // Counts the bytes of the pretty text itself, so compare this with the compact benchmark by time
  // per iteration; bytes per second are over texts of different length.
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WritePretty);

}  // namespace

BENCHMARK_MAIN();
