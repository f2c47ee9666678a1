// bench-deps: tavrel::platform fmt::fmt
// The whole console path of a Word export: a generated 500-page text
// document opened and exported as DOCX by `tavrel-cli run --script`, timed
// as a process beside `pdftotext` of the same document in the same run.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <fstream>
#include <random>

#include "bench_run.h"

namespace {

using namespace tavrel;

constexpr int kPages = 500, kLines = 40, kWordsPerLine = 7;

const bench::Folder& folder() {
  static const bench::Folder f("office");
  return f;
}

// 500 pages of 40 lines of prose-like words, one page per form feed, made
// into a PDF by the console once.
std::string make_document() {
  const std::string dir = folder().path.string();
  {
    std::mt19937 random(500);
    std::ofstream text(dir + "/long.txt");
    for (int p = 0; p < kPages; ++p) {
      if (p > 0) text << '\f';
      for (int l = 0; l < kLines; ++l) {
        for (int w = 0; w < kWordsPerLine; ++w) text << (w ? " " : "") << "word" << random() % 5000;
        text << '\n';
      }
    }
    std::ofstream make(dir + "/make.json");
    make << fmt::format(R"([{{"tool": "doc_create", "args": {{"from": "text", "path": "{0}/long.txt"}}}},
        {{"tool": "doc_save", "args": {{"doc": 1, "path": "{0}/long.pdf"}}}}])",
                        dir);
    std::ofstream steps(dir + "/export.json");
    steps << fmt::format(R"([{{"tool": "doc_open", "args": {{"path": "{0}/long.pdf"}}}},
        {{"tool": "doc_export_office", "args": {{"doc": 1, "path": "{0}/long.docx"}}}}])",
                         dir);
  }
  if (bench::run({TAVREL_CLI, "run", "--script", dir + "/make.json"}).ms < 0) return {};
  return dir;
}

void BM_DocxOf500PagesAgainstPdftotext(benchmark::State& state) {
  const std::string dir = make_document();
  if (dir.empty()) return state.SkipWithError("the document was not made");
  std::vector<double> ms, peer_ms;
  double mb = 0;
  for (auto _ : state) {
    const bench::Run r = bench::run({TAVREL_CLI, "run", "--script", dir + "/export.json"});
    if (r.ms < 0) return state.SkipWithError("tavrel-cli failed");
    ms.push_back(r.ms);
    mb = std::max(mb, r.mb);
    state.SetIterationTime(r.ms / 1000);
    const bench::Run p = bench::run({"pdftotext", dir + "/long.pdf", dir + "/peer.txt"});
    if (p.ms < 0) return state.SkipWithError("pdftotext failed (package poppler-utils)");
    peer_ms.push_back(p.ms);
  }
  state.counters["pdftotext_ms"] = bench::median(peer_ms);
  state.counters["ratio"] = bench::median(ms) / bench::median(peer_ms);
  state.counters["peak_mb"] = mb;
}
BENCHMARK(BM_DocxOf500PagesAgainstPdftotext)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
