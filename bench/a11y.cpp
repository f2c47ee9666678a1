// bench-deps: tavrel::a11y tavrel::cos
// The thirteen structure checks over a tag tree: the file named by
// TAVREL_BENCH_A11Y, or a generated tree of 200,000 elements (sections of
// headings, paragraphs, figures, lists and tables), opened from its bytes and
// walked once per iteration, against `pdfinfo -struct` on the same file.
// The whole check with the default options: the same file, or a generated
// tagged document of 1,000 pages of text, a figure and a link each, from
// opening on, against `pdftotext` on the same file.
// The headings listing: the same file, or a generated document of 10,000
// headings with their text on 1,000 pages, from opening on, against
// `pdfinfo -struct-text` on the same file. The figure listing over 2,000
// figures drawn on one page (or the same file), from opening on. Hostile tag
// trees through the console (below), walked for figures and checked whole.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "a11y/alt.h"
#include "a11y/check.h"
#include "a11y/headings.h"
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

// The file named by TAVREL_BENCH_A11Y, else the one `make` generates, written
// into a private folder as `name` for the peer.
struct Input {
  Folder folder{"tavrel-bench-a11y"};
  fs::path file;
  SharedBuffer bytes;
  Input(std::string_view name, Buffer (*make)()) {
    if (const char* named = std::getenv("TAVREL_BENCH_A11Y")) {
      file = named;
      bytes = read_file(file);
    } else {
      file = folder.path / name;
      bytes = std::make_shared<const Buffer>(make());
      write_file(file, *bytes);
    }
  }
};

