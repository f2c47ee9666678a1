// bench-deps: tavrel::cos
// Object parsing speed over a synthetic body of typical dictionary objects,
// and the first read of a drawing of a million points (two million numbers
// in one array, as the writer gives them) from a file just opened, for the
// two drawings the eraser's benchmarks erase.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cos/document.h"
#include "cos/parser.h"
#include "ink_drawing.h"

namespace {

std::string sample_objects(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += std::to_string(i) +
            " 0 obj\n<< /Type /Annot /Subtype /Link /Rect [12.5 300 200.25 320] "
            "/Border [0 0 0] /A << /S /URI /URI (https://example.org/page#section) >> "
            "/P 3 0 R /F 4 /Contents <FEFF00480069> >>\nendobj\n";
  }
  return text;
}

void BM_ParseIndirect(benchmark::State& state) {
  const std::string text = sample_objects(1000);
  const auto data = tavrel::cos::parser::as_bytes(text);
  for (auto _ : state) {
    std::uint64_t pos = 0;
    while (pos < data.size()) {
      auto r = tavrel::cos::parser::parse_indirect_in(data, nullptr, pos, {});
      if (!r) break;
      const auto next = text.find("endobj", pos);
      if (next == std::string::npos) break;
      pos = next + 6;
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseIndirect);

void BM_FirstReadOfAMillionPointDrawing(benchmark::State& state) {
  const auto file = tavrel::bench::ink_drawing(1'000'000, static_cast<tavrel::bench::InkShape>(state.range(0)));
  std::size_t numbers = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = tavrel::cos::Document::open(file);
    if (!doc) return state.SkipWithError("the drawing does not open");
    state.ResumeTiming();
    // Object 4: the writer numbers the catalog, the page tree, the page, then
    // the drawing.
    auto ink = doc->get(4);
    state.PauseTiming();
    const tavrel::cos::Object* list = ink && ink->as_dict() ? ink->as_dict()->get("InkList") : nullptr;
    const tavrel::cos::Array* strokes = list ? list->as_array() : nullptr;
    if (!strokes || strokes->empty() || !strokes->front().as_array())
      return state.SkipWithError("the drawing has no stroke");
    numbers = strokes->front().as_array()->size();
    // Let go of while the clock stands.
    ink.reset();
    doc->forget_loaded();
    state.ResumeTiming();
  }
  state.counters["numbers"] = static_cast<double>(numbers);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->size()));
}
// The sizes of that drawing's strokes, told from the file's bytes without
// reading its numbers.
void BM_StrokeSizesOfAMillionPointDrawing(benchmark::State& state) {
  const auto file = tavrel::bench::ink_drawing(1'000'000, static_cast<tavrel::bench::InkShape>(state.range(0)));
  const auto doc = tavrel::cos::Document::open(file);
  if (!doc) return state.SkipWithError("the drawing does not open");
  for (auto _ : state) {
    const auto counted = doc->stored_item_counts(4, "InkList");
    if (!counted || counted->sizes != std::vector<std::uint64_t>{2'000'000}) return state.SkipWithError("not counted");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file->size()));
}
BENCHMARK(BM_StrokeSizesOfAMillionPointDrawing)
    ->Arg(tavrel::bench::ZigZag)
    ->Arg(tavrel::bench::Sine)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(BM_FirstReadOfAMillionPointDrawing)
    ->Arg(tavrel::bench::ZigZag)
    ->Arg(tavrel::bench::Sine)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
