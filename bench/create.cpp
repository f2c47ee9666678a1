// bench-deps: tavrel::create tavrel::engine tavrel::cos
// Embedding a 24-megapixel photo (6000 × 4000): as a PNG, decoded and
// compressed again, with the peak resident memory it took against its
// decoded size and the size of the image stream; the decoding alone; and as
// a JPEG, whose header alone is read. No peer tool embeds images, so the
// figures are absolute.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "../libs/create/tests/raw_png.h"
#include "cos/document.h"
#include "create/image.h"
#include "engine/image_export.h"

namespace {

using namespace tavrel;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kWidth = 6000, kHeight = 4000;

// A photo-like picture: smooth colour fields with a little grain.
Bytes rgba_photo() {
  Bytes rgba(std::size_t{kWidth} * kHeight * 4);
  std::uint32_t seed = 12345;
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      seed = seed * 1664525 + 1013904223;
      const int grain = static_cast<int>(seed >> 29) - 4;
      std::uint8_t* p = rgba.data() + (std::size_t{y} * kWidth + x) * 4;
      p[0] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(x * 255 / kWidth) + grain, 0, 255));
      p[1] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(y * 255 / kHeight) + grain, 0, 255));
      p[2] = static_cast<std::uint8_t>(std::clamp(static_cast<int>((x + y) * 127 / kWidth) + grain, 0, 255));
      p[3] = 255;
    }
  return rgba;
}

// An 8-bit RGB PNG with the Sub filter on every row.
Bytes png_photo(const Bytes& rgba) {
  Bytes rows;
  rows.reserve(std::size_t{kHeight} * (kWidth * 3 + 1));
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    rows.push_back(1);
    for (std::uint32_t x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c) {
        const std::uint8_t* p = rgba.data() + (std::size_t{y} * kWidth + x) * 4 + c;
        rows.push_back(static_cast<std::uint8_t>(*p - (x ? *(p - 4) : 0)));
      }
  }
  return create::testing::raw_png(kWidth, kHeight, 2, false, rows);
}

const Bytes& png_file() {
  static const Bytes file = png_photo(rgba_photo());
  return file;
}
const Bytes& jpeg_file() {
  static const Bytes file = engine::image_export::encode_jpeg(kWidth, kHeight, rgba_photo(), 90).value();
  return file;
}

void BM_EmbedPng24Mpx(benchmark::State& state) {
  const Bytes& file = png_file();
  double peak_ratio = 0;
  double stream_size = 0;
  for (auto _ : state) {
    // The peak resident size over one embedding, from the size before it;
    // the largest of the runs (later runs reuse memory the first one freed).
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::uint64_t before = create::testing::status_kib("VmRSS:");
    auto doc = cos::Document::new_empty();
    const create::PlacedImage placed = create::image_xobject(doc, "photo.png", file).value();
    const double decoded = 3.0 * kWidth * kHeight;
    peak_ratio =
        std::max(peak_ratio, static_cast<double>(create::testing::status_kib("VmHWM:") - before) * 1024 / decoded);
    stream_size = static_cast<double>(doc.get(placed.ref)->as_stream()->data.size());
  }
  state.counters["png_MB"] = static_cast<double>(file.size()) / 1e6;
  state.counters["stream_MB"] = stream_size / 1e6;
  state.counters["peak_per_decoded"] = peak_ratio;
}
BENCHMARK(BM_EmbedPng24Mpx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The PNG decoding alone: the part of the embedding that one thread does.
void BM_DecodePng24Mpx(benchmark::State& state) {
  const Bytes& file = png_file();
  for (auto _ : state) benchmark::DoNotOptimize(create::embed("photo.png", file).value());
}
BENCHMARK(BM_DecodePng24Mpx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_EmbedJpeg24Mpx(benchmark::State& state) {
  const Bytes& file = jpeg_file();
  for (auto _ : state) {
    auto doc = cos::Document::new_empty();
    benchmark::DoNotOptimize(create::image_xobject(doc, "photo.jpg", file).value());
  }
  state.counters["jpeg_MB"] = static_cast<double>(file.size()) / 1e6;
}
BENCHMARK(BM_EmbedJpeg24Mpx)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
