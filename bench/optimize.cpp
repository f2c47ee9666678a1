// bench-deps: tavrel::optimize tavrel::engine fmt::fmt tavrel::create tavrel::annot tavrel::cos tavrel::filters
// tavrel::platform The optimiser's image pass against Ghostscript's downsampling of the same file: ten distinct 3000 ×
// 2000 photographs drawn at 300 ppi, to 150 ppi. The whole optimisation job against qpdf's compaction and Ghostscript's
// PDF writer on 40 pages of 300-ppi photographs and text.
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>

#include <fmt/format.h>

#include "annot/dict.h"
#include "bench_run.h"
#include "cos/writer.h"
#include "create/pixels.h"
#include "engine/session.h"
#include "optimize/images.h"
#include "optimize/optimize.h"
#include "platform/files.h"

namespace {

using namespace tavrel;

constexpr std::uint32_t kWidth = 3000;
constexpr std::uint32_t kHeight = 2000;
constexpr int kPhotos = 10;

// Fills rows of interleaved RGB, three bytes a pixel, from smooth waves and a ramp plus a little
// noise. The result depends on the arguments alone, so every run measures the same pixels, and a
// different seed shifts the waves and the noise to give a different picture.
std::vector<std::uint8_t> photo(std::uint32_t width, std::uint32_t height, int seed) {
  std::vector<std::uint8_t> out(std::size_t{width} * height * 3);
  std::uint32_t noise = 12345u + static_cast<std::uint32_t>(seed);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      // A linear congruential step; the unsigned arithmetic wraps modulo 2^32, which is well
      // defined.
      noise = noise * 1103515245u + 12345u;
      std::uint8_t* p = &out[(std::size_t{y} * width + x) * 3];
      // The wave stays between 28 and 228, so the cast to a byte cannot overflow.
      p[0] = static_cast<std::uint8_t>(128 + 100 * std::sin((x + 37 * seed) / 90.0));
      p[1] = static_cast<std::uint8_t>(128 + 100 * std::cos((y + 11 * seed) / 70.0));
      // The top three bits of the noise add 0 to 7 to a diagonal ramp. The largest photograph here
      // (3000 × 2000, seed 9) ends at (2999 + 1999 + 450) / 24 = 227, or 234 with the noise, still
      // within a byte; larger sizes or seeds could wrap.
      p[2] = static_cast<std::uint8_t>((x + y + seed * 50) / 24 + (noise >> 29));
    }
  return out;
}

// One folder for the whole process, made on first use, so a file generated for one benchmark is
// still there for the next.
const bench::Folder& folder() {
  static const bench::Folder f("optimize");
  return f;
}

