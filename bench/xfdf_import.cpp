// bench-deps: tavrel::xfdf tavrel::forms tavrel::cos
// Data files into documents: 10,000 comments (5,000 of them replies) of an
// XFDF file into a 100-page document; the 1,000 values of an XFDF file into
// a 1,000-field form from reading the form to writing the filled file,
// against `pdftk fill_form` on the same pair, taking turns in one run; and
// a hostile FDF comment whose arrays name the next level ten times over
// sixteen levels.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_files.h"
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

}  // namespace

BENCHMARK_MAIN();
