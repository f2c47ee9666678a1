// bench-deps: tavrel_desktop
// Find text and redact over a generated 200-page text document: the phrase
// "quick brown" searched on every page's text layer and a mark built for
// each hit (nothing applied), against poppler's `pdftotext` on the same
// file. The search should take at most twice as long.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_files.h"
#include "engine/session.h"
#include "redaction/redaction.h"

namespace {

using namespace tavrel;
using namespace tavrel::bench;

constexpr int kTextPages = 200;

Buffer make_text_file() { return text_pages(kTextPages); }

const Sample& text_sample() {
  static const Sample s(make_text_file);
  return s;
}

void BM_RedactSearch(benchmark::State& state) {
  engine::Session session;
  const Buffer bytes = text_pages(kTextPages);
  const auto id = session.open("text.pdf", std::nullopt, std::make_shared<const cos::Buffer>(bytes), std::nullopt);
  if (!id) {
    state.SkipWithError("the document did not open");
    return;
  }
  const engine::Document& doc = *session.get(*id);
  desktop::redact_ui::SearchDraft draft;
  draft.query = "quick brown";
  std::size_t marks = 0;
  for (auto _ : state) {
    const auto found = desktop::redact_ui::search(doc.bytes, std::nullopt, doc.info.pages, draft, {}, "Bench");
    marks = found.marks.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["pages"] = kTextPages;
  state.counters["marks"] = static_cast<double>(marks);
}
BENCHMARK(BM_RedactSearch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pdftotext(benchmark::State& state) {
  const Sample& s = text_sample();
  for (auto _ : state)
    run_peer(state, {"pdftotext", "-q", "-enc", "UTF-8", s.input.string(), (s.dir / "text.txt").string()});
}
BENCHMARK(BM_Pdftotext)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