const Input& input() {
  static const Input in("tree.pdf", &make_tree);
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

// The font the generated pages show their text in.
std::uint32_t add_helvetica(Document& doc) {
  return doc.add(Dict{{"Type", Object::name("Font")},
                      {"Subtype", Object::name("Type1")},
                      {"BaseFont", Object::name("Helvetica")},
                      {"Encoding", Object::name("WinAnsiEncoding")}});
}

// Page `page` of the page tree 1: a letter page drawing `content` (Flate)
// with the resources.
void set_page(Document& doc, std::uint32_t page, Dict resources, std::string_view content) {
  const std::uint32_t contents = doc.add(Object(Stream::flate(Dict{}, content)));
  doc.set(page, 0,
          Object(Dict{{"Type", Object::name("Page")},
                      {"Parent", Object(ObjRef{1, 0})},
                      {"MediaBox", Object(Array{0, 0, 612, 792})},
                      {"Resources", std::move(resources)},
                      {"Contents", Object(ObjRef{contents, 0})}}));
}

// Finishes a generated document: the page tree over `pages`, the structure
// tree root `root` holding `kids`, named by the catalog; written in full.
Buffer with_tags(Document& doc, Array pages, std::uint32_t root, Object kids) {
  const auto count = static_cast<std::int64_t>(pages.size());
  doc.set(1, 0, Object(Dict{{"Type", Object::name("Pages")}, {"Count", count}, {"Kids", Object(std::move(pages))}}));
  doc.set(root, 0, Object(Dict{{"Type", Object::name("StructTreeRoot")}, {"K", std::move(kids)}}));
  doc.update_dict(2, 0, [&](Dict& catalog) { catalog.set("StructTreeRoot", Object(ObjRef{root, 0})); }).value();
  return cos::writer::write_full(doc, {}).value();
}

constexpr int kCheckPages = 1000;
constexpr int kLines = 30;

// Each page: 30 tagged lines of text, a tagged image, an artifact rule and a
// link, all in the tag tree (one P per line, a Figure with alternate text
// and a Link element per page); tab order by structure.
Buffer make_tagged_pages() {
  Document doc = Document::new_empty();
  const std::uint32_t font = add_helvetica(doc);
  const std::uint32_t image = doc.add(Object(Stream::from_raw(Dict{{"Type", Object::name("XObject")},
                                                                   {"Subtype", Object::name("Image")},
                                                                   {"Width", 2},
                                                                   {"Height", 2},
                                                                   {"ColorSpace", Object::name("DeviceGray")},
                                                                   {"BitsPerComponent", 8}},
                                                              Buffer(4, 0x80))));
  const Dict resources{{"Font", Dict{{"F1", Object(ObjRef{font, 0})}}},
                       {"XObject", Dict{{"Im1", Object(ObjRef{image, 0})}}}};
  const std::uint32_t root = doc.add(Dict{});
  const std::uint32_t top = doc.add(Dict{});
  Array page_refs, sections;
  for (int p = 0; p < kCheckPages; ++p) {
    std::string content = "/Artifact BMC 0 0 612 20 re f EMC\n";
    for (int line = 0; line < kLines; ++line)
      content += "/P << /MCID " + std::to_string(line) + " >> BDC BT /F1 11 Tf 72 " + std::to_string(740 - line * 20) +
                 " Td (Line " + std::to_string(line + 1) + " of page " + std::to_string(p + 1) +
                 ": the quick brown fox jumps over the lazy dog.) Tj ET EMC\n";
    content += "/Figure << /MCID " + std::to_string(kLines) + " >> BDC q 100 0 0 100 400 60 cm /Im1 Do Q EMC\n";
    const std::uint32_t contents = doc.add(Object(Stream::flate(Dict{}, content)));
    const std::uint32_t page = doc.add(Dict{});
    const std::uint32_t sect = doc.add(Dict{});
    const std::uint32_t link = doc.add(Dict{{"Type", Object::name("Annot")},
                                            {"Subtype", Object::name("Link")},
                                            {"Rect", Object(Array{72, 30, 200, 45})},
                                            {"StructParent", p + kCheckPages},
                                            {"P", Object(ObjRef{page, 0})}});
    Array kids;
    for (int line = 0; line < kLines; ++line)
      kids.push_back(Object(ObjRef{
          doc.add(Dict{
              {"S", Object::name("P")}, {"P", Object(ObjRef{sect, 0})}, {"Pg", Object(ObjRef{page, 0})}, {"K", line}}),
          0}));
    kids.push_back(Object(ObjRef{doc.add(Dict{{"S", Object::name("Figure")},
                                              {"P", Object(ObjRef{sect, 0})},
                                              {"Pg", Object(ObjRef{page, 0})},
                                              {"Alt", Object::string("A grey square")},
                                              {"K", kLines}}),
                                 0}));
    kids.push_back(
        Object(ObjRef{doc.add(Dict{{"S", Object::name("Link")},
                                   {"P", Object(ObjRef{sect, 0})},
                                   {"Pg", Object(ObjRef{page, 0})},
                                   {"K", Dict{{"Type", Object::name("OBJR")}, {"Obj", Object(ObjRef{link, 0})}}}}),
                      0}));
    doc.set(sect, 0,
            Object(Dict{{"S", Object::name("Sect")}, {"P", Object(ObjRef{top, 0})}, {"K", Object(std::move(kids))}}));
    sections.push_back(Object(ObjRef{sect, 0}));
    doc.set(page, 0,
            Object(Dict{{"Type", Object::name("Page")},
                        {"Parent", Object(ObjRef{1, 0})},
                        {"MediaBox", Object(Array{0, 0, 612, 792})},
                        {"Resources", resources},
                        {"Contents", Object(ObjRef{contents, 0})},
                        {"Annots", Object(Array{Object(ObjRef{link, 0})})},
                        {"StructParents", p},
                        {"Tabs", Object::name("S")}}));
    page_refs.push_back(Object(ObjRef{page, 0}));
  }
  doc.set(
      1, 0,
      Object(Dict{{"Type", Object::name("Pages")}, {"Count", kCheckPages}, {"Kids", Object(std::move(page_refs))}}));
  doc.set(top, 0,
          Object(Dict{{"S", Object::name("Document")}, {"P", Object(ObjRef{root, 0})}, {"K", Object(sections)}}));
  doc.set(root, 0, Object(Dict{{"Type", Object::name("StructTreeRoot")}, {"K", Object(ObjRef{top, 0})}}));
  const std::uint32_t info = doc.add(Dict{{"Title", Object::string("A thousand pages")}});
  doc.trailer_mut().set("Info", Object(ObjRef{info, 0}));
  doc.update_dict(2, 0,
                  [&](Dict& catalog) {
                    catalog.set("StructTreeRoot", Object(ObjRef{root, 0}));
                    catalog.set("MarkInfo", Object(Dict{{"Marked", Object(true)}}));
                    catalog.set("Lang", Object::string("en-GB"));
                    catalog.set("ViewerPreferences", Object(Dict{{"DisplayDocTitle", Object(true)}}));
                  })
      .value();
  return cos::writer::write_full(doc, {}).value();
}

const Input& check_input() {
  static const Input in("pages.pdf", &make_tagged_pages);
  return in;
}

void BM_Check(benchmark::State& state) {
  const Input& in = check_input();
  const a11y::Options options = a11y::Options::defaults();
  a11y::Report report;
  for (auto _ : state) {
    const Document doc = Document::open(in.bytes).value();
    report = a11y::check(doc, options);
    benchmark::DoNotOptimize(report);
  }
  std::string label = "passed=" + std::to_string(report.count(a11y::Status::Passed)) + " failed:";
  for (const a11y::RuleResult& r : report.results)
    if (r.status == a11y::Status::Failed) label.append(" ").append(r.rule.id());
  state.SetLabel(label);
}
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pdftotext(benchmark::State& state) {
  const Input& in = check_input();
  for (auto _ : state) run_peer(state, {"pdftotext", in.file.string(), "/dev/null"});
}
BENCHMARK(BM_Pdftotext)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kHeadingPages = 1000;
constexpr int kHeadingsPerPage = 10;

// A tag tree of sections whose headings (H1, then H2s) show their text in
// marked content; one paragraph after each heading.
Buffer make_headings() {
  Document doc = Document::new_empty();
  const std::uint32_t font = add_helvetica(doc);
  const Dict resources{{"Font", Dict{{"F1", Object(ObjRef{font, 0})}}}};
  const std::uint32_t root = doc.add(Dict{});
  const std::uint32_t top = doc.add(Dict{});
  Array page_refs, kids;
  for (int p = 0; p < kHeadingPages; ++p) {
    const std::uint32_t page = doc.add(Dict{});
    std::string content;
    for (int h = 0; h < kHeadingsPerPage; ++h) {
      const int y = 740 - h * 70;
      content += "/H" + std::to_string(h == 0 ? 1 : 2) + " << /MCID " + std::to_string(2 * h) +
                 " >> BDC BT /F1 16 Tf 72 " + std::to_string(y) + " Td (Heading " + std::to_string(h + 1) +
                 " of page " + std::to_string(p + 1) + ") Tj ET EMC\n/P << /MCID " + std::to_string(2 * h + 1) +
                 " >> BDC BT /F1 11 Tf 72 " + std::to_string(y - 20) +
                 " Td (The paragraph under the heading, a line of ordinary text.) Tj ET EMC\n";
      for (int k = 0; k < 2; ++k)
        kids.push_back(Object(ObjRef{doc.add(Dict{{"S", Object::name(k == 1   ? "P"
                                                                     : h == 0 ? "H1"
                                                                              : "H2")},
                                                  {"P", Object(ObjRef{top, 0})},
                                                  {"Pg", Object(ObjRef{page, 0})},
                                                  {"K", 2 * h + k}}),
                                     0}));
    }
    set_page(doc, page, resources, content);
    page_refs.push_back(Object(ObjRef{page, 0}));
  }
  doc.set(
      top, 0,
      Object(Dict{{"S", Object::name("Document")}, {"P", Object(ObjRef{root, 0})}, {"K", Object(std::move(kids))}}));
  return with_tags(doc, std::move(page_refs), root, Object(ObjRef{top, 0}));
}

const Input& headings_input() {
  static const Input in("headings.pdf", &make_headings);
  return in;
}

void BM_Headings(benchmark::State& state) {
  const Input& in = headings_input();
  std::size_t count = 0;
  for (auto _ : state) {
    const Document doc = Document::open(in.bytes).value();
    const std::vector<a11y::headings::Heading> found = a11y::headings::headings(doc);
    count = found.size();
    benchmark::DoNotOptimize(found);
  }
  state.SetLabel(std::to_string(count) + " headings");
}
BENCHMARK(BM_Headings)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PdfinfoStructText(benchmark::State& state) {
  const Input& in = headings_input();
  for (auto _ : state) run_peer(state, {"pdfinfo", "-struct-text", in.file.string()});
}
BENCHMARK(BM_PdfinfoStructText)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kFigures = 2000;

// One page drawing an image 2,000 times, each in the marked section of its
// own Figure element.
Buffer make_figures() {
  Document doc = Document::new_empty();
  const std::uint32_t image = doc.add(Object(Stream::from_raw(Dict{{"Type", Object::name("XObject")},
                                                                   {"Subtype", Object::name("Image")},
                                                                   {"Width", 1},
                                                                   {"Height", 1},
                                                                   {"ColorSpace", Object::name("DeviceGray")},
                                                                   {"BitsPerComponent", 8}},
                                                              Buffer(1, 0x80))));
  const std::uint32_t root = doc.add(Dict{});
  const std::uint32_t page = doc.add(Dict{});
  Array kids;
  std::string content;
  for (int f = 0; f < kFigures; ++f) {
    content += "/Figure << /MCID " + std::to_string(f) + " >> BDC q 10 0 0 10 " + std::to_string(10 + (f % 50) * 11) +
               " " + std::to_string(10 + (f / 50) * 19) + " cm /Im1 Do Q EMC\n";
    kids.push_back(Object(ObjRef{
        doc.add(Dict{
            {"S", Object::name("Figure")}, {"P", Object(ObjRef{root, 0})}, {"Pg", Object(ObjRef{page, 0})}, {"K", f}}),
        0}));
  }
  set_page(doc, page, Dict{{"XObject", Dict{{"Im1", Object(ObjRef{image, 0})}}}}, content);
  return with_tags(doc, Array{Object(ObjRef{page, 0})}, root, Object(std::move(kids)));
}

void BM_Figures(benchmark::State& state) {
  static const Input in("figures.pdf", &make_figures);
  std::size_t placed = 0;
  for (auto _ : state) {
    const Document doc = Document::open(in.bytes).value();
    const std::vector<a11y::alt::Figure> found = a11y::alt::figures(doc);
    placed = static_cast<std::size_t>(
        std::count_if(found.begin(), found.end(), [](const auto& f) { return f.rect.has_value(); }));
    benchmark::DoNotOptimize(found);
  }
  state.SetLabel(std::to_string(placed) + " figures with an area");
}
BENCHMARK(BM_Figures)->Unit(benchmark::kMillisecond)->UseRealTime();

// Hostile tag trees, whole processes: `tavrel-cli run --script` of doc_open
// and the listing or report, on generated files (the argument is the size in
// tenths: 10 the full size, 1 a tenth). Each reports its wall time and peak
// resident memory. The role chain is a RoleMap of 10,000 names, each mapped
// to the next and the last back to the first, under the elements' types.
// The MCID list is one paragraph whose /K is an array of 10,000,000 marked
// content numbers.
enum class Hostile { Tree, ParentTree, Direct, Links, RoleChain, Mcids };

// The file's objects, numbered from 1: the catalog, the page tree, the page,
// its content, the tree root, then the document element and what follows.
std::string hostile_file(Hostile kind, std::size_t n) {
  std::string out = "%PDF-1.7\n";
  std::vector<std::uint64_t> offsets;
  const auto object = [&](const std::string& body) {
    offsets.push_back(out.size());
    out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  const auto refs = [](std::size_t first, std::size_t count) {
    std::string list;
    list.reserve(count * 10);
    for (std::size_t i = 0; i < count; ++i) list += std::to_string(first + i) + " 0 R ";
    return list;
  };
  const std::string content =
      "/Figure <</MCID 0>> BDC 0 0 m 100 100 l S EMC /P <</MCID 1>> BDC BT /F1 12 Tf 72 700 Td (x) Tj ET EMC";
  object("<</Type/Catalog/Pages 2 0 R/StructTreeRoot 5 0 R/MarkInfo<</Marked true>>>>");
  object("<</Type/Pages/Kids[3 0 R]/Count 1>>");
  object(kind == Hostile::Links ? "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R/Annots 7 0 R>>"
                                : "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R/StructParents 0>>");
  object("<</Length " + std::to_string(content.size()) + ">>stream\n" + content + "\nendstream");
  if (kind == Hostile::ParentTree) {
    std::string nums;
    for (std::size_t i = 0; i < n; ++i) nums += std::to_string(i) + " 7 0 R ";
    object("<</Type/StructTreeRoot/K 6 0 R/ParentTree<</Nums[" + nums + "]>>>>");
  } else if (kind == Hostile::RoleChain) {
    std::string map;
    for (std::size_t i = 0; i < 10'000; ++i)
      map += "/R" + std::to_string(i) + " /R" + std::to_string((i + 1) % 10'000) + " ";
    object("<</Type/StructTreeRoot/K 6 0 R/RoleMap<<" + map + ">>>>");
  } else {
    object("<</Type/StructTreeRoot/K 6 0 R>>");
  }
  switch (kind) {
    case Hostile::Tree:
      // Every tenth element a figure of the page's one figure section.
      object("<</S/Document/P 5 0 R/Pg 3 0 R/K[" + refs(7, n) + "]>>");
      for (std::size_t i = 0; i < n; ++i)
        object(i % 10 == 0 ? "<</S/Figure/P 6 0 R/K 0>>" : "<</S/P/P 6 0 R/K " + std::to_string(i % 1000) + ">>");
      break;
    case Hostile::ParentTree:
      object("<</S/Document/P 5 0 R/Pg 3 0 R/K 7 0 R>>");
      object("<</S/Figure/P 6 0 R/Pg 3 0 R/K 0>>");
      break;
    case Hostile::Direct: {
      std::string kids;
      for (std::size_t i = 0; i < n; ++i) kids += i % 10 == 0 ? "<</S/Figure/K 0>>" : "<</S/P/K 1>>";
      object("<</S/Document/Pg 3 0 R/K[" + kids + "]>>");
      break;
    }
    case Hostile::RoleChain:
      object("<</S/Document/P 5 0 R/Pg 3 0 R/K[" + refs(7, n) + "]>>");
      for (std::size_t i = 0; i < n; ++i)
        object("<</S/R" + std::to_string(i % 10'000) + "/P 6 0 R/K " + std::to_string(i % 1000) + ">>");
      break;
    case Hostile::Mcids: {
      object("<</S/Document/P 5 0 R/Pg 3 0 R/K 7 0 R>>");
      std::string mcids;
      mcids.reserve(n * 2);
      for (std::size_t i = 0; i < n; ++i) mcids += std::to_string(i % 2) + " ";
      object("<</S/P/P 6 0 R/Pg 3 0 R/K[" + mcids + "]>>");
      break;
    }
    case Hostile::Links:
      object("<</S/Document/P 5 0 R/Pg 3 0 R/K 1>>");
      object("[" + refs(8, n) + "]");
      for (std::size_t i = 0; i < n; ++i)
        object("<</Type/Annot/Subtype/Link/Rect[" + std::to_string(i % 500) + " " + std::to_string(i % 700) + " " +
               std::to_string(i % 500 + 10) + " " + std::to_string(i % 700 + 10) + "]/A<</S/URI/URI(http://e.example/" +
               std::to_string(i) + ")>>>>");
      break;
  }
  const std::uint64_t at = out.size();
  put_xref_table([&](const std::string& text) { out += text; }, offsets, at, "/Root 1 0 R");
  return out;
}

void BM_HostileTagsThroughTheConsole(benchmark::State& state) {
  static Folder folder("tavrel-a11y-hostile");
  const auto kind = static_cast<Hostile>(state.range(0));
  const std::size_t tenths = static_cast<std::size_t>(state.range(1));
  static constexpr std::size_t kFull[] = {2'000'000, 1'000'000, 2'000'000, 300'000, 100'000, 10'000'000};
  static constexpr const char* kNames[] = {"tree", "parent-tree", "direct", "links", "role-chain", "mcids"};
  const std::string name = std::string(kNames[state.range(0)]) + "-" + std::to_string(tenths);
  const std::string file = (folder.path / (name + ".pdf")).string();
  if (!std::filesystem::exists(file)) {
    const std::string bytes = hostile_file(kind, kFull[state.range(0)] * tenths / 10);
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  const std::string step = kind == Hostile::Links ? R"({"tool": "accessibility_report", "args": {"doc": 1, "path": ")" +
                                                        (folder.path / "report.html").string() + "\"}}"
                           : kind == Hostile::RoleChain
                               ? std::string(R"({"tool": "accessibility_check", "args": {"doc": 1}})")
                               : std::string(R"({"tool": "accessibility_figures", "args": {"doc": 1}})");
  const std::string steps = script(folder, name + ".json", open_step(file) + ", " + step);
  std::vector<Run> runs;
  for (auto _ : state) runs.push_back(run({TAVREL_CLI, "run", "--script", steps}));
  report(state, "ours", runs);
  state.SetLabel(name);
}
BENCHMARK(BM_HostileTagsThroughTheConsole)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 10}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The whole check (`accessibility_check` with all rules) through the
// console on two of the hostile files: a tree of 500,000 elements and the
// paragraph of 10,000,000 marked-content numbers, each against
// `pdfinfo -struct` on the same file in the same run (bounds 2 s, and
// 300 MB or 500 MB). Its answer on a tenth of each is checked against the
// one recorded first.
void BM_HostileTagsCheckedThroughTheConsole(benchmark::State& state) {
  const auto kind = static_cast<Hostile>(state.range(0));
  const std::size_t full = kind == Hostile::Tree ? 500'000 : 10'000'000;
  const std::string name = kind == Hostile::Tree ? "elements" : "mcids";
  const auto steps = [&](const Folder& folder, std::size_t n) {
    const std::string file = (folder.path / (name + ".pdf")).string();
    const std::string bytes = hostile_file(kind, n);
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return std::pair{file,
                     script(folder, name + ".json",
                            open_step(file) + R"(, {"tool": "accessibility_check", "args": {"doc": 1, "all": true}})")};
  };
  const std::string ours = cli(TAVREL_CLI);
  {
    Folder tenth("tavrel-a11y-checked");
    check_digest(state, ours, steps(tenth, full / 10).second,
                 kind == Hostile::Tree ? 8361042719999233956ull : 6653330694108144990ull);
  }
  Folder folder("tavrel-a11y-checked");
  const auto [file, script_file] = steps(folder, full);
  versus(state, {ours, "run", "--script", script_file}, {"pdfinfo", "-struct", file});
  state.SetLabel(name);
}
BENCHMARK(BM_HostileTagsCheckedThroughTheConsole)
    ->Arg(static_cast<int>(Hostile::Tree))
    ->Arg(static_cast<int>(Hostile::Mcids))
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
