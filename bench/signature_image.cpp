// bench-deps: tavrel::engine tavrel::create fmt::fmt
// A signature picture of 4 megapixels (a 2048 × 2048 JPEG of dark strokes
// on white) read, turned upright and made a PNG, against ImageMagick's
// `convert in.jpg out.png` of the same file in the same run: the whole
// console path (`tavrel-cli run` placing it with fill_sign_add on a blank
// page) and the reading alone in this process.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cmath>
#include <fstream>

#include "bench_run.h"
#include "create/pixels.h"
#include "engine/signature_image.h"

namespace {

using namespace tavrel;

constexpr std::uint32_t kSide = 2048;

const bench::Folder& folder() {
  static const bench::Folder f("signature-image");
  return f;
}

// Strokes of a handwritten line across the picture.
const std::vector<std::uint8_t>& jpeg() {
  static const std::vector<std::uint8_t> file = [] {
    std::vector<std::uint8_t> rgb(std::size_t{kSide} * kSide * 3, 250);
    for (std::uint32_t x = 0; x < kSide; ++x) {
      for (int stroke = 0; stroke < 6; ++stroke) {
        const double t = x / 97.0 + stroke;
        const double y = kSide * (0.15 + 0.13 * stroke) + 80 * std::sin(t) + 30 * std::sin(3.1 * t);
        for (int dy = -6; dy <= 6; ++dy) {
          const auto row = static_cast<std::uint32_t>(std::clamp(y + dy, 0.0, kSide - 1.0));
          std::uint8_t* px = rgb.data() + (std::size_t{row} * kSide + x) * 3;
          px[0] = 20, px[1] = 30, px[2] = 90;
        }
      }
    }
    return create::encode_jpeg(kSide, kSide, 3, rgb, 90).value();
  }();
  return file;
}

std::string jpeg_path() {
  const std::string path = (folder().path / "signature.jpg").string();
  static const bool written = [&] {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg().data()), static_cast<std::streamsize>(jpeg().size()));
    return true;
  }();
  (void)written;
  return path;
}

double convert_ms() {
  static const double ms = [] {
    std::vector<double> runs;
    for (int i = 0; i < 3; ++i)
      runs.push_back(bench::run({"convert", jpeg_path(), (folder().path / "peer.png").string()}).ms);
    return bench::median(runs);
  }();
  return ms;
}

void BM_FourMegapixelJpegThroughTheConsole(benchmark::State& state) {
  const std::string steps = (folder().path / "sign.json").string();
  std::ofstream(steps) << fmt::format(
      R"([{{"tool": "doc_create", "args": {{"from": "blank"}}}},
          {{"tool": "fill_sign_add", "args": {{"doc": 1, "page": 1, "type": "signature", "path": "{}", "at": [100, 100]}}}}])",
      jpeg_path());
  if (convert_ms() <= 0) state.SkipWithError("convert did not run (package imagemagick)");
  std::vector<double> ms;
  for (auto _ : state) {
    const bench::Run r = bench::run({TAVREL_CLI, "run", "--script", steps});
    if (r.ms < 0) state.SkipWithError("tavrel-cli failed");
    ms.push_back(r.ms);
    state.SetIterationTime(r.ms / 1000);
  }
  state.counters["jpeg_mb"] = static_cast<double>(jpeg().size()) / (1 << 20);
  state.counters["convert_ms"] = convert_ms();
  state.counters["ratio"] = bench::median(ms) / convert_ms();
}
BENCHMARK(BM_FourMegapixelJpegThroughTheConsole)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_FromBytesAlone(benchmark::State& state) {
  for (auto _ : state) {
    auto picture = engine::SignatureImage::from_bytes(jpeg());
    if (!picture) state.SkipWithError(picture.error().display().c_str());
    benchmark::DoNotOptimize(picture);
  }
}
BENCHMARK(BM_FromBytesAlone)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
