// bench-deps: tavrel::platform
// One-shot console commands against their peer tools, whole processes each
// time, the two commands taking turns in the same run; each benchmark
// reports the median wall time of either command over its iterations and
// their ratio (ours / the peer's):
//   - `tavrel-cli render` of one page at 150 dpi to PNG against
//     `mutool draw -r 150 -o x.png` (pages 1, 50 and 300 of a real book);
//   - `tavrel-cli run --script` of doc_open and doc_save to a new path (a
//     full rewrite) against `qpdf in.pdf out.pdf`, on a real document of
//     about 1,500 pages; the first rewrite must pass `qpdf --check`;
//   - `tavrel-cli info` against `pdfinfo` on the same two files.
//
// The book is the Valgrind manual (397 pages) from Debian's valgrind
// package, or $TAVREL_BENCH_BOOK; the large document is real Debian manuals
// merged by qpdf (the Valgrind manual three times, then the GnuCOBOL,
// Nettle, libtasn1, bzip2 and zlib CRC manuals where installed), or
// $TAVREL_BENCH_LARGE. Run it on a quiet machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_run.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using tavrel::bench::Folder;
using tavrel::bench::median;

// Runs a program to its end with its output thrown away; its wall time in
// milliseconds, or a negative number when it failed.
double run_ms(const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  const auto status = tavrel::platform::run_quietly(args);
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  return status && *status == 0 ? elapsed.count() : -1;
}

const Folder& folder() {
  static const Folder f("tavrel-bench");
  return f;
}

// An installed manual, unpacked into the folder when it is compressed;
// empty when it is not installed.
std::string manual(const fs::path& installed) {
  std::error_code ec;
  if (!fs::exists(installed, ec)) return {};
  if (installed.extension() != ".gz") return installed.string();
  const fs::path packed = folder().path / installed.filename();
  fs::copy_file(installed, packed, fs::copy_options::overwrite_existing, ec);
  if (ec || run_ms({"gzip", "-df", packed.string()}) < 0) return {};
  return (folder().path / packed.stem()).string();
}

const std::string& book() {
  static const std::string path = [] {
    if (const char* given = std::getenv("TAVREL_BENCH_BOOK")) return std::string(given);
    return manual("/usr/share/doc/valgrind/valgrind_manual.pdf.gz");
  }();
  return path;
}

const std::string& large_document() {
  static const std::string path = [] {
    if (const char* given = std::getenv("TAVREL_BENCH_LARGE")) return std::string(given);
    if (book().empty()) return std::string();
    std::vector<std::string> args{"qpdf", "--empty", "--pages", book(), book(), book()};
    for (const char* other : {"/usr/share/doc/gnucobol3/gnucobol.pdf.gz", "/usr/share/doc/nettle-dev/nettle.pdf.gz",
                              "/usr/share/doc/libtasn1-doc/libtasn1.pdf", "/usr/share/doc/bzip2/manual.pdf.gz",
                              "/usr/share/doc/zlib1g-dev/crc-doc.1.0.pdf.gz"}) {
      if (const std::string m = manual(other); !m.empty()) args.push_back(m);
    }
    const std::string merged = (folder().path / "merged.pdf").string();
    args.insert(args.end(), {"--", merged});
    // qpdf exits 3 after warnings about the manuals' links.
    (void)tavrel::platform::run_quietly(args);
    std::error_code ec;
    return fs::exists(merged, ec) ? merged : std::string();
  }();
  return path;
}

// The two commands take turns; medians and their ratio become counters.
void versus(benchmark::State& state, const std::vector<std::string>& ours, const std::vector<std::string>& peer) {
  std::vector<double> a, b;
  for (auto _ : state) {
    a.push_back(run_ms(ours));
    b.push_back(run_ms(peer));
  }
  if (std::any_of(a.begin(), a.end(), [](double t) { return t < 0; }))
    state.SkipWithError((ours[1] + " failed").c_str());
  if (std::any_of(b.begin(), b.end(), [](double t) { return t < 0; }))
    state.SkipWithError((peer[0] + " failed").c_str());
  state.counters["ours_ms"] = median(a);
  state.counters["peer_ms"] = median(b);
  state.counters["ratio"] = median(b) > 0 ? median(a) / median(b) : 0;
}

void BM_RenderPageVsMutool(benchmark::State& state) {
  if (book().empty()) return state.SkipWithError("no book: install valgrind or set TAVREL_BENCH_BOOK");
  const std::string page = std::to_string(state.range(0));
  const std::string ours = (folder().path / "ours.png").string();
  const std::string theirs = (folder().path / "theirs.png").string();
  versus(state, {TAVREL_CLI, "render", book(), "--page", page, "--dpi", "150", "--out", ours},
         {"mutool", "draw", "-r", "150", "-o", theirs, book(), page});
}
BENCHMARK(BM_RenderPageVsMutool)
    ->Arg(1)
    ->Arg(50)
    ->Arg(300)
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_OpenAndSaveAsVsQpdf(benchmark::State& state) {
  if (large_document().empty()) return state.SkipWithError("no large document: qpdf could not merge the manuals");
  const fs::path dir = folder().path;
  const std::string script = (dir / "steps.json").string();
  const std::string ours = (dir / "rewritten.pdf").string();
  {
    std::FILE* f = std::fopen(script.c_str(), "w");
    std::fprintf(f,
                 "[{\"tool\": \"doc_open\", \"args\": {\"path\": \"%s\"}},\n"
                 " {\"tool\": \"doc_save\", \"args\": {\"doc\": 1, \"path\": \"%s\"}}]\n",
                 large_document().c_str(), ours.c_str());
    std::fclose(f);
  }
  if (run_ms({TAVREL_CLI, "run", "--script", script}) < 0 || run_ms({"qpdf", "--check", ours}) < 0) {
    return state.SkipWithError("the rewritten file does not pass qpdf --check");
  }
  versus(state, {TAVREL_CLI, "run", "--script", script}, {"qpdf", large_document(), (dir / "qpdf-out.pdf").string()});
}
BENCHMARK(BM_OpenAndSaveAsVsQpdf)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InfoVsPdfinfo(benchmark::State& state) {
  const std::string& file = state.range(0) ? large_document() : book();
  if (file.empty()) return state.SkipWithError("no document");
  versus(state, {TAVREL_CLI, "info", file}, {"pdfinfo", file});
}
BENCHMARK(BM_InfoVsPdfinfo)->Arg(0)->Arg(1)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
