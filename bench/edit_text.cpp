// bench-deps: tavrel::edit tavrel::platform z
// A page's own text read as paragraphs in reading order (edit::text::
// reading_blocks) over every page of a large manual, from opening the file
// on, against poppler's pdftotext (Debian's poppler-utils) on the same file
// in the same run: in content order (-raw, the nearer peer) and in its
// default reading-order mode, both writing to /dev/null. Then the lines in
// content order (text_lines) alone.
//
// The document is $TAVREL_BENCH_PDF (plain or gzip-compressed), or else the
// Valgrind manual that Debian's valgrind package installs; it is unpacked to
// a temporary file for pdftotext.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_files.h"
#include "edit/text/lines.h"
#include "model/page.h"
#include "platform/files.h"

namespace {

using namespace tavrel;
using bench::read_maybe_gzipped;
namespace fs = std::filesystem;

// The document's bytes, and the same bytes in a temporary file for the peer.
struct Sample {
  cos::SharedBuffer bytes;
  fs::path file;

  Sample() {
    const char* named = std::getenv("TAVREL_BENCH_PDF");
    bytes = read_maybe_gzipped(named ? fs::path(named) : fs::path("/usr/share/doc/valgrind/valgrind_manual.pdf.gz"));
    char folder[] = "/tmp/tavrel-bench-XXXXXX";
    if (bytes->empty() || !mkdtemp(folder)) return;
    file = fs::path(folder) / "sample.pdf";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  }
  ~Sample() {
    std::error_code ec;
    if (!file.empty()) fs::remove_all(file.parent_path(), ec);
  }
};

const Sample& sample() {
  static const Sample s;
  return s;
}

// The processor time of the finished child processes so far.
double children_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

template <class Read>
void every_page(benchmark::State& state, Read read) {
  const Sample& s = sample();
  std::size_t pages = 0, items = 0;
  for (auto _ : state) {
    auto doc = cos::Document::open(s.bytes);
    if (!doc) {
      state.SkipWithError("the document could not be opened");
      return;
    }
    pages = model::pages(*doc).size();
    items = 0;
    for (std::size_t p = 0; p < pages; ++p) items += read(*doc, p);
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["items"] = static_cast<double>(items);
}

void BM_ReadingBlocks(benchmark::State& state) {
  every_page(state, [](const cos::Document& doc, std::size_t p) { return edit::text::reading_blocks(doc, p)->size(); });
}
BENCHMARK(BM_ReadingBlocks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TextLines(benchmark::State& state) {
  every_page(state, [](const cos::Document& doc, std::size_t p) { return edit::text::text_lines(doc, p)->size(); });
}
BENCHMARK(BM_TextLines)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void pdftotext(benchmark::State& state, std::vector<std::string> mode) {
  std::vector<std::string> args = {"pdftotext", "-q", "-enc", "UTF-8"};
  args.insert(args.end(), mode.begin(), mode.end());
  args.insert(args.end(), {sample().file.string(), "/dev/null"});
  const double before = children_cpu_seconds();
  for (auto _ : state) {
    const auto status = platform::run_quietly(args);
    if (!status || *status != 0) {
      state.SkipWithError("pdftotext failed");
      return;
    }
  }
  // Its processor time, to set beside ours on a busy machine.
  state.counters["cpu_ms"] = (children_cpu_seconds() - before) * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK_CAPTURE(pdftotext, raw, std::vector<std::string>{"-raw"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(pdftotext, reading_order, std::vector<std::string>{})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
BENCHMARK_MAIN();
