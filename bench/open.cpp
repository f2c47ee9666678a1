// bench-deps: tavrel::cos
// Opening a 1 GB file: only the header, the tail, the cross-reference table
// and the catalog are read, whatever the file's size.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_run.h"
#include "cos/document.h"

namespace {

using namespace tavrel::cos;

// A file of about `size` bytes: a catalog, a page tree, one large stream
// object and 10,000 small objects, with a classic table.
SharedBuffer large_file(std::size_t size) {
  auto bytes = std::make_shared<Buffer>();
  bytes->reserve(size + (1 << 20));
  auto put = [&](std::string_view s) { bytes->insert(bytes->end(), s.begin(), s.end()); };
  std::vector<std::uint64_t> offsets;
  put("%PDF-1.7\n");
  offsets.push_back(bytes->size());
  put("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  offsets.push_back(bytes->size());
  put("2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n");
  offsets.push_back(bytes->size());
  const std::size_t data = size - 2 * 1024 * 1024;
  put("3 0 obj\n<< /Length " + std::to_string(data) + " >>\nstream\n");
  bytes->resize(bytes->size() + data, 'x');
  put("\nendstream\nendobj\n");
  for (int i = 0; i < 10000; ++i) {
    offsets.push_back(bytes->size());
    put(std::to_string(4 + i) + " 0 obj\n<< /N " + std::to_string(i) + " >>\nendobj\n");
  }
  tavrel::bench::put_xref_table(put, offsets, bytes->size(), "/Root 1 0 R");
  return bytes;
}

void BM_OpenOneGigabyte(benchmark::State& state) {
  static const SharedBuffer file = large_file(std::size_t{1} << 30);
  for (auto _ : state) {
    auto d = Document::open(file);
    if (!d || !d->repair_notes().empty()) state.SkipWithError("did not open cleanly");
    benchmark::DoNotOptimize(d);
  }
  state.counters["bytes"] = static_cast<double>(file->size());
}
BENCHMARK(BM_OpenOneGigabyte)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
