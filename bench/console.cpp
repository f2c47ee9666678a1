// bench-deps: tavrel::platform
// One-shot console commands against their peer tools, whole processes each
// time, the two commands taking turns in the same run; each benchmark
// reports the median wall time of either command over its iterations and
// their ratio (ours / the peer's):
//   - `tavrel-cli render` of one page at 150 dpi to PNG and to PAM against
//     `mutool draw -r 150 -o x.png` (or x.pam), on five books of different
//     producers (below), pages near the start, the middle and the end; for
//     PNG also the ratio of the file sizes;
//   - `tavrel-cli run --script` of doc_open and doc_save to a new path (a
//     full rewrite) against `qpdf in.pdf out.pdf`, on a real document of
//     about 1,500 pages; the first rewrite must pass `qpdf --check`;
//   - `tavrel-cli info` against `pdfinfo` on the Valgrind manual and on the
//     large document;
//   - `tavrel-cli --help` against `pdfinfo -v`: the start-up alone.
// Each also reports the median processor time (user + system) of either
// command and its ratio, which a loaded machine disturbs less than the wall.
//
// The Valgrind manual (397 pages) comes from Debian's valgrind package, or
// $TAVREL_BENCH_BOOK; the large document is real Debian manuals
// merged by qpdf (the Valgrind manual three times, then the GnuCOBOL,
// Nettle, libtasn1, bzip2 and zlib CRC manuals where installed), or
// $TAVREL_BENCH_LARGE. Run it on a quiet machine.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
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

struct Run {
  double wall_ms = -1;  // negative when the program failed
  double cpu_ms = 0;
};

double children_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Runs a program to its end with its output thrown away: its wall time and
// its processor time in milliseconds.
Run run(const std::vector<std::string>& args) {
  const double cpu_before = children_cpu_ms();
  const auto start = std::chrono::steady_clock::now();
  const auto status = tavrel::platform::run_quietly(args);
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  const bool ok = status && *status == 0;
  return {ok ? elapsed.count() : -1, children_cpu_ms() - cpu_before};
}

double run_ms(const std::vector<std::string>& args) { return run(args).wall_ms; }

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

// The two commands take turns; medians and their ratios become counters.
void versus(benchmark::State& state, const std::vector<std::string>& ours, const std::vector<std::string>& peer) {
  std::vector<double> a, b, a_cpu, b_cpu;
  bool ours_failed = false, peer_failed = false;
  for (auto _ : state) {
    const Run x = run(ours);
    const Run y = run(peer);
    ours_failed = ours_failed || x.wall_ms < 0;
    peer_failed = peer_failed || y.wall_ms < 0;
    a.push_back(x.wall_ms);
    b.push_back(y.wall_ms);
    a_cpu.push_back(x.cpu_ms);
    b_cpu.push_back(y.cpu_ms);
  }
  if (ours_failed) state.SkipWithError((ours[1] + " failed").c_str());
  if (peer_failed) state.SkipWithError((peer[0] + " failed").c_str());
  state.counters["ours_ms"] = median(a);
  state.counters["peer_ms"] = median(b);
  state.counters["ratio"] = median(b) > 0 ? median(a) / median(b) : 0;
  state.counters["ours_cpu_ms"] = median(a_cpu);
  state.counters["peer_cpu_ms"] = median(b_cpu);
  state.counters["cpu_ratio"] = median(b_cpu) > 0 ? median(a_cpu) / median(b_cpu) : 0;
}

// The books of the render benchmarks, each by another producer: the
// Valgrind manual (Apache FOP), the libtasn1 manual (pdfTeX), the bzip2
// manual (PassiveTeX through pdfTeX), and two multi-page files of the shared
// corpus: a form made by LibreOffice Writer and a file of photographs made
// by Apex PDFWriter.
struct Book {
  const char* name;
  std::string (*path)();
  // Pages near the start, the middle and the end.
  int pages[3];
};
std::string corpus_file(const char* name) {
  const fs::path path = fs::path(TAVREL_CORPUS_DIR) / "qpdf" / name;
  std::error_code ec;
  return fs::exists(path, ec) ? path.string() : std::string();
}
const Book kBooks[] = {
    {"valgrind", [] { return book(); }, {1, 200, 390}},
    {"libtasn1", [] { return manual("/usr/share/doc/libtasn1-doc/libtasn1.pdf"); }, {1, 18, 36}},
    {"bzip2", [] { return manual("/usr/share/doc/bzip2/manual.pdf.gz"); }, {1, 20, 38}},
    {"libreoffice-form", [] { return corpus_file("form-filled-by-acrobat.pdf"); }, {1, 2, 3}},
    {"apex-photos", [] { return corpus_file("shared-form-images.pdf"); }, {1, 3, 6}},
};

// Arguments: the book, the page (0, 1, 2: start, middle, end), PNG (0) or
// PAM (1).
void BM_RenderPageVsMutool(benchmark::State& state) {
  const Book& chosen = kBooks[state.range(0)];
  const std::string file = chosen.path();
  if (file.empty()) return state.SkipWithError((std::string(chosen.name) + " is not installed").c_str());
  const std::string page = std::to_string(chosen.pages[state.range(1)]);
  const char* extension = state.range(2) ? ".pam" : ".png";
  state.SetLabel(std::string(chosen.name) + " page " + page + " " + (extension + 1));
  const std::string ours = (folder().path / (std::string("ours") + extension)).string();
  const std::string theirs = (folder().path / (std::string("theirs") + extension)).string();
  versus(state, {TAVREL_CLI, "render", file, "--page", page, "--dpi", "150", "--out", ours},
         {"mutool", "draw", "-r", "150", "-o", theirs, file, page});
  std::error_code ec;
  const auto ours_size = fs::file_size(ours, ec);
  const auto theirs_size = fs::file_size(theirs, ec);
  if (!ec && theirs_size > 0) state.counters["size_ratio"] = static_cast<double>(ours_size) / theirs_size;
}
BENCHMARK(BM_RenderPageVsMutool)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 2}, {0, 1}})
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

// Start-up alone: our usage text against the peer's version line.
void BM_HelpVsPdfinfo(benchmark::State& state) { versus(state, {TAVREL_CLI, "--help"}, {"pdfinfo", "-v"}); }
BENCHMARK(BM_HelpVsPdfinfo)->Iterations(21)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
