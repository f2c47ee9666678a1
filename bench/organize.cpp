// bench-deps: tavrel::organize tavrel::cos
// Rotating every page of a generated 20,000-page document: read the file,
// open it, turn each page by 90 degrees, save an incremental update and write
// it, against `qpdf --rotate=+90 in.pdf out.pdf` on the same file; and the
// page list alone, and a flattening move of every page.
#include <benchmark/benchmark.h>

#include <numeric>
#include <vector>

#include "bench_files.h"
#include "cos/document.h"
#include "cos/writer.h"
#include "organize/pages.h"

namespace {

using namespace tavrel;
using namespace tavrel::bench;

std::vector<std::size_t> every_page() {
  std::vector<std::size_t> all(kPages);
  std::iota(all.begin(), all.end(), 0);
  return all;
}

void BM_RotateEveryPage(benchmark::State& state) {
  const Sample& s = sample();
  const std::vector<std::size_t> all = every_page();
  for (auto _ : state) {
    Document d = Document::open(read_file(s.input)).value();
    organize::rotate_pages(d, all, 90).value();
    write_file(s.dir / "ours.pdf", cos::writer::write_incremental(d, {}).value());
  }
  state.counters["pages"] = kPages;
}
BENCHMARK(BM_RotateEveryPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfRotateEveryPage(benchmark::State& state) {
  const Sample& s = sample();
  for (auto _ : state) run_peer(state, {"qpdf", "--rotate=+90", s.input.string(), (s.dir / "qpdf.pdf").string()});
}
BENCHMARK(BM_QpdfRotateEveryPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Walk(benchmark::State& state) {
  const Document d = Document::open(read_file(sample().input)).value();
  for (auto _ : state) benchmark::DoNotOptimize(organize::walk(d).value().size());
}
BENCHMARK(BM_Walk)->Unit(benchmark::kMillisecond);

void BM_MoveEveryPage(benchmark::State& state) {
  const Document source = Document::open(read_file(sample().input)).value();
  const std::vector<std::size_t> all = every_page();
  for (auto _ : state) {
    Document d = source.clone();
    organize::move_pages(d, all, 0).value();
    benchmark::DoNotOptimize(d.modified_objects().size());
  }
}
BENCHMARK(BM_MoveEveryPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
