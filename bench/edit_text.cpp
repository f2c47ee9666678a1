// bench-deps: tavrel::edit tavrel::platform z
// A page's own text read as paragraphs in reading order (edit::text::
// reading_blocks) over every page of a large manual, from opening the file
// on, against poppler's pdftotext (Debian's poppler-utils) on the same file
// in the same run: in content order (-raw, the nearer peer) and in its
// default reading-order mode, both writing to /dev/null. Then the lines in
// content order (text_lines) alone.
//
// Then pages made to cost too much, each refused within the page budget, with
// the peak memory: a form of 64 MiB of `cm` operations drawn once, drawn
// 4,096 times, and at the end of a chain of 12 forms each drawing the next
// twice; and the same forms of 1 KiB, which are read.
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
#include "peak_memory.h"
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

// A page that draws a chain of `depth` forms, each drawing the next
// `draws` times, the last holding `bytes` of `cm` operations and the word
// "in"; then the word "after" on the page.
cos::Buffer make_costly_page(std::size_t bytes, int draws, int depth) {
  using cos::Array, cos::Dict, cos::Object, cos::ObjRef;
  cos::Document d = cos::Document::new_empty();
  const std::uint32_t font = d.add(Dict{
      {"Type", Object::name("Font")}, {"Subtype", Object::name("Type1")}, {"BaseFont", Object::name("Helvetica")}});
  const Dict fonts{{"F1", Object(ObjRef{font, 0})}};
  std::string leaf;
  leaf.reserve(bytes + 64);
  while (leaf.size() < bytes) leaf += "1 0 0 1 0 0 cm\n";
  leaf += "BT /F1 10 Tf 72 720 Td (in) Tj ET\n";
  const auto form = [&](std::string_view content, const Dict& resources) {
    Dict dict{{"Type", Object::name("XObject")},
              {"Subtype", Object::name("Form")},
              {"BBox", Object(Array{Object(0), Object(0), Object(612), Object(792)})},
              {"Resources", Object(resources)}};
    return ObjRef{
        d.add(Object(cos::Stream::flate(
            std::move(dict), std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size())))),
        0};
  };
  ObjRef next = form(leaf, Dict{{"Font", Object(fonts)}});
  std::string calls;
  for (int i = 0; i < draws; ++i) calls += "/X Do\n";
  for (int level = 1; level < depth; ++level) next = form(calls, Dict{{"XObject", Object(Dict{{"X", Object(next)}})}});
  const std::string page = calls + "BT /F1 10 Tf 72 700 Td (after) Tj ET\n";
  const std::uint32_t contents = d.add(
      Object(cos::Stream::flate(Dict{}, std::span(reinterpret_cast<const std::uint8_t*>(page.data()), page.size()))));
  const std::uint32_t page_num =
      d.add(Dict{{"Type", Object::name("Page")},
                 {"Parent", Object(ObjRef{1, 0})},
                 {"MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)})},
                 {"Contents", Object(ObjRef{contents, 0})},
                 {"Resources", Object(Dict{{"Font", Object(fonts)}, {"XObject", Object(Dict{{"X", Object(next)}})}})}});
  d.set(1, 0,
        Object(Dict{{"Type", Object::name("Pages")},
                    {"Kids", Object(Array{Object(ObjRef{page_num, 0})})},
                    {"Count", Object(1)}}));
  return cos::writer::write_full(d, {}).value();
}

// Arguments: the bytes of the last form, the draws of each form, the depth
// of the chain. From opening the file on; refused exactly when the
// operations drawn pass the page budget, else read through to "after".
void BM_CostlyPage(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  const int draws = static_cast<int>(state.range(1)), depth = static_cast<int>(state.range(2));
  const cos::SharedBuffer file = std::make_shared<const cos::Buffer>(make_costly_page(bytes, draws, depth));
  // Each form drawn `draws` times at every level, each Do an operation too;
  // the last form's operations: one cm per 15 bytes, and the text object's
  // five, as on the page.
  double drawn = (static_cast<double>((bytes + 14) / 15) + 5);
  for (int level = 0; level < depth; ++level) drawn = drawn * draws + draws;
  drawn += 5;
  const bool refused = drawn > static_cast<double>(content::PageBudget::kOperations);
  double peak = 0;
  for (auto _ : state) {
    const bench::PeakMemory memory;
    const auto doc = cos::Document::open(file);
    const auto blocks = edit::text::reading_blocks(*doc, 0);
    peak = std::max(peak, memory.mib());
    if (refused) {
      if (blocks || blocks.error().display() != content::PageBudget().refusal()) state.SkipWithError("not refused");
    } else if (!blocks || blocks->empty() || !blocks->back().text.ends_with("after")) {
      state.SkipWithError("not read through");
    }
  }
  state.counters["operations"] = drawn;
  state.counters["peak_mib"] = peak;
}
BENCHMARK(BM_CostlyPage)
    ->Args({1024, 1, 1})
    ->Args({1024, 4096, 1})
    ->Args({1024, 2, 12})
    ->Args({64 << 20, 1, 1})
    ->Args({64 << 20, 4096, 1})
    ->Args({64 << 20, 2, 12})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
