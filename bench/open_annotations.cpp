// bench-deps: tavrel::platform tavrel::measure
// Opening files of many annotations, whole processes: `tavrel-cli run
// --script` of doc_open alone against `qpdf --check` of the same file,
// taking turns in one run, over generated files of 50,000 notes with 50,000
// replies, 100,000 text comments with their pop-ups on one page, 300,000
// links on one page and 100,001 measurements on 100 pages. Each reports the
// median wall time and peak resident memory of both, the file's size and
// the resident bound (twice the file's size and 100 MB); the opening should
// take at most a second within that bound. The answer of the open and of
// doc_info after it at a tenth of the size is checked against the one
// recorded first.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "annotation_files.h"
#include "bench_run.h"

namespace {

using namespace tavrel::bench;

enum class Kind { Threads, Popups, Links, Measurements };

std::string file_of(Kind kind, const Folder& folder, bool tenth) {
  switch (kind) {
    case Kind::Threads: return hostile_review_file(folder, tenth ? 5'000 : 50'000);
    case Kind::Popups: return popup_comments_file(folder, tenth ? 10'000 : 100'000);
    case Kind::Links: return link_page_file(folder, tenth ? 30'000 : 300'000);
    case Kind::Measurements:
      return tenth ? hostile_measurements(folder, 10'001, 10) : hostile_measurements(folder, 100'001, 100);
  }
  return std::string();
}

constexpr const char* kNames[] = {"threads", "popups", "links", "measurements"};
constexpr std::uint64_t kDigests[] = {14975291962147002278ull, 15948144330763015583ull, 2523724935618384803ull,
                                      13703696910180114783ull};

void BM_OpenManyAnnotations(benchmark::State& state) {
  const auto kind = static_cast<Kind>(state.range(0));
  const std::string cli = tavrel::bench::cli(TAVREL_CLI);
  {
    // The open's own summary, then the overview: the first open's output is
    // left out of the digest, the second one's is in it.
    Folder tenth("tavrel-bench-open");
    const std::string file = file_of(kind, tenth, true);
    if (file.empty()) return state.SkipWithError("the file could not be written");
    const std::string steps = script(
        tenth, "info.json", open_step(file) + ", " + open_step(file) + R"(, {"tool": "doc_info", "args": {"doc": 2}})");
    check_digest(state, cli, steps, kDigests[state.range(0)]);
  }
  Folder folder("tavrel-bench-open");
  const std::string file = file_of(kind, folder, false);
  if (file.empty()) return state.SkipWithError("the file could not be written");
  const std::string steps = script(folder, "open.json", open_step(file));
  versus(state, {cli, "run", "--script", steps}, {"qpdf", "--check", file});
  const double file_mb = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);
  state.counters["file_MB"] = file_mb;
  state.counters["bound_MB"] = 2 * file_mb + 100;
  state.counters["within"] = state.counters["ours_ms"] <= 1000 && state.counters["ours_MB"] <= 2 * file_mb + 100;
  state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_OpenManyAnnotations)->DenseRange(0, 3)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
