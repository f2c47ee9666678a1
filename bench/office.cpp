// bench-deps: tavrel::platform fmt::fmt
// The whole console path of a Word export: a generated 500-page text
// document opened and exported as DOCX by `tavrel-cli run --script`, timed
// as a process beside `pdftotext` of the same document in the same run; and
// a page of 70,000 pictures, more than a Word file has parts for, refused
// (within a second, the open included) beside `pdfimages -list` of it.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <filesystem>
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

constexpr std::size_t kPictures = 70'000;

// One page drawing 70,000 distinct one-pixel pictures, each named in the
// page's /XObject; objects 4 on are the pictures.
std::string make_pictures() {
  const std::string dir = folder().path.string();
  const std::string path = dir + "/pictures.pdf";
  std::string names, content;
  for (std::size_t i = 0; i < kPictures; ++i) {
    names += fmt::format("/I{} {} 0 R ", i, i + 5);
    content += fmt::format("q 1 0 0 1 {} {} cm /I{} Do Q\n", i % 600, i / 600 % 780, i);
  }
  const bool written = bench::write_pdf(path, kPictures + 4, [&](std::size_t num) -> std::string {
    switch (num) {
      case 1: return "<< /Type /Catalog /Pages 2 0 R >>";
      case 2: return "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
      case 3:
        return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /XObject << " +
               names + ">> >> >>";
      case 4: return fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content);
      default:
        return fmt::format(
            "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
            "/Length 1 >>\nstream\n{}\nendstream",
            static_cast<char>('0' + num % 64));
    }
  });
  if (!written) return {};
  std::ofstream(dir + "/refused.json") << fmt::format(
      R"([{{"tool": "doc_open", "args": {{"path": "{0}"}}}},
          {{"tool": "doc_export_office", "args": {{"doc": 1, "path": "{1}/pictures.docx"}}}}])",
      path, dir);
  return path;
}

void BM_DocxRefusesAPageOf70000Pictures(benchmark::State& state) {
  const std::string path = make_pictures();
  if (path.empty()) return state.SkipWithError("the document was not made");
  const std::string dir = folder().path.string();
  std::vector<double> ms, peer_ms;
  double mb = 0;
  for (auto _ : state) {
    // The export fails, so the run exits with an error: its wall time counts.
    const bench::Run r = bench::run({TAVREL_CLI, "run", "--script", dir + "/refused.json"});
    if (r.wall_ms < 0) return state.SkipWithError("tavrel-cli ran out of time");
    if (r.exit_code == 0 || std::filesystem::exists(dir + "/pictures.docx"))
      return state.SkipWithError("the export was not refused");
    ms.push_back(r.wall_ms);
    mb = std::max(mb, r.mb);
    state.SetIterationTime(r.wall_ms / 1000);
    const bench::Run p = bench::run({"pdfimages", "-list", path});
    if (p.ms < 0) return state.SkipWithError("pdfimages failed (package poppler-utils)");
    peer_ms.push_back(p.ms);
  }
  state.counters["within_1s"] = bench::median(ms) < 1000;
  state.counters["pdfimages_ms"] = bench::median(peer_ms);
  state.counters["peak_mb"] = mb;
}
BENCHMARK(BM_DocxRefusesAPageOf70000Pictures)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
