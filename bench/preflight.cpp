// bench-deps: tavrel::preflight tavrel::cos
// PDF/A-2b verification of a generated 2,000-page file of text (two
// unembedded fonts, no metadata: every check runs, every page's content is
// read for colour), from opening on, against `qpdf --check` on the same file.
#include <benchmark/benchmark.h>

#include "bench_files.h"
#include "bench_run.h"
#include "preflight/preflight.h"

namespace {

using namespace tavrel;
using namespace tavrel::bench;

constexpr int kVerifyPages = 2000;

struct Input {
  Folder folder{"tavrel-bench-preflight"};
  fs::path file = folder.path / "pages.pdf";
  SharedBuffer bytes = std::make_shared<const Buffer>(text_pages(kVerifyPages));
  Input() { write_file(file, *bytes); }
};

const Input& input() {
  static const Input in;
  return in;
}

void BM_PdfaVerify(benchmark::State& state) {
  const Input& in = input();
  std::size_t issues = 0;
  for (auto _ : state) {
    const Document doc = Document::open(in.bytes).value();
    issues = preflight::verify(doc, preflight::Level::A2b).size();
    benchmark::DoNotOptimize(issues);
  }
  state.SetLabel(std::to_string(issues) + " issues");
}
BENCHMARK(BM_PdfaVerify)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfCheck(benchmark::State& state) {
  const Input& in = input();
  for (auto _ : state) run_peer(state, {"qpdf", "--check", in.file.string()});
}
BENCHMARK(BM_QpdfCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
