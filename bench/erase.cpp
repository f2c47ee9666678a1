// bench-deps: tavrel::annot tavrel::cos tavrel::engine tavrel::automation
// The eraser on one drawing, as the window's eraser asks the document for it
// (an "Erase" step of a document just opened): drawings of a million points,
// one zig-zagging across 500 points and one along a sine 0.0005 points a
// step, are refused by their point count, and the largest drawing that is
// erased (its points at the limit, the same two shapes) is erased; each
// step should take under 100 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "annot/geometry.h"
#include "automation/automation.h"
#include "cos/document.h"
#include "cos/writer.h"
#include "engine/edit.h"
#include "engine/session.h"

namespace {

using namespace tavrel;

enum Shape : int { ZigZag, Sine };

// A Letter page with one drawing of `points` points.
cos::SharedBuffer drawing(std::uint64_t points, Shape shape) {
  cos::Array stroke;
  for (std::uint64_t i = 0; i < points; ++i) {
    const double t = static_cast<double>(i);
    if (shape == ZigZag) {
      stroke.emplace_back(cos::Object::real(i % 2 ? 550.0 : 50.0));
      stroke.emplace_back(cos::Object::real(100 + t * 500 / static_cast<double>(points)));
    } else {
      stroke.emplace_back(cos::Object::real(50 + t * 0.0005));
      stroke.emplace_back(cos::Object::real(400 + 100 * std::sin(t * 0.0005 / 20)));
    }
  }
  cos::Document d = cos::Document::new_empty();
  const std::uint32_t ink = d.add(cos::Dict{{"Type", cos::Object::name("Annot")},
                                            {"Subtype", cos::Object::name("Ink")},
                                            {"Rect", cos::Object(cos::Array{0, 0, 612, 792})},
                                            {"C", cos::Object(cos::Array{0, 0, 1})},
                                            {"InkList", cos::Object(cos::Array{cos::Object(std::move(stroke))})}});
  const std::uint32_t page = d.add(cos::Dict{{"Type", cos::Object::name("Page")},
                                             {"Parent", cos::Object(cos::ObjRef{1, 0})},
                                             {"MediaBox", cos::Object(cos::Array{0, 0, 612, 792})},
                                             {"Annots", cos::Object(cos::Array{cos::Object(cos::ObjRef{ink, 0})})}});
  d.set(1, 0,
        cos::Object(cos::Dict{{"Type", cos::Object::name("Pages")},
                              {"Kids", cos::Object(cos::Array{cos::Object(cos::ObjRef{page, 0})})},
                              {"Count", cos::Object(1)}}));
  return std::make_shared<const cos::Buffer>(*cos::writer::write_full(d, {}));
}

void BM_EraseDrawing(benchmark::State& state) {
  const std::uint64_t points = static_cast<std::uint64_t>(state.range(0));
  const auto shape = static_cast<Shape>(state.range(1));
  const bool refused = points > annot::kMaxErasePoints;
  const cos::SharedBuffer file = drawing(points, shape);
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
