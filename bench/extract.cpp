// bench-deps: tavrel::create tavrel::engine tavrel::cos
// Exporting every image of an image-heavy generated document (40 pages, each
// with a 1200 × 900 RGB Flate image, a 600 × 600 gray one with a soft mask,
// and a 1200 × 900 JPEG): the file opened, the images converted and each
// written into a folder; against `pdfimages -png -j` on the same file.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bench_files.h"
#include "create/extract.h"
#include "engine/image_export.h"

namespace {

using namespace tavrel;
using namespace tavrel::bench;

// Sets both how many pages the generator builds and how long the page list given to the exporter
// is, so the two stay in step when it changes.
constexpr int kPagesWithImages = 40;

// A smooth picture with some grain, as photos and scans are.
Buffer picture(std::uint32_t width, std::uint32_t height, unsigned channels, std::uint32_t seed) {
  // Widening the first factor makes the whole product a std::size_t, so it is not computed in 32
  // bits.
  Buffer out(std::size_t{width} * height * channels);
  std::size_t at = 0;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      for (unsigned c = 0; c < channels; ++c) {
        // The unsigned product wraps modulo 2^32, which is well defined, and the added constant
        // keeps a seed of 0 from sticking at 0.
        seed = seed * 1664525u + 1013904223u;
        // The top three bits of the seed add 0 to 7 of grain to a wave between 28 and 228, so v
        // stays within 28 to 235; at x = y = 0 it is 128 plus the grain.
        const double v = 128 + 100 * std::sin((x * (c + 1) + y * 2) / 97.0) + static_cast<int>(seed >> 29);
        out[at++] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
      }
  return out;
}

Dict image_dict(std::uint32_t width, std::uint32_t height, std::string_view space) {
  return Dict{{"Type", Object::name("XObject")}, {"Subtype", Object::name("Image")},  {"Width", Object(width)},
              {"Height", Object(height)},        {"ColorSpace", Object::name(space)}, {"BitsPerComponent", Object(8)}};
}

Buffer make_image_file() {
  Document d = Document::new_empty();
  Buffer rgba = picture(1200, 900, 4, 7);
  // Byte 3 of each four-byte pixel is alpha, which picture() filled with wave values like the
  // other channels; it is made opaque here.
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  // Encoded once, and the same bytes go into each page's photo stream, while the Flate images
  // differ from page to page by their seed.
  const auto jpeg = engine::image_export::encode_jpeg(1200, 900, rgba, 85).value();
  Array kids;
  for (int p = 0; p < kPagesWithImages; ++p) {
    const auto seed = static_cast<std::uint32_t>(p);
    const std::uint32_t rgb =
        d.add(Object(Stream::flate(image_dict(1200, 900, "DeviceRGB"), picture(1200, 900, 3, seed))));
    // The mask has half the width and height of the image it belongs to, so one mask sample covers
    // 2 × 2 image samples.
    const std::uint32_t mask =
        d.add(Object(Stream::flate(image_dict(300, 300, "DeviceGray"), picture(300, 300, 1, seed))));
    Dict gray_dict = image_dict(600, 600, "DeviceGray");
    gray_dict.set("SMask", ObjRef{mask, 0});
    const std::uint32_t gray = d.add(Object(Stream::flate(std::move(gray_dict), picture(600, 600, 1, seed + 99))));
    Dict jpeg_dict = image_dict(1200, 900, "DeviceRGB");
    // The bytes are already JPEG data and are stored raw, so the dictionary has to name their
    // filter itself.
    jpeg_dict.set("Filter", Object::name("DCTDecode"));
    const std::uint32_t photo = d.add(Object(Stream::from_raw(std::move(jpeg_dict), jpeg)));
    // Each image fills a unit square that cm scales and moves, so /A becomes 300 × 225 points, the
    // 4:3 shape of its 1200 × 900 samples. The q and Q pairs keep one matrix from carrying into
    // the next.
    const std::uint32_t contents = d.add(Object(Stream::flate(
        Dict{}, "q 300 0 0 225 0 0 cm /A Do Q q 200 0 0 200 300 300 cm /B Do Q q 300 0 0 225 0 500 cm /C Do Q")));
    Dict xobjects{{"A", Object(ObjRef{rgb, 0})}, {"B", Object(ObjRef{gray, 0})}, {"C", Object(ObjRef{photo, 0})}};
    kids.emplace_back(ObjRef{d.add(Dict{{"Type", Object::name("Page")},
                                        {"Parent", Object(ObjRef{1, 0})},
                                        {"MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)})},
                                        {"Resources", Object(Dict{{"XObject", Object(std::move(xobjects))}})},
                                        {"Contents", Object(ObjRef{contents, 0})}}),
                             0});
  }
  // Taken before the lambda moves the array away, since its size cannot be relied on afterwards.
  const auto count = static_cast<std::int64_t>(kids.size());
  (void)d.update_dict(1, 0, [&](Dict& pages) {
    pages.set("Kids", Object(std::move(kids)));
    pages.set("Count", Object(count));
  });
  return cos::writer::write_full(d, {}).value();
}

const Sample& images() {
  // Built on the first call, which both benchmarks make before their timed loops, and then shared
  // by them.
  static const Sample s(make_image_file);
  return s;
}

void BM_ExportAllImages(benchmark::State& state) {
  const Sample& s = images();
  const fs::path out = s.dir / "ours";
  fs::create_directories(out);
  std::size_t written = 0;
  for (auto _ : state) {
    auto doc = Document::open(read_file(s.input)).value();
    std::vector<std::size_t> pages(kPagesWithImages);
    for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = i;
    const auto found = create::extract::extract_images(doc, pages, 0);
    // Reset on each pass, so file names start again at img-0001 and overwrite the last pass's
    // files, and the counter reports one export rather than a sum.
    written = 0;
    for (const auto& image : found.images) {
      write_file(out / fmt::format("img-{:04}.{}", ++written, image.extension), image.bytes);
    }
  }
  state.counters["images"] = static_cast<double>(written);
}
BENCHMARK(BM_ExportAllImages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdfimagesAllImages(benchmark::State& state) {
  const Sample& s = images();
  const fs::path out = s.dir / "peer";
  fs::create_directories(out);
  // The last argument is a file name prefix rather than a folder; pdfimages appends a number and
  // an extension to it.
  for (auto _ : state) run_peer(state, {"pdfimages", "-png", "-j", s.input.string(), (out / "img").string()});
}
BENCHMARK(BM_PdfimagesAllImages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
