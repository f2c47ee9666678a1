// bench-deps: tavrel::measure tavrel::cos
// Listing 10,000 measurements of one page, each read back with its scale
// and its reading recomputed; and the shape check of a 2048-vertex polygon,
// whose self-intersection test is quadratic.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "cos/document.h"
#include "measure/measurement.h"

namespace {

using namespace tavrel;

constexpr std::uint32_t kMeasurements = 10'000;

cos::Document measured_page() {
  cos::Document d = cos::Document::new_empty();
  const cos::Dict measure = *measure::Scale::make(0.5, "m", 2)->dictionary();
  cos::Array list;
  for (std::uint32_t i = 0; i < kMeasurements; ++i) {
    const double y = 10 + i % 700;
    const std::uint32_t n =
        d.add(cos::Dict{{"Subtype", cos::Object::name("PolyLine")},
                        {"IT", cos::Object::name("PolyLineDimension")},
                        {"Vertices", cos::Object(cos::Array{cos::Object(10.0), cos::Object(y), cos::Object(200.0),
                                                            cos::Object(y), cos::Object(200.0), cos::Object(y + 50)})},
                        {"Measure", cos::Object(measure)}});
    list.emplace_back(cos::ObjRef{n, 0});
  }
  const std::uint32_t page = d.add(cos::Dict{{"Type", cos::Object::name("Page")},
                                             {"Parent", cos::Object(cos::ObjRef{1, 0})},
                                             {"Annots", cos::Object(std::move(list))}});
  d.set(1, 0,
        cos::Object(cos::Dict{{"Type", cos::Object::name("Pages")},
                              {"Kids", cos::Object(cos::Array{cos::Object(cos::ObjRef{page, 0})})},
                              {"Count", cos::Object(1)}}));
  return d;
}

void BM_List10000Measurements(benchmark::State& state) {
  const cos::Document d = measured_page();
  for (auto _ : state) {
    const measure::Listing listing = measure::list(d);
    if (listing.measurements.size() != kMeasurements) state.SkipWithError("measurements were lost");
    benchmark::DoNotOptimize(listing);
  }
  state.counters["measurements"] = kMeasurements;
}
BENCHMARK(BM_List10000Measurements)->Unit(benchmark::kMillisecond)->UseRealTime();

// A simple polygon of 2048 vertices: a circle, so that every pair of edges
// is tested and none crosses.
void BM_Validate2048VertexPolygon(benchmark::State& state) {
  std::vector<measure::Point> ring(measure::kMaxVertices);
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const double a = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(ring.size());
    ring[i] = {300 + 250 * std::cos(a), 400 + 250 * std::sin(a)};
  }
  for (auto _ : state) {
    if (!measure::validate_geometry(measure::MeasureKind::Area, ring)) state.SkipWithError("the polygon was refused");
  }
}
BENCHMARK(BM_Validate2048VertexPolygon)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
