// bench-deps: tavrel::cos
// Saving: a full rewrite (plain and compact) of a large generated file, from
// reading the file to writing the result, against `qpdf in.pdf out.pdf` on
// the same file; and an incremental update of it.
#include <benchmark/benchmark.h>

#include "bench_files.h"
#include "cos/document.h"
#include "cos/writer.h"

namespace {

using namespace tavrel::cos;
using namespace tavrel::bench;

// Read, open, rewrite, write: what `qpdf in.pdf out.pdf` does.
void BM_FullRewrite(benchmark::State& state) {
  const Sample& s = sample();
  const writer::WriteOptions options{.compact = state.range(0) != 0};
  for (auto _ : state) {
    const Document d = Document::open(read_file(s.input)).value();
    write_file(s.dir / "ours.pdf", writer::write_full(d, options).value());
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(s.input));
}
BENCHMARK(BM_FullRewrite)->ArgName("compact")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfRewrite(benchmark::State& state) {
  const Sample& s = sample();
  for (auto _ : state) run_peer(state, {"qpdf", s.input.string(), (s.dir / "qpdf.pdf").string()});
}
BENCHMARK(BM_QpdfRewrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IncrementalUpdate(benchmark::State& state) {
  const Sample& s = sample();
  Document d = Document::open(read_file(s.input)).value();
  d.update_dict(3, 0, [](Dict& font) { font.set("Name", Object::name("F1")); }).value();
  for (auto _ : state) benchmark::DoNotOptimize(writer::write_incremental(d, {.mod_date = "D:20240101000000Z"}));
}
BENCHMARK(BM_IncrementalUpdate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
