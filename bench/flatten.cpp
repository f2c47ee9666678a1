// bench-deps: tavrel::platform tavrel::measure
// Flattening a large commented form, whole processes, ours and the peer's in
// the same run: a generated 500-page file of 20 comments and 10 filled text
// fields a page, `tavrel-cli run --script` of doc_open, doc_flatten and
// doc_save to a new path against `qpdf --flatten-annotations=all in out`
// (each result must pass `qpdf --check`). Reports the median wall time and
// peak resident memory of both, and their ratio.
//
// One page of 100,000 annotations (squares with their pop-ups and a reply
// to each), flattened and saved the same way: under 2 s and 500 MiB.
//
// One page of 100,000 text comments without appearances, each with its
// pop-up, flattened and saved the same way beside `qpdf
// --flatten-annotations=all` of the same file in the same run: within 2 s
// and 500 MiB. The flattened document's overview at a tenth of the size is
// checked against the one recorded.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "annotation_files.h"
#include "bench_run.h"

namespace {

using namespace tavrel::bench;

Folder& folder() {
  static Folder f("tavrel-flatten");
  return f;
}

constexpr std::size_t kPages = 500;
constexpr std::size_t kComments = 20;
constexpr std::size_t kWidgets = 10;
constexpr std::size_t kPerPage = 1 + kComments + kWidgets;
constexpr std::size_t kFirstPage = 5;

std::string ref(std::size_t num) { return std::to_string(num) + " 0 R"; }

// 1 catalog, 2 page root, 3 the pages' content, 4 the appearance every
// annotation shares; then each page followed by its comments and widgets.
std::string body(std::size_t num) {
  if (num == 1) {
    std::string fields;
    for (std::size_t p = 0; p < kPages; ++p) {
      for (std::size_t w = 0; w < kWidgets; ++w) fields += ref(kFirstPage + p * kPerPage + 1 + kComments + w) + " ";
    }
    return "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields +
           "] /DA (/Helv 10 Tf 0 g) /DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
           "/Encoding /WinAnsiEncoding >> >> >> >> >>";
  }
  if (num == 2) {
    std::string kids;
    for (std::size_t p = 0; p < kPages; ++p) kids += ref(kFirstPage + p * kPerPage) + " ";
    return "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " /MediaBox [0 0 612 792] >>";
  }
  if (num == 3) return "<< /Length 19 >>\nstream\n72 72 m 540 720 l S\nendstream";
  if (num == 4) {
    return "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 23 >>\nstream\n0 0 1 rg 0 0 20 20 re "
           "f\n\nendstream";
  }
  const std::size_t page = (num - kFirstPage) / kPerPage;
  const std::size_t slot = (num - kFirstPage) % kPerPage;
  const std::size_t page_num = kFirstPage + page * kPerPage;
  if (slot == 0) {
    std::string annots;
    for (std::size_t i = 1; i < kPerPage; ++i) annots += ref(page_num + i) + " ";
    return "<< /Type /Page /Parent 2 0 R /Contents 3 0 R /Annots [" + annots + "] >>";
  }
  const std::size_t i = slot - 1;
  const std::string x = std::to_string(40 + (i % 6) * 90);
  const std::string y = std::to_string(60 + (i / 6) * 120);
  const std::string rect = "/Rect [" + x + " " + y + " " + std::to_string(40 + (i % 6) * 90 + 20) + " " +
                           std::to_string(60 + (i / 6) * 120 + 20) + "]";
  if (i < kComments) {
    return "<< /Type /Annot /Subtype /Square " + rect + " /C [1 0 0] /F 4 /AP << /N 4 0 R >> /P " + ref(page_num) +
           " >>";
  }
  return "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f" + std::to_string(page) + "_" + std::to_string(i) + ") " +
         rect + " /V (value) /DA (/Helv 10 Tf 0 g) /F 4 /AP << /N 4 0 R >> /P " + ref(page_num) + " >>";
}

const std::string& commented_form() {
  static const std::string path = [] {
    return write_objects((folder().path / "form.pdf").string(), kFirstPage - 1 + kPages * kPerPage, body,
                         "/Root 1 0 R");
  }();
  return path;
}

void BM_FlattenVsQpdf(benchmark::State& state) {
  const std::string& in = commented_form();
  if (in.empty()) return state.SkipWithError("the form could not be written");
  const std::string ours = (folder().path / "ours.pdf").string();
  const std::string theirs = (folder().path / "theirs.pdf").string();
  const std::string steps = script(folder(), "flatten.json",
                                   open_step(in) +
                                       ",\n {\"tool\": \"doc_flatten\", \"args\": {\"doc\": 1}},\n"
                                       " {\"tool\": \"doc_save\", \"args\": {\"doc\": 1, \"path\": \"" +
                                       ours + "\"}}");
  const std::vector<std::string> peer{"qpdf", "--flatten-annotations=all", in, theirs};
  if (run({TAVREL_CLI, "run", "--script", steps}).ms < 0 || run({"qpdf", "--check", ours}).ms < 0) {
    return state.SkipWithError("our flattened file does not pass qpdf --check");
  }
  if (run(peer).ms < 0) return state.SkipWithError("qpdf could not flatten the form");
  versus(state, {TAVREL_CLI, "run", "--script", steps}, peer);
}
BENCHMARK(BM_FlattenVsQpdf)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr std::size_t kCrowd = 100'000;

// 1 catalog, 2 page root, 3 content, 4 the shared appearance, 5 the page,
// then triples of a square, its pop-up and a reply to the square.
std::string crowded_body(std::size_t num) {
  if (num == 1) return "<< /Type /Catalog /Pages 2 0 R >>";
  if (num == 2) return "<< /Type /Pages /Kids [5 0 R] /Count 1 /MediaBox [0 0 612 792] >>";
  if (num == 3) return "<< /Length 19 >>\nstream\n72 72 m 540 720 l S\nendstream";
  if (num == 4) {
    return "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 23 >>\nstream\n0 0 1 rg 0 0 20 20 re "
           "f\n\nendstream";
  }
  if (num == 5) {
    std::string annots;
    annots.reserve(kCrowd * 10);
    for (std::size_t i = 0; i < kCrowd; ++i) annots += ref(6 + i) + " ";
    return "<< /Type /Page /Parent 2 0 R /Contents 3 0 R /Annots [" + annots + "] >>";
  }
  const std::size_t i = num - 6;
  const std::size_t square = 6 + i / 3 * 3;
  const std::string x = std::to_string(20 + (i / 3) % 500);
  const std::string y = std::to_string(20 + (i / 3) % 700);
  const std::string rect = "/Rect [" + x + " " + y + " " + x + " " + y + "]";
  switch (i % 3) {
    case 0:
      return "<< /Type /Annot /Subtype /Square /Rect [" + x + " " + y + " " + std::to_string(20 + (i / 3) % 500 + 20) +
             " " + std::to_string(20 + (i / 3) % 700 + 20) + "] /C [1 0 0] /F 4 /AP << /N 4 0 R >> /P 5 0 R /Popup " +
             ref(num + 1) + " >>";
    case 1: return "<< /Type /Annot /Subtype /Popup " + rect + " /Parent " + ref(square) + " /P 5 0 R >>";
    default:
      return "<< /Type /Annot /Subtype /Text " + rect + " /IRT " + ref(square) + " /Contents (reply) /P 5 0 R >>";
  }
}

void BM_FlattenOnePageOfManyComments(benchmark::State& state) {
  static const std::string in = [] {
    return write_objects((folder().path / "crowd.pdf").string(), 5 + kCrowd, crowded_body, "/Root 1 0 R");
  }();
  if (in.empty()) return state.SkipWithError("the file could not be written");
  const std::string out = (folder().path / "crowd-flat.pdf").string();
  const std::string steps = script(folder(), "crowd.json",
                                   open_step(in) +
                                       ",\n {\"tool\": \"doc_flatten\", \"args\": {\"doc\": 1}},\n"
                                       " {\"tool\": \"doc_save\", \"args\": {\"doc\": 1, \"path\": \"" +
                                       out + "\"}}");
  std::vector<Run> runs;
  for (auto _ : state) runs.push_back(run({TAVREL_CLI, "run", "--script", steps}));
  report(state, "ours", runs);
}
BENCHMARK(BM_FlattenOnePageOfManyComments)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Saved to a new path; at a tenth of the size, the flattened document's
// overview instead (a saved file's size varies with its date).
std::string popups_script(const Folder& in, bool tenth) {
  const std::string file = popup_comments_file(in, tenth ? 10'000 : 100'000);
  const std::string last =
      tenth ? R"({"tool": "doc_info", "args": {"doc": 1}})"
            : R"({"tool": "doc_save", "args": {"doc": 1, "path": ")" + (in.path / "flat.pdf").string() + "\"}}";
  return script(in, "popups.json", open_step(file) + R"(, {"tool": "doc_flatten", "args": {"doc": 1}}, )" + last);
}

void BM_FlattenCommentsWithPopups(benchmark::State& state) {
  const std::string cli = tavrel::bench::cli(TAVREL_CLI);
  {
    Folder tenth("tavrel-bench-flatten");
    check_digest(state, cli, popups_script(tenth, true), 14389404890693832663ull);
  }
  Folder at("tavrel-bench-flatten");
  const std::string steps = popups_script(at, false);
  versus(state, {cli, "run", "--script", steps},
         {"qpdf", "--flatten-annotations=all", (at.path / "popups.pdf").string(), (at.path / "theirs.pdf").string()});
  state.counters["within"] = state.counters["ours_ms"] <= 2000 && state.counters["ours_MB"] <= 500;
}
BENCHMARK(BM_FlattenCommentsWithPopups)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
