// bench-deps: tavrel::edit tavrel::cos tavrel::model
// The pictures of every page (edit::images::page_images), from opening the
// file on, against poppler's `pdfimages -list` (Debian's poppler-utils) on the
// same file in the same run; then the export listing that enters forms
// (reading_images) on the opened document alone.
//
// The document is $TAVREL_BENCH_PDF, or else the image-heaviest file of the
// shared corpus, qpdf/shared-images.pdf (ten images over its pages).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "bench_files.h"
#include "edit/images.h"
#include "model/page.h"

namespace {

using namespace tavrel;
namespace fs = std::filesystem;

fs::path input() {
  const char* named = std::getenv("TAVREL_BENCH_PDF");
  return named ? fs::path(named) : fs::path(TAVREL_CORPUS_DIR) / "qpdf" / "shared-images.pdf";
}

void BM_PageImagesEveryPage(benchmark::State& state) {
  const fs::path path = input();
  std::size_t pictures = 0;
  for (auto _ : state) {
    const cos::Document doc = cos::Document::open(bench::read_file(path)).value();
    pictures = 0;
    const std::size_t pages = model::pages(doc).size();
    for (std::size_t p = 0; p < pages; ++p) pictures += edit::images::page_images(doc, p).value().size();
  }
  state.counters["pictures"] = static_cast<double>(pictures);
}
BENCHMARK(BM_PageImagesEveryPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdfimagesList(benchmark::State& state) {
  const fs::path path = input();
  for (auto _ : state) bench::run_peer(state, {"pdfimages", "-list", path.string()});
}
BENCHMARK(BM_PdfimagesList)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadingImagesEveryPage(benchmark::State& state) {
  const cos::Document doc = cos::Document::open(bench::read_file(input())).value();
  const std::size_t pages = model::pages(doc).size();
  for (auto _ : state)
    for (std::size_t p = 0; p < pages; ++p) benchmark::DoNotOptimize(edit::images::reading_images(doc, p)->size());
}
BENCHMARK(BM_ReadingImagesEveryPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
