// bench-deps: tavrel::annot tavrel::cos tavrel::engine tavrel::automation
// The eraser on one drawing, as the window's eraser asks the document for it
// (an "Erase" step of a document just opened): drawings of a million points,
// one zig-zagging across 500 points and one along a sine 0.0005 points a
// step, are refused by their point count, and the largest drawing that is
// erased (its points at the limit, the same two shapes) is erased; each
// step should take under 100 ms.
#include <benchmark/benchmark.h>

#include "annot/geometry.h"
#include "automation/automation.h"
#include "engine/edit.h"
#include "engine/session.h"
#include "ink_drawing.h"

namespace {

using namespace tavrel;

using bench::InkShape;
using enum bench::InkShape;

void BM_EraseDrawing(benchmark::State& state) {
  const std::uint64_t points = static_cast<std::uint64_t>(state.range(0));
  const auto shape = static_cast<InkShape>(state.range(1));
  const bool refused = points > annot::kMaxErasePoints;
  const cos::SharedBuffer file = bench::ink_drawing(points, shape);
  // A stroke of the eraser across the drawing's middle.
  const std::vector<std::array<double, 2>> path{{52, 90}, {52.5, 250}, {53, 620}};
  for (auto _ : state) {
    state.PauseTiming();
    automation::Automation a;
    engine::Session& session = a.session();
    const auto id = session.open("drawing.pdf", std::nullopt, file, std::nullopt);
    if (!id) {
      state.SkipWithError("the drawing does not open");
      return;
    }
    state.ResumeTiming();
    const auto erased = session.apply(*id, engine::Edit::EraseInk{path, {0, 0}, 0.5});
    state.PauseTiming();
    if (static_cast<bool>(erased) == refused) {
      state.SkipWithError(refused ? "the drawing was erased" : erased.error().display().c_str());
      break;
    }
    session.close(*id);
    state.ResumeTiming();
  }
  state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_EraseDrawing)
    ->Args({1'000'000, ZigZag})
    ->Args({1'000'000, Sine})
    ->Args({static_cast<std::int64_t>(annot::kMaxErasePoints), ZigZag})
    ->Args({static_cast<std::int64_t>(annot::kMaxErasePoints), Sine})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
