// bench-deps: tavrel::inspect tavrel::cos
// The inspector's readers over a document of 5,000 pages, each with a content
// stream of 64 KiB that the readers never touch and one form field placed
// only through the page's /Annots: the object-layer view against qpdf.
#include <benchmark/benchmark.h>

#include <string>

#include "../libs/cos/tests/test_file.h"
#include "inspect/fallback_structure.h"
#include "inspect/inspector.h"
#include "inspect/lazy_structure.h"

namespace {

using namespace tavrel;
using namespace tavrel::inspect;

constexpr std::uint32_t kPages = 5000;

// Page i takes three numbers in a row from 10: the page, its content stream and its field. Page 0
// has 10, 11 and 12; the last page, 4999, has 15007, 15008 and 15009.
cos::SharedBuffer make_document() {
  cos::testing::TestFile f;
  std::string kids, fields;
  const std::string content(65536, ' ');
  for (std::uint32_t i = 0; i < kPages; ++i) {
    const std::uint32_t page = 10 + 3 * i, stream = page + 1, field = page + 2;
    kids += std::to_string(page) + " 0 R ";
    fields += std::to_string(field) + " 0 R ";
    // /Annots is the one link between page and field: the field object has no /P, so its page must
    // be found from the page side.
    f.object(page, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(stream) + " 0 R /Annots [" +
                       std::to_string(field) + " 0 R] >>");
    f.stream(stream, content);
    f.object(field, "<< /T (f" + std::to_string(i) + ") /FT /Tx /Subtype /Widget /Rect [0 0 10 10] >>");
  }
  f.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields + "] >> >>");
  f.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
  // /Size is one more than the highest object number: 10 + 3 * 5000 = 15010.
  f.xref_table("/Size " + std::to_string(10 + 3 * kPages) + " /Root 1 0 R");
  return f.buffer();
}

// Gives kPages on success and 0 otherwise. Checking that the last field found is on page index
// 4999 proves that pages were matched to fields, not just that fields were listed.
std::size_t walk_fields(const structure::Structure& view) {
  const inspect::Inspector in(view);
  std::vector<inspect::Field> out;
  inspect::FieldWalk walk;
  const auto* form = in.dict(*(*view.catalog())->get("AcroForm"));
  // One walk state serves all the root fields, which are appended to out in /Fields order; the
  // check on out.back() relies on that order.
  for (const auto& root : *in.resolve(*form->get("Fields")).as_array()) in.field(root, nullptr, out, walk, 0);
  return out.size() == kPages && out.back().page == kPages - 1 ? out.size() : 0;
}

void BM_LazyView(benchmark::State& state) {
  const cos::SharedBuffer bytes = make_document();
  for (auto _ : state) {
    // Opened anew in each iteration, as the view takes the document over, so the time covers
    // opening as well as walking. The stream limit is the same as for the fallback view.
    auto doc = cos::Document::open_with_stream_limit(bytes, std::nullopt, inspect::kInspectStreamLimit);
    auto view = structure::LazyStructure::create(std::move(*doc));
    if (walk_fields(*view) != kPages) state.SkipWithError("fields not found");
  }
}
BENCHMARK(BM_LazyView)->Unit(benchmark::kMillisecond);

void BM_FallbackView(benchmark::State& state) {
  const cos::SharedBuffer bytes = make_document();
  for (auto _ : state) {
    auto view = structure::FallbackStructure::open(bytes, std::nullopt, inspect::kInspectStreamLimit);
    if (walk_fields(**view) != kPages) state.SkipWithError("fields not found");
  }
}
BENCHMARK(BM_FallbackView)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
