// bench-deps: tavrel::cos tavrel::platform fmt::fmt
// Recognising the text of ten scanned Letter pages (45 lines of prose each,
// rendered grey at 300 dpi by pdftoppm and made a document) through the
// console (`tavrel-cli run`: open and ocr_recognize), against the tesseract
// command reading the same ten pictures in one run.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "bench_files.h"
#include "bench_run.h"

namespace {

using namespace tavrel;

constexpr int kScans = 10;

const bench::Folder& folder() {
  static const bench::Folder f("ocr");
  return f;
}

std::string write_text_pdf() {
  const std::string file = (folder().path / "text.pdf").string();
  const cos::Buffer bytes = bench::text_pages(kScans);
  bench::write_file(file, bytes);
  return file;
}

// The pictures (listed one a line for tesseract) and the scanned document.
struct Scans {
  std::string list;
  std::string pdf;
};

const Scans& scans() {
  static const Scans s = [] {
    Scans out;
    const std::string text = write_text_pdf();
    const std::string stem = (folder().path / "page").string();
    bench::output_of({"pdftoppm", "-r", "300", "-gray", "-png", text, stem});
    std::string list, paths;
    for (int p = 1; p <= kScans; ++p) {
      const std::string png = fmt::format("{}-{:02}.png", stem, p);
      list += png + "\n";
      paths += fmt::format("{}\"{}\"", p > 1 ? ", " : "", png);
    }
    out.list = (folder().path / "pictures.txt").string();
    std::FILE* f = std::fopen(out.list.c_str(), "w");
    std::fputs(list.c_str(), f);
    std::fclose(f);
    out.pdf = (folder().path / "scan.pdf").string();
    const std::string make = bench::script(
        folder(), "make.json",
        fmt::format(R"({{"tool": "doc_create", "args": {{"from": "images", "dpi": 300, "paths": [{}]}}}}, )"
                    R"({{"tool": "doc_save", "args": {{"doc": 1, "path": "{}"}}}})",
                    paths, out.pdf));
    bench::output_of({bench::cli(TAVREL_CLI), "run", "--script", make});
    return out;
  }();
  return s;
}

void BM_RecognizeTenScannedPages(benchmark::State& state) {
  const Scans& s = scans();
  const std::string steps = bench::script(
      folder(), "recognize.json", bench::open_step(s.pdf) + R"(, {"tool": "ocr_recognize", "args": {"doc": 1}})");
  bench::versus(state, {bench::cli(TAVREL_CLI), "run", "--script", steps},
                {"tesseract", s.list, (folder().path / "peer").string(), "--psm", "3", "-l", "eng"},
                std::chrono::seconds(600));
}
BENCHMARK(BM_RecognizeTenScannedPages)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
