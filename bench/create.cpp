// bench-deps: tavrel::create tavrel::engine tavrel::cos
// Embedding a 24-megapixel photo (6000 × 4000): as a PNG, decoded and
// compressed again, with the peak resident memory it took against its
// decoded size and the size of the image stream; the decoding alone; and as
// a JPEG, whose header alone is read. New documents: fifty six-megapixel
// photos on as many pages, with the peak memory against their size, and a
// thousand pages of text. No peer tool makes these, so the figures are
// absolute.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "../libs/create/tests/raw_png.h"
#include "cos/document.h"
#include "create/image.h"
#include "engine/image_export.h"
#include "engine/session.h"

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

// Fifty six-megapixel photos (3000 × 2000 JPEGs, whose headers alone are
// read) made into one document and written; the peak resident growth
// against the photos' total size.
void BM_FiftyPhotosIntoOneDocument(benchmark::State& state) {
  static const Bytes photo = [] {
    // Colour fields with a little grain, as a photo's file size has it.
    constexpr std::uint32_t w = 3000, h = 2000;
    Bytes rgba(std::size_t{w} * h * 4, 255);
    std::uint32_t seed = 777;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      seed = seed * 1664525 + 1013904223;
      const auto x = static_cast<int>(i / 4 % w), y = static_cast<int>(i / 4 / w);
      const int grain = static_cast<int>(seed >> 29) - 4;
      rgba[i] = static_cast<std::uint8_t>(std::clamp(x * 255 / static_cast<int>(w) + grain, 0, 255));
      rgba[i + 1] = static_cast<std::uint8_t>(std::clamp(y * 255 / static_cast<int>(h) + grain, 0, 255));
      rgba[i + 2] = static_cast<std::uint8_t>(std::clamp((x + y) * 127 / static_cast<int>(w) + grain, 0, 255));
    }
    return engine::image_export::encode_jpeg(w, h, rgba, 90).value();
  }();
  std::vector<engine::SourceFile> images;
  for (int i = 0; i < 50; ++i)
    images.push_back({"photo" + std::to_string(i) + ".jpg", std::make_shared<const cos::Buffer>(photo)});
  const double total = 50.0 * static_cast<double>(photo.size());
  const engine::Session session;
  double peak_ratio = 0;
  for (auto _ : state) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::uint64_t before = create::testing::status_kib("VmRSS:");
    auto bytes = session.create_from_images(images).value();
    peak_ratio =
        std::max(peak_ratio, static_cast<double>(create::testing::status_kib("VmHWM:") - before) * 1024 / total);
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["photos_MB"] = total / 1e6;
  state.counters["peak_per_photos"] = peak_ratio;
}
BENCHMARK(BM_FiftyPhotosIntoOneDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000 pages of text (47 lines of about 70 characters each) set and written.
void BM_ThousandTextPages(benchmark::State& state) {
  std::string text;
  for (int line = 0; line < 47 * 1000; ++line)
    text += "The quick brown fox jumps over the lazy dog, line " + std::to_string(line) + " of the text.\n";
  const engine::Session session;
  std::size_t size = 0;
  for (auto _ : state) size = session.create_from_text("Text", text).value()->size();
  state.counters["pdf_MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_ThousandTextPages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
