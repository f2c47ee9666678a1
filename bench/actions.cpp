// bench-deps: tavrel::cos tavrel::platform fmt::fmt
// A batch action over 200 ten-page text files through the console
// (`tavrel-cli run`: action_run "Add Page Numbers"), against the same
// action over one of them: each file has a session of its own that is gone
// before the next is read, so the peak memory of the 200 stays within
// 1.5 times the peak of one ("peak_ratio"). No peer tool runs the same
// batch, so the time is absolute.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "bench_run.h"
#include "cos/writer.h"

namespace {

using namespace tavrel;

constexpr int kFiles = 200;
constexpr int kPages = 10;

const bench::Folder& folder() {
  static const bench::Folder f("actions");
  return f;
}

// Ten pages of forty lines of Helvetica text each, written `kFiles` times.
const std::vector<std::string>& inputs() {
  static const std::vector<std::string> paths = [] {
    cos::Document doc = cos::Document::new_empty();
    const std::uint32_t font = doc.add(cos::Dict{{"Type", cos::Object::name("Font")},
                                                 {"Subtype", cos::Object::name("Type1")},
                                                 {"BaseFont", cos::Object::name("Helvetica")}});
    cos::Array kids;
    for (int p = 0; p < kPages; ++p) {
      std::string content = "BT /F1 11 Tf 72 740 Td 14 TL\n";
      for (int line = 0; line < 40; ++line)
        content += fmt::format("(Page {} line {}: the quick brown fox jumps over the lazy dog) '\n", p + 1, line + 1);
      content += "ET\n";
      const std::uint32_t stream = doc.add(cos::Object(cos::Stream::flate(cos::Dict{}, content)));
      const cos::Dict page{
          {"Type", cos::Object::name("Page")},
          {"Parent", cos::Object(cos::ObjRef{1, 0})},
          {"MediaBox", cos::Object(cos::Array{0, 0, 612, 792})},
          {"Resources",
           cos::Object(cos::Dict{{"Font", cos::Object(cos::Dict{{"F1", cos::Object(cos::ObjRef{font, 0})}})}})},
          {"Contents", cos::Object(cos::ObjRef{stream, 0})}};
      kids.push_back(cos::Object(cos::ObjRef{doc.add(page), 0}));
    }
    doc.set(1, 0,
            cos::Object(cos::Dict{{"Type", cos::Object::name("Pages")},
                                  {"Count", cos::Object::integer(kPages)},
                                  {"Kids", cos::Object(std::move(kids))}}));
    auto bytes = cos::writer::write_full(doc, {});
    std::vector<std::string> out;
    for (int i = 0; i < kFiles; ++i) {
      const std::string file = (folder().path / fmt::format("in-{:03}.pdf", i)).string();
      std::FILE* f = std::fopen(file.c_str(), "wb");
      if (f && bytes) std::fwrite(bytes->data(), 1, bytes->size(), f);
      if (f) std::fclose(f);
      out.push_back(file);
    }
    return out;
  }();
  return paths;
}

// The script of one action_run over the first `count` inputs into a fresh
// folder.
std::string batch(int count, int round) {
  std::string paths;
  for (int i = 0; i < count; ++i) paths += fmt::format("{}\"{}\"", i ? ", " : "", inputs()[i]);
  const std::string out = (folder().path / fmt::format("out-{}-{}", count, round)).string();
  return bench::script(folder(), fmt::format("batch-{}-{}.json", count, round),
                       fmt::format(R"({{"tool": "action_run", "args": {{"action": "Add Page Numbers", )"
                                   R"("folder": "{}", "paths": [{}]}}}})",
                                   out, paths));
}

void BM_ActionOverManyFilesThroughTheConsole(benchmark::State& state) {
  std::vector<bench::Run> one, many;
  int round = 0;
  for (auto _ : state) {
    one.push_back(bench::run({bench::cli(TAVREL_CLI), "run", "--script", batch(1, round)}));
    many.push_back(bench::run({bench::cli(TAVREL_CLI), "run", "--script", batch(kFiles, round)}));
    ++round;
  }
  bench::report(state, "one", one);
  bench::report(state, "all", many);
  std::vector<double> one_mb, many_mb;
  for (const bench::Run& r : one) one_mb.push_back(r.mb);
  for (const bench::Run& r : many) many_mb.push_back(r.mb);
  const double base = bench::median(one_mb);
  state.counters["peak_ratio"] = base > 0 ? bench::median(many_mb) / base : 0;
}
BENCHMARK(BM_ActionOverManyFilesThroughTheConsole)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
