// bench-deps: tavrel::edit tavrel::cos
// Listing the added items of a generated 2,000-page document holding five
// text boxes and pictures a page (10,000 items): from opening the file on,
// and again on the open document, against `qpdf --json --json-key=pages`,
// which lists every page's content streams from the same file. Listing reads
// stream dictionaries only, so it must stay well under 100 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_files.h"
#include "edit/added.h"

namespace {

using namespace tavrel;
using namespace tavrel::bench;
namespace added = edit::added;

constexpr int kAddedPages = 2000;
constexpr int kItemsPerPage = 5;

// One item of each kind written on a page of its own, then its stream
// dictionary copied to every item of the big document.
Buffer make_added_file() {
  Document doc = Document::new_empty();
  doc.set(1, 0, Object(Dict{{"Type", Object::name("Pages")}, {"Kids", Object(Array{})}, {"Count", Object(0)}}));
  doc.set(2, 0, Object(Dict{{"Type", Object::name("Catalog")}, {"Pages", Object(ObjRef{1, 0})}}));
  doc.trailer_mut().set("Root", Object(ObjRef{2, 0}));
  Dict image{{"Type", Object::name("XObject")},
             {"Subtype", Object::name("Image")},
             {"Width", Object(1)},
             {"Height", Object(1)},
             {"ColorSpace", Object::name("DeviceGray")},
             {"BitsPerComponent", Object(8)}};
  const ObjRef picture{doc.add(Object(Stream::flate(image, std::string_view("\x80", 1)))), 0};

  Dict first{{"Type", Object::name("Page")},
             {"Parent", Object(ObjRef{1, 0})},
             {"MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)})}};
  const std::uint32_t scratch = doc.add(Object(first));
  doc.set(
      1, 0,
      Object(Dict{
          {"Type", Object::name("Pages")}, {"Kids", Object(Array{Object(ObjRef{scratch, 0})})}, {"Count", Object(1)}}));
  added::TextBox t;
  t.text = "An added text box";
  t.rect = {72, 700, 300, 740};
  added::Picture p;
  p.rect = {72, 300, 272, 450};
  p.image = picture;
  added::add_content(doc, 0, added::Content{t}).value();
  added::add_content(doc, 0, added::Content{p}).value();
  const auto items = added::list_added(doc);
  const Object text_stream = *doc.get(items[0].stream.num);
  const Object image_stream = *doc.get(items[1].stream.num);
  const Object resources = *doc.get(scratch)->as_dict()->get("Resources");

  Array kids;
  for (int page = 0; page < kAddedPages; ++page) {
    Array contents;
    for (int i = 0; i < kItemsPerPage; ++i)
      contents.push_back(Object(ObjRef{doc.add(i % 2 == 0 ? text_stream : image_stream), 0}));
    Dict dict = first;
    dict.set("Contents", Object(std::move(contents)));
    dict.set("Resources", resources);
    kids.push_back(Object(ObjRef{doc.add(Object(std::move(dict))), 0}));
  }
  doc.set(
      1, 0,
      Object(Dict{{"Type", Object::name("Pages")}, {"Kids", Object(std::move(kids))}, {"Count", Object(kAddedPages)}}));
  return cos::writer::write_full(doc, {}).value();
}

const Sample& added_sample() {
  static const Sample s(make_added_file);
  return s;
}

void BM_ListAddedFromOpening(benchmark::State& state) {
  const SharedBuffer bytes = read_file(added_sample().input);
  std::size_t count = 0;
  for (auto _ : state) {
    const Document d = Document::open(bytes).value();
    count = added::list_added(d).size();
    benchmark::DoNotOptimize(count);
  }
  if (count != kAddedPages * kItemsPerPage) state.SkipWithError("not every item was listed");
  state.counters["items"] = static_cast<double>(count);
}
BENCHMARK(BM_ListAddedFromOpening)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListAddedOpen(benchmark::State& state) {
  const Document d = Document::open(read_file(added_sample().input)).value();
  for (auto _ : state) benchmark::DoNotOptimize(added::list_added(d).size());
}
BENCHMARK(BM_ListAddedOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfPages(benchmark::State& state) {
  for (auto _ : state) run_peer(state, {"qpdf", "--json", "--json-key=pages", added_sample().input.string()});
}
BENCHMARK(BM_QpdfPages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
