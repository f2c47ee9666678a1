// bench-deps: tavrel::compare tavrel::platform fmt::fmt
// The word comparison of two 50,000-word texts with 500 scattered one-word
// edits against wdiff's statistics of the same texts in the same run; the
// worst exact middle (2,999 words, none in common) and 3,500 differing words
// none unique; and the whole console path (two documents of those texts
// opened and compared by `tavrel-cli run`) beside wdiff on the texts and
// beside the peer's own path from the same documents (pdftotext, wdiff).
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <random>

#include "bench_run.h"
#include "compare/compare.h"

namespace {

using namespace tavrel;

constexpr std::size_t kWords = 50000, kEdits = 500;

const bench::Folder& folder() {
  static const bench::Folder f("compare");
  return f;
}

// Words of a Zipf-like vocabulary of 20,000, as prose repeats its words;
// then the same text with 500 words replaced at random places.
struct Texts {
  std::vector<std::string> older, newer;
  Texts() {
    std::mt19937 random(50000);
    std::vector<double> weights(20000);
    for (std::size_t r = 0; r < weights.size(); ++r) weights[r] = 1.0 / static_cast<double>(r + 1);
    std::discrete_distribution<std::size_t> rank(weights.begin(), weights.end());
    for (std::size_t i = 0; i < kWords; ++i) older.push_back(fmt::format("w{}", rank(random)));
    newer = older;
    for (std::size_t e = 0; e < kEdits; ++e) newer[random() % kWords] = fmt::format("edit{}", e);
  }
};

const Texts& texts() {
  static const Texts t;
  return t;
}

// Words laid out 12 to a line, 50 lines to a page.
std::vector<compare::Word> laid_out(const std::vector<std::string>& words) {
  std::vector<compare::Word> out;
  out.reserve(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    const double x = 72 + static_cast<double>(i % 12) * 40, y = 720 - static_cast<double>(i / 12 % 50) * 14;
    out.push_back({words[i], i / 600, {x, y, x + 36, y + 10}});
  }
  return out;
}

std::string file_of(const std::vector<std::string>& words, const std::string& name) {
  const std::string path = (folder().path / name).string();
  std::ofstream out(path);
  for (std::size_t i = 0; i < words.size(); ++i) out << words[i] << (i % 12 == 11 ? '\n' : ' ');
  return path;
}

double wdiff_ms() {
  static const double ms = [] {
    const std::string a = file_of(texts().older, "old.txt"), b = file_of(texts().newer, "new.txt");
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
      // wdiff exits with 1 when the texts differ.
      const bench::Run r = bench::run({"wdiff", "-s", a, b});
      if (r.exit_code == 1 || r.exit_code == 0) runs.push_back(r.wall_ms);
    }
    return runs.empty() ? -1.0 : bench::median(runs);
  }();
  return ms;
}

void BM_FiftyThousandWordsAgainstWdiff(benchmark::State& state) {
  const auto older = laid_out(texts().older), newer = laid_out(texts().newer);
  std::vector<double> ms;
  std::size_t changes = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const compare::Comparison c = compare::compare(older, newer);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    changes = c.changes.size();
  }
  const double peer = wdiff_ms();
  if (peer <= 0) state.SkipWithError("wdiff did not run (package wdiff)");
  state.counters["changes"] = static_cast<double>(changes);
  state.counters["wdiff_ms"] = peer;
  state.counters["ratio"] = bench::median(ms) / peer;
}
BENCHMARK(BM_FiftyThousandWordsAgainstWdiff)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<compare::Word> repeated(std::size_t before, std::size_t middle, const char* filler, std::size_t after) {
  std::vector<std::string> words;
  for (std::size_t i = 0; i < before; ++i) words.push_back(fmt::format("head{}", i));
  for (std::size_t i = 0; i < middle; ++i) words.push_back(filler);
  for (std::size_t i = 0; i < after; ++i) words.push_back(fmt::format("tail{}", i));
  return laid_out(words);
}

// 1,500 and 1,499 middle words with none in common: the exact script's
// largest case, every step of V kept.
void BM_ExactMiddleOf2999(benchmark::State& state) {
  const auto older = repeated(20000, 1500, "old", 20000), newer = repeated(20000, 1499, "new", 20000);
  for (auto _ : state) benchmark::DoNotOptimize(compare::compare(older, newer));
}
BENCHMARK(BM_ExactMiddleOf2999)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// 3,500 words a side, none unique: one replaced passage without a search.
void BM_NoneUniqueOf3500(benchmark::State& state) {
  std::vector<std::string> a, b;
  for (std::size_t i = 0; i < 3500; ++i) a.push_back(i % 2 ? "x" : "y"), b.push_back(i % 3 ? "p" : "q");
  const auto older = laid_out(a), newer = laid_out(b);
  for (auto _ : state) benchmark::DoNotOptimize(compare::compare(older, newer));
}
BENCHMARK(BM_NoneUniqueOf3500)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The user's path: the two texts made into documents once, then opened and
// compared by the console.
void BM_FiftyThousandWordsThroughTheConsole(benchmark::State& state) {
  const std::string dir = folder().path.string();
  const std::string make = dir + "/make.json", steps = dir + "/compare.json";
  {
    std::ofstream out(make);
    out << fmt::format(
        R"([{{"tool": "doc_create", "args": {{"from": "text", "path": "{0}/old.txt"}}}},
            {{"tool": "doc_save", "args": {{"doc": 1, "path": "{0}/old.pdf"}}}},
            {{"tool": "doc_create", "args": {{"from": "text", "path": "{0}/new.txt"}}}},
            {{"tool": "doc_save", "args": {{"doc": 2, "path": "{0}/new.pdf"}}}}])",
        dir);
    std::ofstream compare(steps);
    compare << fmt::format(R"([{{"tool": "doc_open", "args": {{"path": "{0}/old.pdf"}}}},
            {{"tool": "doc_open", "args": {{"path": "{0}/new.pdf"}}}},
            {{"tool": "doc_compare", "args": {{"doc": 2, "other": 1, "limit": 1}}}}])",
                           dir);
  }
  wdiff_ms();  // writes the texts
  if (bench::run({TAVREL_CLI, "run", "--script", make}).ms < 0) state.SkipWithError("the documents were not made");
  // The peer's own path from the same documents: their text taken out by
  // pdftotext, then wdiff's statistics (its exit status says "different").
  const std::string peer = fmt::format(
      "pdftotext {0}/old.pdf {0}/peer-old.txt && pdftotext {0}/new.pdf {0}/peer-new.txt && "
      "wdiff -s {0}/peer-old.txt {0}/peer-new.txt > /dev/null; true",
      dir);
  std::vector<double> ms, peer_ms;
  for (auto _ : state) {
    const bench::Run r = bench::run({TAVREL_CLI, "run", "--script", steps});
    if (r.ms < 0) state.SkipWithError("tavrel-cli failed");
    ms.push_back(r.ms);
    state.SetIterationTime(r.ms / 1000);
    const bench::Run p = bench::run({"sh", "-c", peer});
    if (p.ms < 0) state.SkipWithError("pdftotext and wdiff failed");
    peer_ms.push_back(p.ms);
  }
  state.counters["wdiff_ms"] = wdiff_ms();
  state.counters["ratio"] = bench::median(ms) / wdiff_ms();
  state.counters["pdf_peer_ms"] = bench::median(peer_ms);
  state.counters["pdf_ratio"] = bench::median(ms) / bench::median(peer_ms);
}
BENCHMARK(BM_FiftyThousandWordsThroughTheConsole)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
