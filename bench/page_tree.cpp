// bench-deps: tavrel::platform
// Hostile page trees, whole processes, each with a time limit, ours and the
// peer's in the same run; every benchmark reports the median wall time and
// the median peak resident memory of its commands:
//   - a flat tree of 1,000,001 kids: `tavrel-cli run --script` of doc_open
//     alone and `tavrel-cli info`, each against `pdfinfo` (bounds 5 s and
//     1 GB); doc_open and page_render of page 1 against `pdftoppm` of that
//     page at the same resolution; and doc_open, page_rotate of page 1 and
//     doc_save to a new path against `qpdf --rotate=+90:1 in.pdf out.pdf`
//     (both results must pass `qpdf --check`);
//   - a chain of 10,000 nested page-tree nodes over one page, and a root
//     that lists itself beside one page: doc_open alone.
// The files are made in the temporary folder and removed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_run.h"

namespace {

using namespace tavrel::bench;

Folder& folder() {
  static Folder f("tavrel-page-tree");
  return f;
}

// The file of that name in the folder; empty when it could not be written.
template <class Body>
std::string write_pdf(const std::string& name, std::size_t objects, const Body& body) {
  return tavrel::bench::write_objects((folder().path / name).string(), objects, body, "/Root 1 0 R");
}

constexpr std::size_t kFlatPages = 1'000'001;

// The root (2) lists every page (4 onwards) and gives them their media box
// and resources; every page draws the one content stream (3).
const std::string& flat_tree() {
  static const std::string path = write_pdf("flat.pdf", 3 + kFlatPages, [](std::size_t num) -> std::string {
    if (num == 1) return "<< /Type /Catalog /Pages 2 0 R >>";
    if (num == 2) {
      std::string kids;
      kids.reserve(kFlatPages * 10);
      for (std::size_t p = 0; p < kFlatPages; ++p) kids += std::to_string(4 + p) + " 0 R ";
      return "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kFlatPages) +
             " /MediaBox [0 0 612 792] /Resources << >> >>";
    }
    if (num == 3) return "<< /Length 8 >>\nstream\n0 0 m S\n\nendstream";
    return "<< /Type /Page /Parent 2 0 R /Contents 3 0 R >>";
  });
  return path;
}

constexpr std::size_t kChainLevels = 10'000;

// Nodes 2 to 10,001 each hold the next; the last holds the one page.
const std::string& chain() {
  static const std::string path = write_pdf("chain.pdf", 2 + kChainLevels, [](std::size_t num) -> std::string {
    if (num == 1) return "<< /Type /Catalog /Pages 2 0 R >>";
    if (num == 2 + kChainLevels) return "<< /Type /Page /Parent " + std::to_string(num - 1) + " 0 R >>";
    const std::string parent = num == 2 ? "" : " /Parent " + std::to_string(num - 1) + " 0 R";
    return "<< /Type /Pages /Kids [" + std::to_string(num + 1) + " 0 R] /Count 1 /MediaBox [0 0 612 792]" + parent +
           " >>";
  });
  return path;
}

// The root lists itself before its one page.
const std::string& self_listing() {
  static const std::string path = write_pdf("self.pdf", 3, [](std::size_t num) -> std::string {
    if (num == 1) return "<< /Type /Catalog /Pages 2 0 R >>";
    if (num == 2) return "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 1 /MediaBox [0 0 612 792] >>";
    return "<< /Type /Page /Parent 2 0 R >>";
  });
  return path;
}

std::string script(const std::string& name, const std::string& steps) {
  return tavrel::bench::script(folder(), name, steps);
}

void open_alone(benchmark::State& state, const std::string& file) {
  if (file.empty()) return state.SkipWithError("the file could not be made");
  const std::string steps = script("open.json", open_step(file));
  std::vector<Run> runs;
  for (auto _ : state) runs.push_back(run({TAVREL_CLI, "run", "--script", steps}));
  report(state, "ours", runs);
}

void BM_OpenFlatMillion(benchmark::State& state) {
  const std::string& file = flat_tree();
  if (file.empty()) return state.SkipWithError("the file could not be made");
  versus(state, {TAVREL_CLI, "run", "--script", script("open.json", open_step(file))}, {"pdfinfo", file});
}

void BM_InfoFlatMillion(benchmark::State& state) {
  const std::string& file = flat_tree();
  if (file.empty()) return state.SkipWithError("the file could not be made");
  versus(state, {TAVREL_CLI, "info", file}, {"pdfinfo", file});
}

void BM_RenderFlatMillion(benchmark::State& state) {
  const std::string& file = flat_tree();
  if (file.empty()) return state.SkipWithError("the file could not be made");
  const std::string steps =
      script("render.json", open_step(file) + ", {\"tool\": \"page_render\", \"args\": {\"doc\": 1, \"page\": 1}}");
  versus(state, {TAVREL_CLI, "run", "--script", steps},
         {"pdftoppm", "-f", "1", "-l", "1", "-r", "96", "-png", file, (folder().path / "peer").string()});
}

void BM_RotateSaveFlatMillion(benchmark::State& state) {
  const std::string& file = flat_tree();
  if (file.empty()) return state.SkipWithError("the file could not be made");
  const std::string ours = (folder().path / "ours.pdf").string();
  const std::string theirs = (folder().path / "qpdf.pdf").string();
  const std::string steps =
      script("rotate.json", open_step(file) +
                                ", {\"tool\": \"page_rotate\", \"args\": {\"doc\": 1, \"pages\": [1], \"degrees\": 90}}"
                                ", {\"tool\": \"doc_save\", \"args\": {\"doc\": 1, \"path\": \"" +
                                ours + "\"}}");
  versus(state, {TAVREL_CLI, "run", "--script", steps}, {"qpdf", "--rotate=+90:1", file, theirs});
  for (const std::string& out : {ours, theirs})
    if (run({"qpdf", "--check", out}, std::chrono::seconds(300)).ms < 0)
      state.SkipWithError(("the result does not pass qpdf --check: " + out).c_str());
}

void BM_OpenChain(benchmark::State& state) { open_alone(state, chain()); }
void BM_OpenSelfListing(benchmark::State& state) { open_alone(state, self_listing()); }

BENCHMARK(BM_OpenFlatMillion)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InfoFlatMillion)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderFlatMillion)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RotateSaveFlatMillion)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenChain)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenSelfListing)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
