// bench-deps: tavrel::xfdf tavrel::forms tavrel::cos
// Form data out of the generated 10,000-field form of the form benchmarks:
// the FDF file from reading the form on, against `pdftk generate_fdf` on the
// same file, taking turns in one run; then the XFDF and CSV exports of the
// open form alone.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_files.h"
#include "form_sample.h"
#include "xfdf/fdf.h"
#include "xfdf/table.h"
#include "xfdf/xfdf.h"

namespace {

using namespace tavrel;
using namespace tavrel::bench;

// Read, open, export and write, as the console's doc_open and
// doc_export_data do.
void BM_ExportFdf(benchmark::State& state) {
  const Sample& s = form_sample();
  const fs::path out = s.dir / "ours.fdf";
  for (auto _ : state) {
    const Document d = Document::open(read_file(s.input)).value();
    const std::string fdf = xfdf::export_fdf(d, true, true, "sample.pdf");
    write_file(out, std::span(reinterpret_cast<const std::uint8_t*>(fdf.data()), fdf.size()));
  }
  state.counters["fields"] = kFormPages * kFieldsPerPage;
}

void BM_PdftkGenerateFdf(benchmark::State& state) {
  const Sample& s = form_sample();
  for (auto _ : state)
    run_peer(state, {"pdftk", s.input.string(), "generate_fdf", "output", (s.dir / "pdftk.fdf").string()});
}

// Taking turns, so that both see the same load.
BENCHMARK(BM_ExportFdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PdftkGenerateFdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ExportFdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PdftkGenerateFdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ExportXfdfOpen(benchmark::State& state) {
  const Document d = Document::open(read_file(form_sample().input)).value();
  for (auto _ : state) benchmark::DoNotOptimize(xfdf::export_xfdf(d, true, true, "sample.pdf").size());
}
BENCHMARK(BM_ExportXfdfOpen)->Unit(benchmark::kMillisecond);

void BM_ExportCsvOpen(benchmark::State& state) {
  const Document d = Document::open(read_file(form_sample().input)).value();
  for (auto _ : state) benchmark::DoNotOptimize(xfdf::export_data(d, xfdf::Format::Csv).size());
}
BENCHMARK(BM_ExportCsvOpen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
