// bench-deps: tavrel::render tavrel::platform tavrel::filters
// Rendering every page of a large real document at 150 dpi on one thread,
// against MuPDF's own command-line renderer on the same file in the same run
// (`mutool draw -r 150 -o /dev/null`, from Debian's mupdf-tools). That
// command also encodes every page as PNG (its format for a name without an
// extension); `-F pnm -c rgb` gives its rendering alone (RGB, written to
// /dev/null as raw bytes), the fair comparison.
//
// The text layer of every page of the same document on one thread, against
// poppler's pdftotext (Debian's poppler-utils) in its default reading-order
// mode and in content order (-raw), both writing to /dev/null.
//
// Then the first 100 pages of the same document through the render pool
// with 1, 2, 4 and 8 workers, as the canvas asks for them: one wanted list,
// results collected by polling. The same for 100 illustrated pages made
// here (a picture, a shaded band, drawings and a column of text on each):
// the manual's pages are small text, which takes about as long to read
// under the document's lock as to rasterise, while drawing illustrated
// pages costs far more than reading them.
//
// Overprinted text: a generated page of 10,000 glyphs, drawn once and with
// every glyph drawn twice 0.4 points apart, and the reading order alone of
// one line of 2,500 to 20,000 glyphs, once and drawn twice: the copies are
// dropped in time linear in the glyph count.
//
// The document is $TAVREL_BENCH_PDF, or else the Valgrind manual (397 pages)
// that Debian's valgrind package installs, unpacked to a temporary file.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../libs/render/tests/pdf_fixture.h"
#include "filters/filters.h"
#include "platform/files.h"
#include "render/config.h"
#include "render/pool.h"
#include "render/raster.h"
#include "render/text_extraction.h"