// A file of `pages` pages, each with its own width × height photograph as
// /P and Helvetica as /F1, drawn by the content stream `content` gives for
// the page; written into the folder as `name`.
std::string photo_file(std::string_view name, int pages, std::uint32_t width, std::uint32_t height,
                       const std::function<cos::Stream(int)>& content) {
  cos::Document doc = cos::Document::new_empty();
  // One font object serves all pages. Helvetica is one of the standard 14 fonts, so no font
  // program has to be embedded.
  const std::uint32_t font = doc.add(cos::Dict{{"Type", cos::Object::name("Font")},
                                               {"Subtype", cos::Object::name("Type1")},
                                               {"BaseFont", cos::Object::name("Helvetica")}});
  cos::Array list;
  for (int i = 0; i < pages; ++i) {
    // The page index is the seed, so no two pages share a picture and each has to be processed by
    // itself.
    const auto jpeg = create::encode_jpeg(width, height, 3, photo(width, height, i), 90);
    cos::Dict dict{{"Type", cos::Object::name("XObject")},         {"Subtype", cos::Object::name("Image")},
                   {"Width", cos::Object::integer(width)},         {"Height", cos::Object::integer(height)},
                   {"ColorSpace", cos::Object::name("DeviceRGB")}, {"BitsPerComponent", cos::Object::integer(8)},
                   {"Filter", cos::Object::name("DCTDecode")}};
    // The bytes are JPEG data already, so they go in raw; the DCTDecode filter in the dictionary
    // has to agree with them.
    const std::uint32_t image = doc.add(cos::Object(cos::Stream::from_raw(std::move(dict), *jpeg)));
    const std::uint32_t drawing = doc.add(cos::Object(content(i)));
    cos::Dict resources{{"XObject", cos::Object(cos::Dict{{"P", cos::Object(cos::ObjRef{image, 0})}})},
                        {"Font", cos::Object(cos::Dict{{"F1", cos::Object(cos::ObjRef{font, 0})}})}};
    cos::Dict page{{"Type", cos::Object::name("Page")},
                   {"Parent", cos::Object(cos::ObjRef{1, 0})},
                   {"MediaBox", cos::Object(cos::Array{cos::Object::integer(0), cos::Object::integer(0),
                                                       cos::Object::integer(792), cos::Object::integer(612)})},
                   {"Resources", cos::Object(std::move(resources))},
                   {"Contents", cos::Object(cos::ObjRef{drawing, 0})}};
    list.push_back(cos::Object(cos::ObjRef{doc.add(std::move(page)), 0}));
  }
  // The page tree takes number 1, which each page has already named as its parent. It is set last
  // because the list of kids is complete only after the loop.
  doc.set(1, 0,
          cos::Object(cos::Dict{{"Type", cos::Object::name("Pages")},
                                {"Kids", cos::Object(std::move(list))},
                                {"Count", cos::Object::integer(pages)}}));
  const auto bytes = cos::writer::write_full(doc, {});
  const std::string file = (folder().path / name).string();
  (void)platform::write_file_atomically(file,
                                        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  return file;
}

// The file, made once: 10 × 6.67 inches, 300 ppi.
const std::string& photos_file() {
  // 720 × 480 points is 10 × 6.67 inches, so 3000 / 10 and 2000 / 6.67 both give 300 ppi. The
  // offsets 36 and 66 centre the picture on the 792 × 612 page.
  static const std::string path = photo_file("photos.pdf", kPhotos, kWidth, kHeight, [](int) {
    return cos::Stream::flate(cos::Dict{}, std::string_view("q 720 0 0 480 36 66 cm /P Do Q"));
  });
  return path;
}

// Open, the image pass with the default settings, and a full rewrite.
void BM_ImagePass(benchmark::State& state) {
  // Making and reading the file happen before the loop and are not timed.
  const auto bytes = platform::read_file_bytes(photos_file());
  const cos::SharedBuffer shared = std::make_shared<const cos::Buffer>(*bytes);
  std::uint64_t written = 0;
  for (auto _ : state) {
    // A new document from the same bytes each time; otherwise the second iteration would meet
    // photographs already downsampled.
    auto doc = cos::Document::open(shared);
    const auto pages = annot::page_refs(*doc);
    optimize::OptimizeCounts counts;
    (void)optimize::images::run(
        *doc, *pages, {}, [](const optimize::Stage&) { return true; }, counts);
    // Makes sure the time measured covers the downsampling of all ten pictures, not a pass that
    // left some alone.
    if (counts.images_resampled != kPhotos) state.SkipWithError("not every photo was downsampled");
    written = cos::writer::write_full(*doc, {})->size();
  }
  state.counters["bytes"] = static_cast<double>(written);
}
BENCHMARK(BM_ImagePass)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Bicubic to 150 ppi for colour images above 225 (threshold 1.5), JPEG.
void BM_GhostscriptDownsample(benchmark::State& state) {
  const std::string out = (folder().path / "gs.pdf").string();
  std::vector<double> ms;
  for (auto _ : state) {
    // 300 ppi is above 150 × 1.5 = 225, so a 3000 × 2000 picture comes out at about 1500 × 1000.
    // Automatic filter choice is off because Ghostscript would otherwise pick the filter itself
    // and ignore the one named. NOPAUSE and BATCH keep it from waiting for input.
    const bench::Run r = bench::run(
        {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-dDownsampleColorImages=true",
         "-dColorImageDownsampleType=/Bicubic", "-dColorImageResolution=150", "-dColorImageDownsampleThreshold=1.5",
         "-dAutoFilterColorImages=false", "-dColorImageFilter=/DCTEncode", "-sOutputFile=" + out, photos_file()});
    // A negative time marks a run that failed.
    if (r.ms < 0) state.SkipWithError("gs failed");
    ms.push_back(r.ms);
  }
  state.counters["gs_ms"] = bench::median(ms);
  // With an error code, file_size reports a failure without throwing.
  std::error_code ec;
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(out, ec));
}
// Wall time is needed here: the work is done in a child process, whose CPU time is not counted as
// this one's.
BENCHMARK(BM_GhostscriptDownsample)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kPages = 40;
constexpr std::uint32_t kSmallWidth = 1500;
constexpr std::uint32_t kSmallHeight = 1000;

