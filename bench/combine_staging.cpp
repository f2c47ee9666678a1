// bench-deps: tavrel_desktop
// Staging 1,000 one-page PDFs on the combine page in one batch (each made a
// PDF, assessed and appended as one undo step): under 2 s. And the memory
// that 100 undo snapshots of that list add, which share each file's bytes and
// page sizes: under 10 MB (the counter "snapshot_MB").
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <vector>

#include "app/tavrel_app.h"
#include "combine/list/list.h"
#include "combine/list/model.h"
#include "engine_fixture.h"
#include "files/files.h"

using namespace tavrel;

namespace {

std::vector<desktop::IncomingFile> thousand_files() {
  std::vector<desktop::IncomingFile> files;
  for (int i = 0; i < 1000; ++i) {
    files.push_back(
        {"file" + std::to_string(i) + ".pdf", std::nullopt, engine::testing::make_pdf(1), std::nullopt, std::nullopt});
  }
  return files;
}

void BM_StageAThousandOnePagePdfs(benchmark::State& state) {
  const std::vector<desktop::IncomingFile> files = thousand_files();
  for (auto _ : state) {
    desktop::TavrelApp app{platform::DesktopTheme()};
    app.requests.call(desktop::asks::CombineFiles{files});
    benchmark::DoNotOptimize(app.combine->files.data());
  }
}
BENCHMARK(BM_StageAThousandOnePagePdfs)->Unit(benchmark::kMillisecond);

void BM_AHundredSnapshotsOfAThousandFiles(benchmark::State& state) {
  desktop::TavrelApp app{platform::DesktopTheme()};
  app.requests.call(desktop::asks::CombineFiles{thousand_files()});
  double added = 0;
  for (auto _ : state) {
    app.combine->undo.clear();
    const std::size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 100; ++i) desktop::combine_ui::record(*app.combine);
    added = static_cast<double>(mallinfo2().uordblks - before);
    benchmark::DoNotOptimize(app.combine->undo.data());
  }
  state.counters["snapshot_MB"] = added / (1024.0 * 1024.0);
}
BENCHMARK(BM_AHundredSnapshotsOfAThousandFiles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