namespace {

using tavrel::render::RenderConfig;
namespace raster = tavrel::render::raster;

int run(const std::vector<std::string>& args) {
  const auto status = tavrel::platform::run_quietly(args);
  return status ? *status : -1;
}

// The Valgrind manual unpacked into a new temporary folder; empty on failure.
std::string unpack_manual() {
  char folder[] = "/tmp/tavrel-bench-XXXXXX";
  if (!mkdtemp(folder)) return std::string();
  const std::filesystem::path packed = std::filesystem::path(folder) / "valgrind_manual.pdf.gz";
  std::error_code ec;
  std::filesystem::copy_file("/usr/share/doc/valgrind/valgrind_manual.pdf.gz", packed, ec);
  if (ec || run({"gzip", "-d", packed.string()}) != 0) return std::string();
  return (std::filesystem::path(folder) / "valgrind_manual.pdf").string();
}

const std::string& document_path() {
  static const char* given = std::getenv("TAVREL_BENCH_PDF");
  static const std::string path = given ? std::string(given) : unpack_manual();
  // Registered once the path exists, so that it runs before the path is gone.
  static const bool cleanup =
      given || path.empty() || std::atexit([] {
                                 std::error_code ec;
                                 std::filesystem::remove_all(std::filesystem::path(document_path()).parent_path(), ec);
                               }) == 0;
  (void)cleanup;
  return path;
}

tavrel::cos::SharedBuffer document_bytes() {
  std::ifstream in(document_path(), std::ios::binary);
  return std::make_shared<const tavrel::cos::Buffer>(std::istreambuf_iterator<char>(in),
                                                     std::istreambuf_iterator<char>());
}

// Parse, then every page at 150 dpi, as the render workers do it.
void BM_RenderEveryPage(benchmark::State& state) {
  const auto bytes = document_bytes();
  std::size_t pages = 0;
  for (auto _ : state) {
    auto document = raster::parse(bytes, nullptr);
    if (!document) {
      state.SkipWithError("the document could not be parsed");
      return;
    }
    auto cache = document->new_cache();
    const auto settings = RenderConfig::settings(nullptr, false);
    pages = document->page_count();
    for (std::uint64_t i = 0; i < pages; ++i) {
      auto page = raster::render_page(*document, *cache, settings, false,
                                      raster::work_queue::Key{i, 0, std::nullopt, 150.0f / 72, false});
      benchmark::DoNotOptimize(page);
    }
  }
  state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_RenderEveryPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Parse, then the text of every page, as a render worker extracts it.
void BM_TextEveryPage(benchmark::State& state) {
  const auto bytes = document_bytes();
  std::size_t pages = 0, glyphs = 0;
  for (auto _ : state) {
    auto document = raster::parse(bytes, nullptr);
    if (!document) {
      state.SkipWithError("the document could not be parsed");
      return;
    }
    const auto settings = RenderConfig::settings(nullptr, false);
    pages = document->page_count();
    glyphs = 0;
    for (std::size_t i = 0; i < pages; ++i) {
      auto text = tavrel::render::text::extract_page(*document, i, settings);
      glyphs += text ? text->size() : 0;
      benchmark::DoNotOptimize(text);
    }
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["glyphs"] = static_cast<double>(glyphs);
}
BENCHMARK(BM_TextEveryPage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A page of 10,000 glyphs in 100 lines, each line drawn `copies` times
// 0.4 points apart (fake bold), the copies after the whole page. Every line
// lies on the page (the lowest at 67 points), so that all 10,000 glyphs are
// read.
std::string overprinted_page(int copies) {
  std::string content = "BT /F1 5 Tf 7 TL\n";
  for (int copy = 0; copy < copies; ++copy) {
    content += "1 0 0 1 " + std::to_string(40 + 0.4 * copy) + " 760 Tm\n";
    for (int line = 0; line < 100; ++line)
      content +=
          "(abcdefghijabcdefghijabcdefghijabcdefghijabcdefghij"
          "abcdefghijabcdefghijabcdefghijabcdefghijabcdefghij) Tj T*\n";
  }
  content += "ET\n";
  return tavrel::render::testing::one_page(content, "/MediaBox [0 0 612 792]",
                                           "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>");
}

// The text of that page drawn once (argument 1) and with every glyph drawn
// twice (2): the copies are found among all the page's glyphs.
void BM_TextOverprintedPage(benchmark::State& state) {
  const auto bytes = tavrel::render::testing::shared(overprinted_page(static_cast<int>(state.range(0))));
  auto document = raster::parse(bytes, nullptr);
  if (!document) {
    state.SkipWithError("the page could not be parsed");
    return;
  }
  const auto settings = RenderConfig::settings(nullptr, false);
  std::size_t glyphs = 0;
  for (auto _ : state) {
    auto text = tavrel::render::text::extract_page(*document, 0, settings);
    glyphs = text ? text->size() : 0;
    benchmark::DoNotOptimize(text);
  }
  state.counters["glyphs"] = static_cast<double>(glyphs);
}
BENCHMARK(BM_TextOverprintedPage)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// One line of n recorded glyphs, then (with `copies` 2) the whole line
// again 0.4 units to the right: the reading order alone.
void arrange_line(benchmark::State& state, int copies) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<tavrel::render::text::ExtractedGlyph> glyphs;
  for (int copy = 0; copy < copies; ++copy) {
    for (std::size_t i = 0; i < n; ++i) {
      tavrel::render::text::ExtractedGlyph g;
      const float x0 = 6.0f * static_cast<float>(i) + 0.4f * static_cast<float>(copy);
      g.glyph.text = std::string(1, static_cast<char>('a' + i % 10));
      g.glyph.rect = {x0, 10, x0 + 6, 20};
      g.glyph.quad = {tavrel::render::Point{x0, 20}, {x0 + 6, 20}, {x0 + 6, 10}, {x0, 10}};
      glyphs.push_back(std::move(g));
    }
  }
  std::size_t out = 0;
  for (auto _ : state) {
    const auto text = tavrel::render::text::arrange_page(glyphs, 1e9f, 1000);
    out = text.size();
    benchmark::DoNotOptimize(text);
  }
  if (out != n) state.SkipWithError("the copies were not dropped");
  state.SetComplexityN(state.range(0));
}
void BM_ArrangeLine(benchmark::State& state) { arrange_line(state, 1); }
void BM_ArrangeLineDrawnTwice(benchmark::State& state) { arrange_line(state, 2); }
BENCHMARK(BM_ArrangeLine)
    ->RangeMultiplier(2)
    ->Range(2500, 20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ArrangeLineDrawnTwice)
    ->RangeMultiplier(2)
    ->Range(2500, 20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void pdftotext(benchmark::State& state, std::vector<std::string> mode) {
  std::vector<std::string> args = {"pdftotext", "-q", "-enc", "UTF-8"};
  args.insert(args.end(), mode.begin(), mode.end());
  args.insert(args.end(), {document_path(), "/dev/null"});
  for (auto _ : state) {
    if (run(args) != 0) {
      state.SkipWithError("pdftotext failed");
      return;
    }
  }
}
BENCHMARK_CAPTURE(pdftotext, reading_order, std::vector<std::string>{})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(pdftotext, raw, std::vector<std::string>{"-raw"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// CPU seconds of the whole process so far, every thread included.
double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// 100 pages of US Letter, each with a photograph-like picture (600 × 450
// pixels of smooth colour with grain, Flate-compressed), a band with an
// axial shading, filled and stroked curves and thirty lines of text.
tavrel::cos::SharedBuffer illustrated_pages() {
  static const tavrel::cos::SharedBuffer bytes = [] {
    tavrel::render::testing::PdfFixture pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const int shading = pdf.add(
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 468 0] /Extend [true true] /Function << "
        "/FunctionType 2 /Domain [0 1] /C0 [0.1 0.3 0.6] /C1 [0.9 0.8 0.3] /N 1 >> >>");
    constexpr int kWidth = 600, kHeight = 450;
    std::string kids;
    std::uint32_t grain = 12345;
    for (int page = 0; page < 100; ++page) {
      std::vector<std::uint8_t> rgb;
      rgb.reserve(std::size_t{kWidth} * kHeight * 3);
      for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
          grain = grain * 1664525u + 1013904223u;
          const int noise = static_cast<int>(grain >> 28) - 8;
          rgb.push_back(static_cast<std::uint8_t>(std::clamp((x * 255 / kWidth + page * 7) % 256 + noise, 0, 255)));
          rgb.push_back(static_cast<std::uint8_t>(std::clamp(y * 255 / kHeight + noise, 0, 255)));
          rgb.push_back(static_cast<std::uint8_t>(std::clamp(((x + y) / 4 + page * 13) % 256 + noise, 0, 255)));
        }
      }
      const auto packed = tavrel::filters::encode_flate(rgb);
      const int image = pdf.add_stream(
          "/Type /XObject /Subtype /Image /Width 600 /Height 450 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
          "/Filter /FlateDecode",
          std::string(packed.begin(), packed.end()));
      std::string content = "q 468 0 0 351 72 380 cm /Im0 Do Q\n";
      content += "q 72 300 468 60 re W n 1 0 0 1 72 0 cm /Sh0 sh Q\n";
      content += "0.8 0.2 0.2 rg 0 0 0.5 RG 3 w 100 250 m 200 " + std::to_string(300 + page % 40) +
                 " 300 200 400 250 c 500 300 520 220 540 250 c h B\n";
      for (int line = 0; line < 30; ++line) {
        content += "BT /F1 10 Tf 72 " + std::to_string(200 - line * 6) + " Td (Figure " + std::to_string(page + 1) +
                   ": the quick brown fox jumps over the lazy dog, line " + std::to_string(line) + ".) Tj ET\n";
      }
      const int stream = pdf.add_stream("", content);
      const int leaf = pdf.add("<< /Type /Page /Parent " + std::to_string(pages) +
                               " 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + std::to_string(font) +
                               " 0 R >> /XObject << /Im0 " + std::to_string(image) + " 0 R >> /Shading << /Sh0 " +
                               std::to_string(shading) + " 0 R >> >> /Contents " + std::to_string(stream) + " 0 R >>");
      kids += std::to_string(leaf) + " 0 R ";
    }
    pdf.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count 100 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
    return tavrel::render::testing::shared(pdf.build(catalog));
  }();
  return bytes;
}

// Parse once per pool, then 100 pages at 150 dpi on `workers` threads.
// "cores" is the process's CPU time over the wall time: how many cores the
// workers kept busy (a loaded machine gives them fewer). "cpu ms/page" is
// the CPU time each page cost: flat as workers are added while they work in
// parallel, rising when they wait on each other or on the system.
//
// A warm pool has rendered other pages of the document before the timing
// starts, as the canvas's pool has after the first screens: the workers'
// fonts, glyphs and page rasters are then made already, and what is
// measured is rendering alone.
void pool_hundred_pages(benchmark::State& state, const tavrel::cos::SharedBuffer& bytes, bool warm) {
  const auto workers = static_cast<unsigned>(state.range(0));
  auto pages = [](std::uint64_t first, std::uint64_t count) {
    std::vector<raster::work_queue::Key> keys;
    for (std::uint64_t i = first; i < first + count; ++i) keys.push_back({i, 0, std::nullopt, 150.0f / 72, false});
    return keys;
  };
  std::size_t errors = 0;
  auto render_all = [&](raster::RenderPool& pool, const std::vector<raster::work_queue::Key>& wanted) {
    pool.set_queue(wanted);
    std::size_t done = 0;
    while (done < wanted.size()) {
      while (auto page = pool.try_recv()) {
        errors += page->error.has_value();
        ++done;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  };
  const auto parsed = raster::parse(bytes, nullptr);
  const std::uint64_t page_count = parsed ? parsed->page_count() : 0;
  double cpu = 0;
  std::chrono::duration<double> wall{0};
  for (auto _ : state) {
    std::optional<raster::RenderPool> pool;
    if (warm) {
      state.PauseTiming();
      pool.emplace(bytes, workers, RenderConfig{});
      // The document's last pages, four per worker: the timed list reaches
      // them (if at all) only after each worker's list cache has moved on.
      const std::uint64_t count = 4 * workers;
      render_all(*pool, pages(page_count - std::min(page_count, count), std::min(page_count, count)));
      state.ResumeTiming();
    }
    const double cpu_before = process_cpu_seconds();
    const auto wall_before = std::chrono::steady_clock::now();
    if (!pool) pool.emplace(bytes, workers, RenderConfig{});
    render_all(*pool, pages(0, 100));
    wall += std::chrono::steady_clock::now() - wall_before;
    cpu += process_cpu_seconds() - cpu_before;
  }
  state.counters["cores"] = cpu / wall.count();
  state.counters["cpu ms/page"] = 1000.0 * cpu / (100.0 * static_cast<double>(state.iterations()));
  if (errors != 0) state.SkipWithError("some pages failed");
  state.counters["pages/s"] =
      benchmark::Counter(100.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
void one_to_eight_workers(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}
void BM_PoolFirstHundredPages(benchmark::State& state) { pool_hundred_pages(state, document_bytes(), false); }
void BM_PoolFirstHundredPagesWarm(benchmark::State& state) { pool_hundred_pages(state, document_bytes(), true); }
void BM_PoolIllustratedPages(benchmark::State& state) { pool_hundred_pages(state, illustrated_pages(), false); }
void BM_PoolIllustratedPagesWarm(benchmark::State& state) { pool_hundred_pages(state, illustrated_pages(), true); }
BENCHMARK(BM_PoolFirstHundredPages)->Apply(one_to_eight_workers);
BENCHMARK(BM_PoolFirstHundredPagesWarm)->Apply(one_to_eight_workers);
BENCHMARK(BM_PoolIllustratedPages)->Apply(one_to_eight_workers);
BENCHMARK(BM_PoolIllustratedPagesWarm)->Apply(one_to_eight_workers);

void mutool_draw(benchmark::State& state, std::vector<std::string> format) {
  std::vector<std::string> args = {"mutool", "draw", "-q", "-r", "150"};
  args.insert(args.end(), format.begin(), format.end());
  args.insert(args.end(), {"-o", "/dev/null", document_path()});
  for (auto _ : state) {
    if (run(args) != 0) {
      state.SkipWithError("mutool draw failed");
      return;
    }
  }
}
BENCHMARK_CAPTURE(mutool_draw, pnm_rgb, std::vector<std::string>{"-F", "pnm", "-c", "rgb"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(mutool_draw, png, std::vector<std::string>{})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
