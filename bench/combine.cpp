// bench-deps: tavrel::organize tavrel::cos tavrel::engine
// Combining 100 generated 10-page files that embed the same four fonts:
// read and open each file, add it to a combiner (every page, its bookmark),
// finish (the fonts merged across the files, the outline written) and write
// the result in full; against `qpdf --empty --pages f1 … f100 -- out.pdf` on
// the same files. Both sizes are counters. The same through the engine's
// combine, as the console's `combine` and the `doc_combine` tool run it
// (each source parsed behind its guard and checked, the result written new).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_files.h"
#include "cos/document.h"
#include "cos/writer.h"
#include "engine/session.h"
#include "organize/combine.h"

namespace {

using namespace tavrel;
using namespace tavrel::bench;

constexpr int kFiles = 100;
constexpr int kPagesPerFile = 10;

// Bytes that compress badly, so that the fonts weigh what real ones do.
Buffer noise(std::size_t size, std::uint32_t seed) {
  Buffer out(size);
  for (auto& b : out) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return out;
}

Buffer make_file(int index) {
  Document d = Document::new_empty();
  std::vector<std::uint32_t> fonts;
  for (int f = 0; f < 4; ++f) {
    const std::uint32_t file = d.add(Object(Stream::from_raw(Dict{{"Length1", Object(30000)}}, noise(30000, f))));
    const std::uint32_t descriptor = d.add(Dict{{"Type", Object::name("FontDescriptor")},
                                                {"FontName", Object::name("Face" + std::to_string(f))},
                                                {"Flags", Object(32)},
                                                {"FontFile2", Object(ObjRef{file, 0})}});
    fonts.push_back(d.add(Dict{{"Type", Object::name("Font")},
                               {"Subtype", Object::name("TrueType")},
                               {"BaseFont", Object::name("Face" + std::to_string(f))},
                               {"Encoding", Object::name("WinAnsiEncoding")},
                               {"FontDescriptor", Object(ObjRef{descriptor, 0})}}));
  }
  Array kids;
  for (int p = 0; p < kPagesPerFile; ++p) {
    std::string content =
        "BT /F1 12 Tf 72 720 Td (File " + std::to_string(index + 1) + ", page " + std::to_string(p + 1) + ") Tj ET\n";
    for (int l = 0; l < 20; ++l) content += "BT /F1 10 Tf 72 " + std::to_string(680 - 14 * l) + " Td (Line) Tj ET\n";
    const std::uint32_t contents = d.add(Object(Stream::flate(Dict{}, content)));
    kids.emplace_back(
        ObjRef{d.add(Dict{{"Type", Object::name("Page")},
                          {"Parent", Object(ObjRef{1, 0})},
                          {"MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)})},
                          {"Resources", Object(Dict{{"Font", Object(Dict{{"F1", Object(ObjRef{fonts[p % 4], 0})}})}})},
                          {"Contents", Object(ObjRef{contents, 0})}}),
               0});
  }
  d.set(1, 0,
        Object(Dict{
            {"Type", Object::name("Pages")}, {"Kids", Object(std::move(kids))}, {"Count", Object(kPagesPerFile)}}));
  return cos::writer::write_full(d, {}).value();
}

// The first file is the sample's own; the others are written beside it.
struct Files {
  Sample sample{[] { return make_file(0); }};
  std::vector<fs::path> paths;
  Files() {
    paths.push_back(sample.input);
    for (int i = 1; i < kFiles; ++i) {
      paths.push_back(sample.dir / ("file" + std::to_string(i) + ".pdf"));
      write_file(paths.back(), make_file(i));
    }
  }
};

const Files& files() {
  static const Files f;
  return f;
}

void BM_CombineFiles(benchmark::State& state) {
  const Files& f = files();
  const fs::path out = f.sample.dir / "ours.pdf";
  for (auto _ : state) {
    organize::import::Combiner combiner;
    for (const fs::path& path : f.paths) {
      const Document source = Document::open(read_file(path)).value();
      combiner.add(path.stem().string(), source).value();
    }
    write_file(out, cos::writer::write_full(std::move(combiner).finish().value(), {}).value());
  }
  state.counters["pages"] = kFiles * kPagesPerFile;
  state.counters["bytes"] = static_cast<double>(fs::file_size(out));
}
BENCHMARK(BM_CombineFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SessionCombineFiles(benchmark::State& state) {
  const Files& f = files();
  const fs::path out = f.sample.dir / "session.pdf";
  const engine::Session session;
  for (auto _ : state) {
    std::vector<engine::SourceFile> sources;
    for (const fs::path& path : f.paths) sources.push_back({path.stem().string(), read_file(path)});
    write_file(out, *session.combine(sources).value());
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(out));
}
BENCHMARK(BM_SessionCombineFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfCombineFiles(benchmark::State& state) {
  const Files& f = files();
  const fs::path out = f.sample.dir / "qpdf.pdf";
  std::vector<std::string> args = {"qpdf", "--empty", "--pages"};
  for (const fs::path& path : f.paths) args.push_back(path.string());
  args.insert(args.end(), {"--", out.string()});
  for (auto _ : state) run_peer(state, args);
  if (fs::exists(out)) state.counters["bytes"] = static_cast<double>(fs::file_size(out));
}
BENCHMARK(BM_QpdfCombineFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
