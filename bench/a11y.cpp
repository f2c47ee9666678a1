// bench-deps: tavrel::a11y tavrel::cos
// The thirteen structure checks over a tag tree: the file named by
// TAVREL_BENCH_A11Y, or a generated tree of 200,000 elements (sections of
// headings, paragraphs, figures, lists and tables), opened from its bytes and
// walked once per iteration, against `pdfinfo -struct` on the same file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "a11y/structure.h"
#include "bench_files.h"
#include "bench_run.h"
#include "model/page.h"

namespace {

using namespace tavrel;
using namespace tavrel::bench;

constexpr std::uint32_t kElements = 200000;

// Twenty pages; one Document element holding sections of 20 elements and
// enough paragraphs to make 200,000; each element its own object with its
// parent (/P), as the peer expects.
Buffer make_tree() {
  Document doc = Document::new_empty();
  Array page_refs;
  for (int i = 0; i < 20; ++i) {
    Dict page{{"Type", Object::name("Page")}, {"Parent", Object(ObjRef{1, 0})}};
    page_refs.push_back(Object(ObjRef{doc.add(std::move(page)), 0}));
  }
  doc.set(1, 0, Object(Dict{{"Type", Object::name("Pages")}, {"Count", Object(20)}, {"Kids", Object(page_refs)}}));
  const std::uint32_t root = doc.add(Dict{});
  std::uint32_t made = 0, mcid = 0;
  // An element under `parent` whose kids `kids` makes, given its number.
  const auto element = [&](std::string_view type, std::uint32_t parent, auto&& kids, Dict extra = {}) {
    const std::uint32_t num = doc.add(Dict{});
    ++made;
    extra.set("S", Object::name(type));
    extra.set("P", Object(ObjRef{parent, 0}));
    extra.set("K", kids(num));
    doc.set(num, 0, Object(std::move(extra)));
    return Object(ObjRef{num, 0});
  };
  const auto content = [&](std::uint32_t) { return Object(static_cast<std::int64_t>(mcid++ % 1000)); };
  const std::uint32_t top = doc.add(Dict{});
  ++made;
  Array sections;
  while (made + 20 <= kElements) {
    const Object page = page_refs[(made / 20) % 20];
    const char heading[] = {'H', static_cast<char>('1' + made % 3), 0};
    sections.push_back(element(
        "Sect", top,
        [&](std::uint32_t sect) {
          Array kids;
          kids.push_back(element(heading, sect, content));
          kids.push_back(element("P", sect, content));
          kids.push_back(element("P", sect, content));
          kids.push_back(element("Figure", sect, content, Dict{{"Alt", Object::string("a picture")}}));
          kids.push_back(element("Figure", sect, content));
          kids.push_back(element("L", sect, [&](std::uint32_t list) {
            Array items;
            for (int i = 0; i < 2; ++i)
              items.push_back(element("LI", list, [&](std::uint32_t item) {
                return Object(Array{element("Lbl", item, content), element("LBody", item, content)});
              }));
            return Object(std::move(items));
          }));
          kids.push_back(element("Table", sect, [&](std::uint32_t table) {
            Array rows;
            for (int r = 0; r < 2; ++r)
              rows.push_back(element("TR", table, [&](std::uint32_t row) {
                return Object(Array{element(r == 0 ? "TH" : "TD", row, content), element("TD", row, content)});
              }));
            return Object(std::move(rows));
          }));
          return Object(std::move(kids));
        },
        Dict{{"Pg", page}}));
  }
  while (made < kElements) sections.push_back(element("P", top, content));
  doc.set(top, 0,
          Object(Dict{{"S", Object::name("Document")}, {"P", Object(ObjRef{root, 0})}, {"K", Object(sections)}}));
  doc.set(root, 0, Object(Dict{{"Type", Object::name("StructTreeRoot")}, {"K", Object(ObjRef{top, 0})}}));
  doc.update_dict(2, 0,
                  [&](Dict& catalog) {
                    catalog.set("StructTreeRoot", Object(ObjRef{root, 0}));
                    catalog.set("MarkInfo", Object(Dict{{"Marked", Object(true)}}));
                  })
      .value();
  return cos::writer::write_full(doc, {}).value();
}

struct Input {
  Folder folder{"tavrel-bench-a11y"};
  fs::path file;
  SharedBuffer bytes;
  Input() {
    if (const char* named = std::getenv("TAVREL_BENCH_A11Y")) {
      file = named;
      bytes = read_file(file);
    } else {
      file = folder.path / "tree.pdf";
      bytes = std::make_shared<const Buffer>(make_tree());
      write_file(file, *bytes);
    }
  }
};

const Input& input() {
  static const Input in;
  return in;
}

std::set<a11y::Rule> structure_rules() {
  std::set<a11y::Rule> rules;
  for (std::size_t n = a11y::Rule::FiguresAltText; n <= a11y::Rule::HeadingNesting; ++n)
    rules.insert(a11y::Rule::at(n));
  return rules;
}

void BM_StructureChecks(benchmark::State& state) {
  const Input& in = input();
  const std::set<a11y::Rule> rules = structure_rules();
  a11y::structure::Results results;
  for (auto _ : state) {
    const Document doc = Document::open(in.bytes).value();
    results = a11y::structure::run(doc, model::pages(doc), rules);
    benchmark::DoNotOptimize(results);
  }
  std::string label;
  for (const auto& [rule, found] : results.rules) {
    if (!label.empty()) label += ' ';
    label.append(rule.id()).append("=").append(std::to_string(found.count));
  }
  state.SetLabel(results.root_found ? label : "no structure tree");
}
BENCHMARK(BM_StructureChecks)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdfinfoStruct(benchmark::State& state) {
  const Input& in = input();
  for (auto _ : state) run_peer(state, {"pdfinfo", "-struct", in.file.string()});
}
BENCHMARK(BM_PdfinfoStruct)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
