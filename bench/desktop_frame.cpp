// bench-deps: tavrel_desktop
// One idle frame of the desktop window on the headless harness (no input,
// nothing changing) with the command palette open, so that its candidates
// are rebuilt as in every frame it is drawn: with an empty query, with a
// query, with a document open in a tab (whose facts the enablement rules
// read), and with the one-letter query "e" that nearly every row matches
// over a document. The frame (mode bar and rail included) should stay
// under 2 ms. Also the tab strip alone with 500 tabs of 100-character names,
// squeezed and scrolling, and the combine page with 1,000 files: under 2 ms
// too.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/tavrel_app.h"
#include "chrome/tab_strip.h"
#include "engine_fixture.h"
#include "panels/regions.h"
#include "ui/harness.h"

using namespace tavrel;

namespace {

void idle_palette_frame(benchmark::State& state, std::string query, bool document) {
  ui::Harness h({1440, 920});
  desktop::TavrelApp app{platform::DesktopTheme()};
  if (document) {
    const auto id = app.session.open("Report.pdf", std::nullopt, engine::testing::make_pdf(20), std::nullopt);
    app.tabs.emplace_back(*id, 20);
    app.active = 0;
  }
  app.palette_open = true;
  app.palette_query = std::move(query);
  // The fonts, the look and the palette's first frames.
  for (int i = 0; i < 5; ++i) h.frame(app);
  for (auto _ : state) benchmark::DoNotOptimize(h.frame(app));
}

void BM_IdleFrameWithThePaletteOpen(benchmark::State& state) { idle_palette_frame(state, "", false); }
BENCHMARK(BM_IdleFrameWithThePaletteOpen)->Unit(benchmark::kMicrosecond);

void BM_IdleFrameWithThePaletteOpenAndAQuery(benchmark::State& state) { idle_palette_frame(state, "page", false); }
BENCHMARK(BM_IdleFrameWithThePaletteOpenAndAQuery)->Unit(benchmark::kMicrosecond);

void BM_IdleFrameWithThePaletteOpenOverADocument(benchmark::State& state) { idle_palette_frame(state, "page", true); }
BENCHMARK(BM_IdleFrameWithThePaletteOpenOverADocument)->Unit(benchmark::kMicrosecond);

void BM_IdleFrameWithThePaletteOpenOnE(benchmark::State& state) { idle_palette_frame(state, "e", true); }
BENCHMARK(BM_IdleFrameWithThePaletteOpenOnE)->Unit(benchmark::kMicrosecond);

}  // namespace

void BM_TabStripWith500Tabs(benchmark::State& state) {
  ui::Harness h({1440, 920});
  desktop::TavrelApp app{platform::DesktopTheme()};
  const cos::SharedBuffer bytes = engine::testing::make_pdf(1);
  for (int i = 0; i < 500; ++i) {
    std::string name = "Tab " + std::to_string(i) + " ";
    name.resize(96, 'x');
    name += ".pdf";
    const auto id = app.session.open(name, std::nullopt, bytes, std::nullopt);
    app.tabs.emplace_back(*id, 1);
  }
  app.active = 250;
  for (int i = 0; i < 3; ++i) h.frame(app);
  const auto strip = [&](ui::Ui& ui) { desktop::chrome::tab_strip(app, ui); };
  h.frame(strip);
  for (auto _ : state) benchmark::DoNotOptimize(h.frame(strip));
}
BENCHMARK(BM_TabStripWith500Tabs)->Unit(benchmark::kMicrosecond);

// The combine page with 1,000 files listed, half of them selected: its
// bookkeeping, keys, toolbar, body and status line, under 2 ms a frame.
void BM_CombinePageWithAThousandFiles(benchmark::State& state) {
  ui::Harness h({1440, 920});
  desktop::TavrelApp app{platform::DesktopTheme()};
  std::vector<desktop::IncomingFile> files;
  for (int i = 0; i < 1000; ++i) {
    files.push_back(
        {"file" + std::to_string(i) + ".pdf", std::nullopt, engine::testing::make_pdf(2), std::nullopt, std::nullopt});
  }
  app.stage_combine_with(std::move(files));
  for (std::size_t i = 0; i < app.combine_files.size(); i += 2) app.combine.selected.insert(app.combine_files[i].id);
  const auto page = [&](ui::Ui& ui) { desktop::combine_ui::page(app, ui); };
  for (int i = 0; i < 3; ++i) h.frame(page);
  for (auto _ : state) benchmark::DoNotOptimize(h.frame(page));
}
BENCHMARK(BM_CombinePageWithAThousandFiles)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
