// bench-deps: tavrel::automation tavrel::cos
// text_extract of every page of a generated 200-page text document through
// the automation tools, with one extraction worker and with eight (each
// run from an empty page-text cache), against poppler's `pdftotext` on the
// same file; and the addresses of "Create links from URLs" found in every
// page of the same document with a web and a mail address every few words
// (Session::find_urls), against `pdftotext` on that file.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "automation/automation.h"
#include "bench_files.h"

namespace {

using namespace tavrel;
using namespace tavrel::bench;

constexpr int kTextPages = 200;

Buffer make_text_file_with(bool addresses) { return text_pages(kTextPages, addresses); }

Buffer make_text_file() { return make_text_file_with(false); }
Buffer make_address_file() { return make_text_file_with(true); }

const Sample& text_sample() {
  static const Sample s(make_text_file);
  return s;
}

const Sample& address_sample() {
  static const Sample s(make_address_file);
  return s;
}

void BM_TextExtract(benchmark::State& state) {
  const json::Value open = json::Object{{"path", text_sample().input.string()}};
  const json::Value extract = json::Object{{"doc", 1}};
  std::optional<automation::Automation> a;
  for (auto _ : state) {
    // A new session each time, made and dropped outside the measured time.
    state.PauseTiming();
    a.reset();
    a.emplace();
    a->set_processors(static_cast<unsigned>(state.range(0)));
    if (!a->call("doc_open", open)) state.SkipWithError("doc_open failed");
    state.ResumeTiming();
    auto r = a->call("text_extract", extract);
    if (!r) state.SkipWithError(r.error().display().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.counters["pages"] = kTextPages;
}
// 1: the calling thread alone; 8: eight workers.
BENCHMARK(BM_TextExtract)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pdftotext(benchmark::State& state) {
  const Sample& s = text_sample();
  for (auto _ : state)
    run_peer(state, {"pdftotext", "-q", "-enc", "UTF-8", s.input.string(), (s.dir / "text.txt").string()});
}
BENCHMARK(BM_Pdftotext)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindUrls(benchmark::State& state) {
  const json::Value open = json::Object{{"path", address_sample().input.string()}};
  automation::Automation a;
  if (!a.call("doc_open", open)) state.SkipWithError("doc_open failed");
  std::size_t found = 0;
  for (auto _ : state) {
    const auto urls = a.session().find_urls(engine::DocId{1});
    found = urls.size();
    benchmark::DoNotOptimize(urls);
  }
  state.counters["pages"] = kTextPages;
  state.counters["addresses"] = static_cast<double>(found);
}
BENCHMARK(BM_FindUrls)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdftotextAddresses(benchmark::State& state) {
  const Sample& s = address_sample();
  for (auto _ : state)
    run_peer(state, {"pdftotext", "-q", "-enc", "UTF-8", s.input.string(), (s.dir / "text.txt").string()});
}
BENCHMARK(BM_PdftotextAddresses)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
