// bench-deps: tavrel::organize tavrel::cos
// Deleting every second page of a generated 10,000-page document with a
// bookmark and a link per page (each leading to the next page): read the
// file, open it, delete the pages with the clean-up of what led to them, save
// an incremental update and write it, against
// `qpdf in.pdf --pages . 1-z:odd -- out.pdf` on the same file.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_files.h"
#include "organize/delete.h"

namespace {

using namespace tavrel;
using namespace tavrel::bench;

constexpr int kLinkedPages = 10'000;

Buffer make_linked_file() {
  Document d = Document::new_empty();
  auto ref = [](std::uint32_t num) { return Object(ObjRef{num, 0}); };
  std::vector<std::uint32_t> pages(kLinkedPages);
  // Empty dictionaries reserve the object numbers first, because a page's link and a bookmark's
  // Next refer to objects that are filled in later.
  for (auto& page : pages) page = d.add(Dict{});
  const std::uint32_t outline = d.add(Dict{});
  std::vector<std::uint32_t> items(kLinkedPages);
  for (auto& item : items) item = d.add(Dict{});
  Array kids;
  for (int p = 0; p < kLinkedPages; ++p) {
    // The last page wraps round to the first: for p = 9,999, (9,999 + 1) % 10,000 is 0.
    const Object next = ref(pages[static_cast<std::size_t>((p + 1) % kLinkedPages)]);
    const std::string text = "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(p + 1) + ") Tj ET\n";
    const std::uint32_t contents = d.add(Object(Stream::flate(Dict{}, text)));
    // The link leads to the following page, so once every second page is deleted, each link on a
    // remaining page has lost its target.
    const std::uint32_t link = d.add(Dict{{"Type", Object::name("Annot")},
                                          {"Subtype", Object::name("Link")},
                                          {"Rect", Object(Array{Object(72), Object(72), Object(200), Object(90)})},
                                          {"Dest", Object(Array{next, Object::name("Fit")})}});
    d.set(pages[static_cast<std::size_t>(p)], 0,
          Object(Dict{{"Type", Object::name("Page")},
                      {"Parent", ref(1)},
                      {"MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)})},
                      {"Contents", ref(contents)},
                      {"Annots", Object(Array{ref(link)})}}));
    kids.push_back(ref(pages[static_cast<std::size_t>(p)]));
    // Unlike the link, the bookmark leads to its own page. The items form one flat chain in which
    // the first has no Prev and the last no Next.
    Dict item{{"Title", Object(cos::PdfString::text("Page " + std::to_string(p + 1)))},
              {"Parent", ref(outline)},
              {"Dest", Object(Array{ref(pages[static_cast<std::size_t>(p)]), Object::name("Fit")})}};
    if (p > 0) item.set("Prev", ref(items[static_cast<std::size_t>(p) - 1]));
    if (p + 1 < kLinkedPages) item.set("Next", ref(items[static_cast<std::size_t>(p) + 1]));
    d.set(items[static_cast<std::size_t>(p)], 0, Object(std::move(item)));
  }
  d.set(outline, 0,
        Object(Dict{{"Type", Object::name("Outlines")},
                    {"First", ref(items.front())},
                    {"Last", ref(items.back())},
                    {"Count", Object(kLinkedPages)}}));
  // Objects 1 and 2 are written by fixed number as the page tree and the catalog; each page's
  // Parent already names 1. The tree is a single node holding all the pages, and kids is moved
  // only now that the loop has filled it.
  d.set(1, 0,
        Object(
            Dict{{"Type", Object::name("Pages")}, {"Kids", Object(std::move(kids))}, {"Count", Object(kLinkedPages)}}));
  d.set(2, 0, Object(Dict{{"Type", Object::name("Catalog")}, {"Pages", ref(1)}, {"Outlines", ref(outline)}}));
  return cos::writer::write_full(d, {}).value();
}

// Made on the first call and kept, so both benchmarks work on the same input and making it is not
// timed.
const Sample& linked() {
  static const Sample s(make_linked_file);
  return s;
}

void BM_DeleteEverySecondPage(benchmark::State& state) {
  const Sample& s = linked();
  std::vector<std::size_t> second;
  // Indices count from zero: 1, 3, … 9,999 are pages 2, 4, … 10,000, which leaves the same 5,000
  // odd pages that qpdf's 1-z:odd keeps.
  for (std::size_t p = 1; p < kLinkedPages; p += 2) second.push_back(p);
  for (auto _ : state) {
    // Opened afresh in every pass, since the deletion changes the document and a second one would
    // meet only 5,000 pages.
    Document d = Document::open(read_file(s.input)).value();
    organize::delete_pages(d, second).value();
    write_file(s.dir / "ours.pdf", cos::writer::write_incremental(d, {}).value());
  }
  state.counters["pages"] = kLinkedPages;
}
BENCHMARK(BM_DeleteEverySecondPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfKeepOddPages(benchmark::State& state) {
  const Sample& s = linked();
  for (auto _ : state)
    run_peer(state, {"qpdf", s.input.string(), "--pages", ".", "1-z:odd", "--", (s.dir / "qpdf.pdf").string()});
}
// Wall-clock time is needed for the comparison, as the CPU time of a separate qpdf process would
// not count towards this one.
BENCHMARK(BM_QpdfKeepOddPages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
