// bench-deps: tavrel::cos tavrel::platform fmt::fmt
// A batch action over 200 ten-page prose files through the console
// (`tavrel-cli run`: action_run "Add Page Numbers"), against the same
// action over one of them: each file has a session of its own that is gone
// before the next is read, so the peak memory of the 200 stays within
// 1.5 times the peak of one ("peak_ratio"). No peer tool runs the same
// batch, so the time is absolute.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "bench_files.h"
#include "bench_run.h"

namespace {

using namespace tavrel;

constexpr int kFiles = 200;
constexpr int kPages = 10;

const bench::Folder& folder() {
  static const bench::Folder f("actions");
  return f;
}

// Ten pages of prose, written `kFiles` times.
const std::vector<std::string>& inputs() {
  static const std::vector<std::string> paths = [] {
    const cos::Buffer bytes = bench::text_pages(kPages);
    std::vector<std::string> out;
    for (int i = 0; i < kFiles; ++i) {
      const auto file = folder().path / fmt::format("in-{:03}.pdf", i);
      bench::write_file(file, bytes);
      out.push_back(file.string());
    }
    return out;
  }();
  return paths;
}

// The script of one action_run over the first `count` inputs into a fresh
// folder.
std::string batch(int count, int round) {
  std::string paths;
  for (int i = 0; i < count; ++i) paths += fmt::format("{}\"{}\"", i ? ", " : "", inputs()[i]);
  const std::string out = (folder().path / fmt::format("out-{}-{}", count, round)).string();
  return bench::script(folder(), fmt::format("batch-{}-{}.json", count, round),
                       fmt::format(R"({{"tool": "action_run", "args": {{"action": "Add Page Numbers", )"
                                   R"("folder": "{}", "paths": [{}]}}}})",
                                   out, paths));
}

void BM_ActionOverManyFilesThroughTheConsole(benchmark::State& state) {
  std::vector<bench::Run> one, many;
  int round = 0;
  for (auto _ : state) {
    one.push_back(bench::run({bench::cli(TAVREL_CLI), "run", "--script", batch(1, round)}));
    many.push_back(bench::run({bench::cli(TAVREL_CLI), "run", "--script", batch(kFiles, round)}));
    ++round;
  }
  bench::report(state, "one", one);
  bench::report(state, "all", many);
  std::vector<double> one_mb, many_mb;
  for (const bench::Run& r : one) one_mb.push_back(r.mb);
  for (const bench::Run& r : many) many_mb.push_back(r.mb);
  const double base = bench::median(one_mb);
  state.counters["peak_ratio"] = base > 0 ? bench::median(many_mb) / base : 0;
}
BENCHMARK(BM_ActionOverManyFilesThroughTheConsole)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
