// bench-deps: tavrel::model tavrel::content z
// Content parsing and writing over every page of a large real file: the file named by
// TAVREL_BENCH_PDF (plain or gzip-compressed), else the valgrind manual that
// Debian's valgrind package installs, else every file of the shared corpus.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "../libs/model/tests/page_contents.h"
#include "bench_files.h"
#include "content/pieces.h"

namespace {

using namespace tavrel;
using bench::read_maybe_gzipped;

// The result may be empty when neither the manual nor a corpus folder exists; both benchmarks then
// loop over no pages and the "pages" counter reads 0.
std::vector<std::filesystem::path> sample_files() {
  if (const char* named = std::getenv("TAVREL_BENCH_PDF")) return {named};
  const std::filesystem::path manual = "/usr/share/doc/valgrind/valgrind_manual.pdf.gz";
  if (std::filesystem::exists(manual)) return {manual};
  std::vector<std::filesystem::path> files;
  for (const char* folder : {"qpdf", "pdfjs"}) {
    const auto dir = std::filesystem::path(TAVREL_CORPUS_DIR) / folder;
    // Constructing a directory_iterator on a missing folder throws, so an absent corpus folder is
    // passed over first.
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      if (e.path().extension() == ".pdf") files.push_back(e.path());
  }
  return files;
}

// Each page's content streams, joined.
const std::vector<content::Pieces>& sample_pages() {
  // Built on the first call and kept for the whole process, so both benchmarks share the pages;
  // each calls this before its timed loop, which keeps reading and joining out of the figures.
  static const std::vector<content::Pieces> pages = [] {
    std::vector<content::Pieces> out;
    for (const auto& path : sample_files()) {
      const auto doc = cos::Document::open(read_maybe_gzipped(path));
      // A file that does not open adds no pages, and the run goes on with the rest.
      if (!doc) continue;
      for (const model::Page& page : model::pages(*doc))
        out.push_back(content::Pieces::join(model::testing::page_contents(*doc, page).streams));
    }
    return out;
  }();
  return pages;
}

void BM_ParsePages(benchmark::State& state) {
  const auto& pages = sample_pages();
  std::size_t bytes = 0;
  for (const auto& p : pages) bytes += p.bytes.size();
  std::size_t ops = 0;
  for (auto _ : state) {
    // Reset on each pass, so the counter holds the operators of one pass: three passes over 1,000
    // operators report 1,000, not 3,000.
    ops = 0;
    for (const auto& p : pages) ops += p.parse().ops.size();
    benchmark::DoNotOptimize(ops);
  }
  // The library wants the total over all passes: 10 passes over 2,000,000 bytes give 20,000,000.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["pages"] = static_cast<double>(pages.size());
  state.counters["ops"] = static_cast<double>(ops);
}
BENCHMARK(BM_ParsePages)->Unit(benchmark::kMillisecond);

void BM_WritePages(benchmark::State& state) {
  std::vector<content::Parsed> parsed;
  // Parsed ahead of the loop so that only serializing is timed.
  for (const auto& p : sample_pages()) parsed.push_back(p.parse());
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const auto& p : parsed) bytes += content::serialize_ops(p.ops).size();
    benchmark::DoNotOptimize(bytes);
  }
  // These are bytes written, not the bytes of the source streams, so this rate and that of
  // BM_ParsePages have different bases.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WritePages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
