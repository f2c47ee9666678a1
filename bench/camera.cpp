// bench-deps: tavrel::camera tavrel::geom
// Finding a photographed sheet in a 4000 x 3000 page picture, and
// straightening a sheet into a 40-megapixel page, each on one thread (no
// other program does the same to time it against).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "camera/edges.h"
#include "camera/warp.h"

namespace {

using namespace tavrel;
using geom::perspective::Point;
using geom::perspective::Quad;

// A pale turned sheet on a dark ground, RGBA.
std::vector<std::uint8_t> photo(std::uint32_t width, std::uint32_t height, const Quad& q) {
  std::vector<std::uint8_t> out(std::size_t{width} * height * 4, 255);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      bool positive = false, negative = false;
      for (std::size_t k = 0; k < 4; ++k) {
        const Point& a = q[k];
        const Point& b = q[(k + 1) % 4];
        const double cross = (b.x - a.x) * (y + 0.5 - a.y) - (b.y - a.y) * (x + 0.5 - a.x);
        positive = positive || cross > 0;
        negative = negative || cross < 0;
      }
      const std::uint8_t v = positive && negative ? 40 : 235;
      std::uint8_t* p = &out[(std::size_t{y} * width + x) * 4];
      p[0] = p[1] = p[2] = v;
    }
  return out;
}

const Quad kSheet{Point{700, 400}, {3300, 520}, {3400, 2700}, {600, 2600}};

void BM_DetectOn4000x3000(benchmark::State& state) {
  static const std::vector<std::uint8_t> pixels = photo(4000, 3000, kSheet);
  bool found = true;
  for (auto _ : state) found = found && camera::edges::detect_document(pixels, 4000, 3000).has_value();
  if (!found) state.SkipWithError("the sheet was not found");
}

void BM_Warp40Megapixels(benchmark::State& state) {
  static const std::vector<std::uint8_t> pixels = photo(4000, 3000, kSheet);
  // Corners of a sheet about 7,700 x 5,200 pixels: the warp's 40-megapixel cap.
  const Quad corners{Point{-1800, -1100}, {5800, -1000}, {5900, 4100}, {-1900, 4000}};
  std::uint64_t out = 0;
  for (auto _ : state) {
    const auto straight = camera::warp(pixels, 4000, 3000, corners);
    out = straight ? std::uint64_t{straight->width} * straight->height : 0;
  }
  state.counters["megapixels"] = static_cast<double>(out) / 1e6;
}

}  // namespace

BENCHMARK(BM_DetectOn4000x3000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Warp40Megapixels)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_MAIN();
