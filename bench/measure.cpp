// bench-deps: tavrel::measure tavrel::cos tavrel::filters
// Listing 10,000 measurements of one page, each read back with its scale
// and its reading recomputed; the shape check of a 2048-vertex polygon,
// whose self-intersection test is quadratic; and snapping: the geometry of
// a page of some 20,000 segments (curves and lines) opened from its file,
// with `mutool trace` of the same file timed for scale (the peer walks and
// prints the whole drawing; no peer snaps), and one snap at a point near 256
// crossing segments of that page (its crossing search is quadratic).
// The measure_list tool on a hostile file through `tavrel-cli run
// --script`, whole process: 100,001 annotations on 100 pages, of which
// 5,000 are 2,048-vertex area measurements whose last edges cross an
// earlier one (fifty vertex lists, each shared by a hundred of them) and
// 1,000 have a scale that names itself, beside `qpdf --check` of the same
// file in the same run (within: 5 s and 300 MiB); its result at a tenth of
// the size is checked against the one recorded. The same on 10 pages with
// every polygon's vertex list its own (about 150 MB), 500 scales that name
// themselves, 500 whose distance format has no factor and names itself as
// the next, and squares among the lines: the same bounds. And measure_snap on
// a page that draws one huge form twenty times, whose content is decoded once.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <span>
#include <string>

#include "annotation_files.h"
#include "bench_run.h"
#include "cos/document.h"
#include "filters/filters.h"
#include "measure/measurement.h"
#include "measure/snap.h"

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

// 250 stroked circles of four curves (64 pieces each), 3,700 single
// lines, and a grid of 128 horizontal and 128 vertical lines around
// (500, 500), each within 5 units of it.
std::string drawing() {
  std::string out;
  constexpr double k = 0.5522847498 * 100;
  for (int i = 0; i < 250; ++i) {
    const double cx = 120 + (i % 25) * 15, cy = 120 + (i / 25) * 15;
    out += std::to_string(cx + 100) + " " + std::to_string(cy) + " m\n";
    const double q[4][6] = {{100, k, k, 100, 0, 100},
                            {-k, 100, -100, k, -100, 0},
                            {-100, -k, -k, -100, 0, -100},
                            {k, -100, 100, -k, 100, 0}};
    for (const auto& c : q)
      out += std::to_string(cx + c[0]) + " " + std::to_string(cy + c[1]) + " " + std::to_string(cx + c[2]) + " " +
             std::to_string(cy + c[3]) + " " + std::to_string(cx + c[4]) + " " + std::to_string(cy + c[5]) + " c\n";
    out += "S\n";
  }
  for (int i = 0; i < 3700; ++i) {
    const double y = 10 + (i % 700);
    out += std::to_string(10 + i / 700 * 20) + " " + std::to_string(y) + " m " + std::to_string(25 + i / 700 * 20) +
           " " + std::to_string(y + 3) + " l S\n";
  }
  for (int i = 0; i < 128; ++i) {
    const double at = 497 + i * (6.0 / 128);
    out += "497 " + std::to_string(at) + " m 503 " + std::to_string(at) + " l S\n";
    out += std::to_string(at) + " 497 m " + std::to_string(at) + " 503 l S\n";
  }
  return out;
}

// A file at `path` of the given objects, numbered from 1 (the catalog),
// with a classic cross-reference table; gives the path.
std::string write_objects(const std::string& path, std::span<const std::string> objects) {
  std::string file = "%PDF-1.7\n";
  std::vector<std::uint64_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(file.size());
    file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::uint64_t at = file.size();
  tavrel::bench::put_xref_table([&](const std::string& text) { file += text; }, offsets, at, "/Root 1 0 R");
  std::ofstream(path, std::ios::binary) << file;
  return path;
}

// The drawing as a one-page file, written once.
const std::string& drawing_file() {
  static tavrel::bench::Folder folder("tavrel-bench-snap");
  static const std::string path = [] {
    const std::string content = drawing();
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1000 1000] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    return write_objects((folder.path / "drawing.pdf").string(), objects);
  }();
  return path;
}

