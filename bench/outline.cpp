// bench-deps: tavrel::organize tavrel::cos
// Bookmarks and page labels at their limits, on generated files written out
// and read back: listing an outline of 100,000 bookmarks (ten levels of
// nesting here and there) from first to last in batches of 1,000, each batch
// going on where the one before stopped, and the last batch alone; and
// numbering two pages of a 200,000-page document whose labels have 199,999
// ranges. No peer tool does either; each should take well under a second.
#include <benchmark/benchmark.h>

#include "bench_files.h"
#include "organize/labels.h"
#include "organize/outline.h"
#include "organize/pages.h"

namespace {

using namespace tavrel;
using namespace tavrel::bench;

constexpr int kBookmarks = 100'000;
constexpr int kLabelPages = 200'000;

// `pages` empty letter pages (objects from 3 on) in a flat tree.
Array add_pages(Document& d, int pages) {
  Array kids;
  kids.reserve(static_cast<std::size_t>(pages));
  for (int p = 0; p < pages; ++p)
    kids.emplace_back(ObjRef{d.add(Dict{{"Type", Object::name("Page")},
                                        {"Parent", Object(ObjRef{1, 0})},
                                        {"MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)})}}),
                             0});
  d.set(1, 0, Object(Dict{{"Type", Object::name("Pages")}, {"Kids", Object(kids)}, {"Count", Object(pages)}}));
  return kids;
}

// Groups of ten top-level bookmarks, every tenth one holding a chain of ten
// nested ones, each going to a page.
Document outline_document() {
  Document d = Document::new_empty();
  const Array pages = add_pages(d, 1000);
  const std::uint32_t root = d.add(Dict{{"Type", Object::name("Outlines")}});
  std::vector<std::uint32_t> items(kBookmarks);
  for (auto& item : items) item = d.add(Dict{});
  auto ref = [](std::uint32_t num) { return Object(ObjRef{num, 0}); };
  std::vector<std::uint32_t> top;
  for (int i = 0; i < kBookmarks;) {
    const bool chain = top.size() % 10 == 9 && i + 10 < kBookmarks;
    top.push_back(items[i]);
    const int length = chain ? 11 : 1;
    for (int k = 0; k < length; ++k, ++i) {
      Dict item{{"Title", Object(cos::PdfString::text("Bookmark " + std::to_string(i)))},
                {"Dest", Object(Array{pages[static_cast<std::size_t>(i) % pages.size()], Object::name("Fit")})}};
      if (k > 0) item.set("Parent", ref(items[i - 1]));
      if (k + 1 < length) {
        item.set("First", ref(items[i + 1]));
        item.set("Last", ref(items[i + 1]));
        item.set("Count", Object(1));
      }
      d.set(items[i], 0, Object(std::move(item)));
    }
  }
  for (std::size_t t = 0; t < top.size(); ++t) {
    Object stored = *d.get(top[t]);
    Dict& item = *stored.as_dict_mut();
    item.set("Parent", ref(root));
    if (t > 0) item.set("Prev", ref(top[t - 1]));
    if (t + 1 < top.size()) item.set("Next", ref(top[t + 1]));
    d.set(top[t], 0, std::move(stored));
  }
  d.set(root, 0,
        Object(Dict{{"Type", Object::name("Outlines")},
                    {"First", ref(top.front())},
                    {"Last", ref(top.back())},
                    {"Count", Object(kBookmarks)}}));
  d.set(2, 0, Object(Dict{{"Type", Object::name("Catalog")}, {"Pages", ref(1)}, {"Outlines", ref(root)}}));
  return d;
}

// 200,000 pages whose labels alternate between decimal and lower-case roman
// ranges of one page each, up to the 199,999th range.
Document labelled_document() {
  Document d = Document::new_empty();
  add_pages(d, kLabelPages);
  Array nums;
  for (int r = 0; r < static_cast<int>(organize::labels::kMaxRanges); ++r) {
    nums.emplace_back(r);
    nums.emplace_back(Dict{{"S", Object::name(r % 2 ? "r" : "D")}, {"St", Object(r + 1)}});
  }
  const std::uint32_t tree = d.add(Dict{{"Nums", Object(std::move(nums))}});
  d.set(2, 0,
        Object(Dict{{"Type", Object::name("Catalog")},
                    {"Pages", Object(ObjRef{1, 0})},
                    {"PageLabels", Object(ObjRef{tree, 0})}}));
  return d;
}

// The document written out and opened from its bytes, as a user's file
// would be.
Document reopened(const Document& generated) {
  return Document::open(std::make_shared<const Buffer>(cos::writer::write_full(generated, {}).value())).value();
}

void BM_ListOutlineInBatches(benchmark::State& state) {
  const Document d = reopened(outline_document());
  for (auto _ : state) {
    std::size_t listed = 0;
    std::optional<std::size_t> offset = 0;
    organize::outline::Resume resume;
    while (offset) {
      const organize::outline::Listing batch = organize::outline::list(d, 32, *offset, 1000, &resume);
      listed += batch.bookmarks.size();
      offset = batch.next;
    }
    if (listed != static_cast<std::size_t>(kBookmarks)) state.SkipWithError("not every bookmark was listed");
  }
  state.counters["bookmarks"] = kBookmarks;
}
BENCHMARK(BM_ListOutlineInBatches)->Unit(benchmark::kMillisecond)->UseRealTime();

// The last batch alone, walked to from the first bookmark.
void BM_ListLastBatch(benchmark::State& state) {
  const Document d = reopened(outline_document());
  for (auto _ : state) benchmark::DoNotOptimize(organize::outline::list(d, 32, kBookmarks - 1000, 1000));
}
BENCHMARK(BM_ListLastBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NumberPagesAmongManyRanges(benchmark::State& state) {
  const Document source = reopened(labelled_document());
  // The pages and the tree read once, as opening the document reads them.
  organize::page_count(source).value();
  organize::labels::checked_ranges(source).value();
  for (auto _ : state) {
    Document d = source.clone();
    organize::labels::number_pages(d, 10, 11, organize::labels::LabelStyle::UpperAlpha, "App-", 1).value();
    benchmark::DoNotOptimize(d.modified_objects().size());
  }
  state.counters["ranges"] = organize::labels::kMaxRanges;
}
BENCHMARK(BM_NumberPagesAmongManyRanges)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
