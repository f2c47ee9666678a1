// bench-deps: tavrel::xfdf tavrel::forms tavrel::cos
// Data files into documents: 10,000 comments (5,000 of them replies) of an
// XFDF file into a 100-page document; the 1,000 values of an XFDF file into
// a 1,000-field form from reading the form to writing the filled file,
// against `pdftk fill_form` on the same pair, taking turns in one run; and
// a hostile FDF comment whose arrays name the next level ten times over
// sixteen levels. Last, doc_import_data through `tavrel-cli run --script`,
// whole process, of an XFDF file of 200,000 comments on one page, all but
// the first replies and every thousandth replacing an earlier namesake; its
// result at a tenth of the size, listed with comment_list, is checked
// against the one recorded; `xmllint` reads the XFDF file beside it. The
// same import followed by doc_save, whole process.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_files.h"
#include "bench_run.h"
#include "cos/writer.h"
#include "form_sample.h"
#include "xfdf/import.h"

namespace {

using namespace tavrel;
using namespace tavrel::bench;

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Document blank_pages(int count) {
  Document d = Document::new_empty();
  Array kids;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t page = d.add(Dict{{"Type", Object::name("Page")},
                                          {"Parent", Object(ObjRef{1, 0})},
                                          {"MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)})}});
    kids.emplace_back(ObjRef{page, 0});
  }
  d.set(1, 0,
        Object(Dict{{"Type", Object::name("Pages")}, {"Kids", Object(std::move(kids))}, {"Count", Object(count)}}));
  return d;
}

void BM_ImportComments(benchmark::State& state) {
  const Document pages = blank_pages(100);
  std::string xfdf = "<?xml version=\"1.0\"?>\n<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><annots>\n";
  for (int i = 0; i < 5000; ++i) {
    const std::string page = std::to_string(i % 100), y = std::to_string(20 + (i / 100) * 14);
    xfdf += "<square page=\"" + page + "\" rect=\"100," + y + ",200," + y + "\" name=\"p" + std::to_string(i) +
            "\" title=\"Ann\" color=\"#FF0000\"><contents>parent</contents></square>\n";
    xfdf += "<text page=\"" + page + "\" rect=\"300," + y + ",320," + y + "\" name=\"r" + std::to_string(i) +
            "\" inreplyto=\"p" + std::to_string(i) + "\"><contents>reply</contents></text>\n";
  }
  xfdf += "</annots></xfdf>\n";
  for (auto _ : state) {
    Document d = pages.clone();
    const auto report = xfdf::import(d, bytes_of(xfdf));
    if (!report || report->comments != 10000) state.SkipWithError("the import failed");
  }
  state.counters["comments"] = 10000;
}
BENCHMARK(BM_ImportComments)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

constexpr int kSmallFormPages = 10;

const Sample& small_form() {
  static const Sample s([] { return make_form(kSmallFormPages); });
  return s;
}

// New values for every field of the 1,000-field form, as nested XFDF: each
// field its number, which the range checks of every fourth field accept.
const fs::path& values_file() {
  static const fs::path path = [] {
    std::string xfdf = "<?xml version=\"1.0\"?>\n<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><fields>\n";
    for (int p = 0; p < kSmallFormPages; ++p) {
      xfdf += "<field name=\"p" + std::to_string(p) + "\">";
      for (int i = 0; i < kFieldsPerPage; ++i)
        xfdf += "<field name=\"f" + std::to_string(i) + "\"><value>" + std::to_string(i) + "</value></field>";
      xfdf += "</field>\n";
    }
    xfdf += "</fields></xfdf>\n";
    const fs::path out = small_form().dir / "values.xfdf";
    write_file(out, bytes_of(xfdf));
    return out;
  }();
  return path;
}

// Read both files, import, write the filled form, as doc_open,
// doc_import_data and doc_save do.
void BM_ImportValues(benchmark::State& state) {
  const Sample& s = small_form();
  const fs::path data = values_file();
  for (auto _ : state) {
    Document d = Document::open(read_file(s.input)).value();
    const SharedBuffer values = read_file(data);
    const auto report = xfdf::import(d, values->span());
    if (!report || report->fields != 1000) {
      const std::string why = report ? std::to_string(report->fields) + " values set, " +
                                           std::to_string(report->not_set.size()) + " refused"
                                     : report.error().display();
      state.SkipWithError(("the import failed: " + why).c_str());
      break;
    }
    write_file(s.dir / "ours.pdf", cos::writer::write_full(d, {}).value());
  }
  state.counters["values"] = 1000;
}

void BM_PdftkFillForm(benchmark::State& state) {
  const Sample& s = small_form();
  const fs::path data = values_file();
  for (auto _ : state)
    run_peer(state, {"pdftk", s.input.string(), "fill_form", data.string(), "output", (s.dir / "pdftk.pdf").string()});
}

// Taking turns, so that both see the same load.
BENCHMARK(BM_ImportValues)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PdftkFillForm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ImportValues)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PdftkFillForm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ImportHostileFdf(benchmark::State& state) {
  std::string fdf =
      "%FDF-1.2\n1 0 obj\n<< /FDF << /Annots [<< /Subtype /Square /Rect [0 0 9 9] /Page 0 /Fan 2 0 R >>] >> "
      ">>\nendobj\n";
  for (int level = 2; level < 18; ++level) {
    fdf += std::to_string(level) + " 0 obj\n[";
    for (int i = 0; i < 10; ++i) fdf += std::to_string(level + 1) + " 0 R ";
    fdf += "]\nendobj\n";
  }
  fdf += "18 0 obj\n1\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
  const Document pages = blank_pages(1);
  for (auto _ : state) {
    Document d = pages.clone();
    benchmark::DoNotOptimize(xfdf::import(d, bytes_of(fdf)).has_value());
  }
}
BENCHMARK(BM_ImportHostileFdf)->Unit(benchmark::kMillisecond);

// A one-page document and the XFDF file of `count` comments on its page;
// the script opens the one, imports the other and, when asked, lists the
// comments or saves the document.
enum class After { Nothing, List, Save };
std::string one_page_import_script(const tavrel::bench::Folder& folder, std::size_t count, After after) {
  const std::string pdf = (folder.path / "page.pdf").string(), data = (folder.path / "comments.xfdf").string();
  const bool written = tavrel::bench::write_pdf(pdf, 3, [](std::size_t num) -> std::string {
    if (num == 1) return "<< /Type /Catalog /Pages 2 0 R >>";
    if (num == 2) return "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";
  });
  std::FILE* f = std::fopen(data.c_str(), "w");
  if (!written || f == nullptr) return {};
  std::fputs("<?xml version=\"1.0\"?>\n<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><annots>\n", f);
  std::fputs(
      "<square page=\"0\" rect=\"100,700,200,750\" name=\"r0\" title=\"Ann\"><contents>first</contents></square>\n", f);
  for (std::size_t i = 1; i < count; ++i) {
    const std::size_t y = 20 + i % 700;
    const std::string name = "r" + std::to_string(i % 1000 == 0 ? i - 10 : i);
    const std::string parent = "r" + std::to_string(i % 2 ? 0 : i - 1);
    std::fprintf(f,
                 "<text page=\"0\" rect=\"300,%zu,320,%zu\" name=\"%s\" inreplyto=\"%s\" title=\"Bo\">"
                 "<contents>reply %zu</contents></text>\n",
                 y, y + 20, name.c_str(), parent.c_str(), i);
  }
  std::fputs("</annots></xfdf>\n", f);
  if (std::fclose(f) != 0) return {};
  std::string steps = tavrel::bench::open_step(pdf) +
                      ", {\"tool\": \"doc_import_data\", \"args\": {\"doc\": 1, \"path\": \"" + data + "\"}}";
  if (after == After::List) steps += ", {\"tool\": \"comment_list\", \"args\": {\"doc\": 1}}";
  if (after == After::Save)
    steps += ", {\"tool\": \"doc_save\", \"args\": {\"doc\": 1, \"path\": \"" + (folder.path / "saved.pdf").string() +
             "\"}}";
  return tavrel::bench::script(folder, "import.json", steps);
}

// Against `xmllint --noout` reading the same XFDF file, in the same run
// (bound 10 s and 1 GiB).
void BM_ConsoleImportOfOnePageReplies(benchmark::State& state) {
  const std::string cli = tavrel::bench::cli(TAVREL_CLI);
  {
    tavrel::bench::Folder tenth("tavrel-bench-import");
    tavrel::bench::check_digest(state, cli, one_page_import_script(tenth, 20'000, After::List), 8485668512674816784ull);
  }
  tavrel::bench::Folder folder("tavrel-bench-import");
  const std::string steps = one_page_import_script(folder, 200'000, After::Nothing);
  tavrel::bench::versus(state, {cli, "run", "--script", steps},
                        {"xmllint", "--noout", (folder.path / "comments.xfdf").string()}, std::chrono::seconds(600));
}
BENCHMARK(BM_ConsoleImportOfOnePageReplies)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same import followed by doc_save of the document, whole process: the
// save should add at most 5 s to the import, and the process stay within
// 1 GiB.
void BM_ConsoleImportOfOnePageRepliesAndSave(benchmark::State& state) {
  const std::string cli = tavrel::bench::cli(TAVREL_CLI);
  tavrel::bench::Folder folder("tavrel-bench-import");
  const std::string steps = one_page_import_script(folder, 200'000, After::Save);
  std::vector<tavrel::bench::Run> runs;
  for (auto _ : state) runs.push_back(tavrel::bench::run({cli, "run", "--script", steps}, std::chrono::seconds(600)));
  tavrel::bench::report(state, "ours", runs);
}
BENCHMARK(BM_ConsoleImportOfOnePageRepliesAndSave)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
