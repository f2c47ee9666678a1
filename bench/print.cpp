// bench-deps: tavrel::cos tavrel::platform fmt::fmt
// The print-ready PDF of a 2,000-page text file four to a sheet, through the
// console (`tavrel-cli run`: open and doc_print), against qpdf copying the
// same pages into a new file with its streams compressed again.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "bench_run.h"
#include "cos/writer.h"

namespace {

using namespace tavrel;

// Sets both the number of pages built and the /Count written in the page tree, so the two agree;
// four to a sheet, 2,000 pages fill 500 sheets.
constexpr int kPages = 2000;

const bench::Folder& folder() {
  static const bench::Folder f("print");
  return f;
}

// Pages of forty lines of Helvetica text each.
const std::string& text_file() {
  // The lambda runs on the first call only, so the file is built once per process and later calls
  // just return its path.
  static const std::string path = [] {
    cos::Document doc = cos::Document::new_empty();
    const std::uint32_t font = doc.add(cos::Dict{{"Type", cos::Object::name("Font")},
                                                 {"Subtype", cos::Object::name("Type1")},
                                                 {"BaseFont", cos::Object::name("Helvetica")}});
    cos::Array kids;
    for (int p = 0; p < kPages; ++p) {
      // The ' operator moves down one leading before it shows its text, so the first line sits at
      // 740 - 14 = 726 and the fortieth at 740 - 40 * 14 = 180, all inside the 792-unit page.
      std::string content = "BT /F1 11 Tf 72 740 Td 14 TL\n";
      for (int line = 0; line < 40; ++line)
        content += fmt::format("(Page {} line {}: the quick brown fox jumps over the lazy dog) '\n", p + 1, line + 1);
      content += "ET\n";
      const std::uint32_t stream = doc.add(cos::Object(cos::Stream::flate(cos::Dict{}, content)));
      const cos::Dict page{
          {"Type", cos::Object::name("Page")},
          {"Parent", cos::Object(cos::ObjRef{1, 0})},
          {"MediaBox", cos::Object(cos::Array{0, 0, 612, 792})},
          {"Resources",
           cos::Object(cos::Dict{{"Font", cos::Object(cos::Dict{{"F1", cos::Object(cos::ObjRef{font, 0})}})}})},
          {"Contents", cos::Object(cos::ObjRef{stream, 0})}};
      kids.push_back(cos::Object(cos::ObjRef{doc.add(page), 0}));
    }
    // Every page already names object 1 as its parent; it is filled in last because /Kids needs
    // the number of each added page.
    doc.set(1, 0,
            cos::Object(cos::Dict{{"Type", cos::Object::name("Pages")},
                                  {"Count", cos::Object::integer(kPages)},
                                  {"Kids", cos::Object(std::move(kids))}}));
    const std::string file = (folder().path / "text.pdf").string();
    auto bytes = cos::writer::write_full(doc, {});
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (f && bytes) std::fwrite(bytes->data(), 1, bytes->size(), f);
    if (f) std::fclose(f);
    return file;
  }();
  return path;
}

void BM_PrintFourUpThroughTheConsole(benchmark::State& state) {
  const std::string& in = text_file();
  const std::string out = (folder().path / "sheets.pdf").string();
  // Doubled braces come out of fmt as single ones. The print step's "doc": 1 means the document
  // that the first step opens. The output path goes into the JSON unescaped, so it must hold no
  // quote or backslash.
  const std::string steps = bench::script(
      folder(), "print.json",
      bench::open_step(in) + fmt::format(R"(, {{"tool": "doc_print", "args": {{"doc": 1, "layout": "multiple", )"
                                         R"("per_sheet": 4, "path": "{}"}}}})",
                                         out));
  // Without --recompress-flate qpdf would keep streams that are already Flate as they are, and
  // compression would drop out of its time.
  bench::versus(state, {bench::cli(TAVREL_CLI), "run", "--script", steps},
                {"qpdf", "--recompress-flate", "--empty", "--pages", in, "--", (folder().path / "qpdf.pdf").string()});
}
// Wall time, because the work is done by launched commands, which this thread's CPU time would
// miss.
BENCHMARK(BM_PrintFourUpThroughTheConsole)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