std::shared_ptr<const cos::Buffer> drawing_bytes() {
  std::ifstream in(drawing_file(), std::ios::binary);
  return std::make_shared<const cos::Buffer>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void BM_SnapGeometryOfA20000SegmentPage(benchmark::State& state) {
  const auto bytes = drawing_bytes();
  std::size_t segments = 0;
  for (auto _ : state) {
    const auto doc = cos::Document::open(bytes);
    const auto g = measure::snap::geometry(*doc, 0);
    if (!g || g->truncated) state.SkipWithError("the geometry was cut short");
    segments = g ? g->segments.size() : 0;
    benchmark::DoNotOptimize(segments);
  }
  state.counters["segments"] = static_cast<double>(segments);
}
BENCHMARK(BM_SnapGeometryOfA20000SegmentPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MutoolTraceOfThePage(benchmark::State& state) {
  const std::string& file = drawing_file();
  for (auto _ : state) {
    if (tavrel::bench::run({"mutool", "trace", file}).ms < 0) state.SkipWithError("mutool trace failed");
  }
}
BENCHMARK(BM_MutoolTraceOfThePage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SnapNear256Segments(benchmark::State& state) {
  const auto doc = cos::Document::open(drawing_bytes());
  const measure::snap::Geometry g = *measure::snap::geometry(*doc, 0);
  if (g.intersection_limited({500, 500}, 5)) state.SkipWithError("more than 256 segments are near");
  for (auto _ : state) {
    const auto snapped = g.snap({500.01, 500.02}, 5, {});
    if (!snapped || !*snapped) state.SkipWithError("nothing was snapped to");
    benchmark::DoNotOptimize(snapped);
  }
}
BENCHMARK(BM_SnapNear256Segments)->Unit(benchmark::kMicrosecond)->UseRealTime();

std::string measure_list_script(const tavrel::bench::Folder& folder, std::size_t annotations, std::size_t pages,
                                const tavrel::bench::MeasurementMix& mix = {}) {
  const std::string file = tavrel::bench::hostile_measurements(folder, annotations, pages, mix);
  return tavrel::bench::script(
      folder, "list.json", tavrel::bench::open_step(file) + ", {\"tool\": \"measure_list\", \"args\": {\"doc\": 1}}");
}

void BM_ConsoleMeasureListOfHostileFile(benchmark::State& state) {
  const auto script = [](const tavrel::bench::Folder& folder, bool tenth) {
    return tenth ? measure_list_script(folder, 10'001, 10) : measure_list_script(folder, 100'001, 100);
  };
  tavrel::bench::console_versus_qpdf(state, tavrel::bench::cli(TAVREL_CLI), "tavrel-bench-measure", "measured.pdf",
                                     script, 1046346709749944051ull, 5000, 300);
}
BENCHMARK(BM_ConsoleMeasureListOfHostileFile)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A page that draws one form twenty times, the form's Flate content
// `spaces` spaces and one line: the measure_snap tool on it through
// `tavrel-cli run --script`, whole process, beside `qpdf --check` of the
// same file (within: 1 s).
std::string repeated_form_file(const tavrel::bench::Folder& folder, std::size_t spaces) {
  std::string plain(spaces, ' ');
  plain += "\n10 782 m 300 782 l S\n";
  const cos::Buffer packed =
      filters::encode_flate(std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()));
  std::string content;
  for (int i = 0; i < 20; ++i) content += "/Fm0 Do\n";
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /XObject << /Fm0 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Filter /FlateDecode /Length " +
          std::to_string(packed.size()) + " >>\nstream\n" + std::string(packed.begin(), packed.end()) + "\nendstream",
  };
  return write_objects((folder.path / "repeated-form.pdf").string(), objects);
}

void BM_ConsoleSnapOfAFormDrawn20Times(benchmark::State& state) {
  const auto script = [](const tavrel::bench::Folder& folder, bool tenth) {
    const std::string file = repeated_form_file(folder, tenth ? (std::size_t{64} << 20) / 10 : std::size_t{64} << 20);
    return tavrel::bench::script(folder, "snap.json",
                                 tavrel::bench::open_step(file) +
                                     ", {\"tool\": \"measure_snap\", \"args\": {\"doc\": 1, \"page\": 1, "
                                     "\"at\": [10, 782], \"tolerance\": 10000, \"endpoints\": true}}");
  };
  tavrel::bench::console_versus_qpdf(state, tavrel::bench::cli(TAVREL_CLI), "tavrel-bench-snap-form",
                                     "repeated-form.pdf", script, 5019954964708513801ull, 1000, 1024);
}
BENCHMARK(BM_ConsoleSnapOfAFormDrawn20Times)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same on 10 pages, with every polygon's vertex list its own (a file of
// about 150 MB), 500 scales that name themselves, 500 whose distance format
// has no factor and names itself as the next, and squares among the lines.
void BM_ConsoleMeasureListOfHostileFileOnTenPages(benchmark::State& state) {
  const tavrel::bench::MeasurementMix mix{.rings = 5'000, .loop_every = 200, .open_formats = true};
  const auto script = [&](const tavrel::bench::Folder& folder, bool tenth) {
    return tenth ? measure_list_script(folder, 10'001, 1, {.rings = 500, .loop_every = 200, .open_formats = true})
                 : measure_list_script(folder, 100'001, 10, mix);
  };
  tavrel::bench::console_versus_qpdf(state, tavrel::bench::cli(TAVREL_CLI), "tavrel-bench-measure", "measured.pdf",
                                     script, 15519874824465862587ull, 5000, 300);
}
BENCHMARK(BM_ConsoleMeasureListOfHostileFileOnTenPages)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
