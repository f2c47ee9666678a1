// bench-deps: tavrel::cos
// Object parsing speed over a synthetic body of typical dictionary objects.
#include <benchmark/benchmark.h>

#include <string>

#include "cos/parser.h"

namespace {

std::string sample_objects(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += std::to_string(i) +
            " 0 obj\n<< /Type /Annot /Subtype /Link /Rect [12.5 300 200.25 320] "
            "/Border [0 0 0] /A << /S /URI /URI (https://example.org/page#section) >> "
            "/P 3 0 R /F 4 /Contents <FEFF00480069> >>\nendobj\n";
  }
  return text;
}

void BM_ParseIndirect(benchmark::State& state) {
  const std::string text = sample_objects(1000);
  const auto data = tavrel::cos::parser::as_bytes(text);
  for (auto _ : state) {
    std::uint64_t pos = 0;
    while (pos < data.size()) {
      auto r = tavrel::cos::parser::parse_indirect_in(data, nullptr, pos, {});
      if (!r) break;
      const auto next = text.find("endobj", pos);
      if (next == std::string::npos) break;
      pos = next + 6;
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseIndirect);

}  // namespace

BENCHMARK_MAIN();