// 40 pages, each a 1500 × 1000 photograph drawn 5 inches wide (300 ppi) and
// 20 lines of text, the content stored without compression.
const std::string& pages_file() {
  // The picture covers heights 340 to 580 and the text lies below it. The ' operator moves down by
  // the leading of 14 before it shows a line, so the 20 lines run from 286 down to 20 and stay on
  // the page.
  static const std::string path = photo_file("pages.pdf", kPages, kSmallWidth, kSmallHeight, [](int i) {
    std::string text = "q 360 0 0 240 36 340 cm /P Do Q BT /F1 11 Tf 36 300 Td 14 TL";
    for (int line = 0; line < 20; ++line)
      text += fmt::format(" (Page {} line {}: the quick brown fox jumps over the lazy dog.) '", i + 1, line + 1);
    text += " ET";
    // No filter is named, so the text stays plain and there is something left to compress.
    return cos::Stream::from_raw(cos::Dict{}, cos::Buffer(text.begin(), text.end()));
  });
  return path;
}

// The engine's optimisation job with the default settings, from the open
// document to the rewritten bytes.
void BM_Optimize(benchmark::State& state) {
  const auto bytes = platform::read_file_bytes(pages_file());
  const cos::SharedBuffer shared = std::make_shared<const cos::Buffer>(*bytes);
  engine::Session session;
  // Opened once, outside the loop; unlike in BM_ImagePass, parsing the file is not part of the
  // time.
  const auto id = session.open("pages.pdf", std::nullopt, shared, std::nullopt);
  if (!id) {
    state.SkipWithError("the file did not open");
    return;
  }
  std::uint64_t written = 0;
  for (auto _ : state) {
    // Each iteration asks for a new job on the same open document. The result is only measured and
    // not put back, so the input stays the same.
    auto job = session.optimize_job(*id, optimize::OptimizeSettings{}, {});
    // A job that could not be made becomes an error of the same type as a failed run, so one check
    // handles both.
    auto result = job ? job->work([](const engine::OptimizeStage&) { return true; })
                      : std::expected<engine::OptimizedBytes, std::string>(std::unexpected(std::string("no job")));
    if (!result) {
      // Leaves at once, since the result holds no bytes to read after a failure.
      state.SkipWithError(result.error().c_str());
      return;
    }
    written = result->bytes->size();
  }
  state.counters["bytes"] = static_cast<double>(written);
}
BENCHMARK(BM_Optimize)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfCompact(benchmark::State& state) {
  const std::string out = (folder().path / "qpdf.pdf").string();
  std::vector<double> ms;
  for (auto _ : state) {
    // Packs objects into object streams and deflates again what was already deflated. The JPEG
    // pictures keep their full resolution, so the size shows what lossless compaction alone
    // achieves.
    const bench::Run r = bench::run({"qpdf", "--object-streams=generate", "--recompress-flate", pages_file(), out});
    if (r.ms < 0) state.SkipWithError("qpdf failed");
    ms.push_back(r.ms);
  }
  // The middle of the three runs, so one slow run does not shift the figure.
  state.counters["qpdf_ms"] = bench::median(ms);
  std::error_code ec;
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(out, ec));
}
BENCHMARK(BM_QpdfCompact)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Colour images above 225 ppi to 150 (threshold 1.5), JPEG.
void BM_GhostscriptPdfwrite(benchmark::State& state) {
  const std::string out = (folder().path / "gs-pages.pdf").string();
  std::vector<double> ms;
  for (auto _ : state) {
    // The same settings as in BM_GhostscriptDownsample, here on 40 pages with text: each 1500 ×
    // 1000 picture at 300 ppi goes to about 750 × 500.
    const bench::Run r = bench::run(
        {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-dDownsampleColorImages=true",
         "-dColorImageDownsampleType=/Bicubic", "-dColorImageResolution=150", "-dColorImageDownsampleThreshold=1.5",
         "-dAutoFilterColorImages=false", "-dColorImageFilter=/DCTEncode", "-sOutputFile=" + out, pages_file()});
    if (r.ms < 0) state.SkipWithError("gs failed");
    ms.push_back(r.ms);
  }
  state.counters["gs_ms"] = bench::median(ms);
  std::error_code ec;
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(out, ec));
}
BENCHMARK(BM_GhostscriptPdfwrite)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
