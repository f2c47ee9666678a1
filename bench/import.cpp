// bench-deps: tavrel::organize tavrel::cos
// Importing every page of a generated 2,000-page document, whose pages share
// eight embedded fonts and six images, into an empty document: read and open
// the file, copy the pages, merge duplicate resources, write the result in
// full; against `qpdf --empty --pages in.pdf -- out.pdf` on the same file.
#include <benchmark/benchmark.h>

#include <numeric>
#include <vector>

#include "bench_files.h"
#include "cos/document.h"
#include "cos/writer.h"
#include "organize/import.h"

namespace {

using namespace tavrel;
using namespace tavrel::bench;

// Sets the page objects made, the /Count of the page tree and the length of the index list handed
// to the import, so these three stay in step when it changes.
constexpr int kImportPages = 2000;

// Bytes that compress badly, so that the fonts and images weigh what real ones do.
Buffer noise(std::size_t size, std::uint32_t seed) {
  // The same seed always gives the same bytes, so the input is the same from run to run. Duplicate
  // resources are merged on import, so each font and image needs a seed of its own (0 to 7 and 100
  // to 105) to remain a separate object.
  Buffer out(size);
  for (auto& b : out) {
    // Unsigned arithmetic wraps at 32 bits, which is the modulus of this generator. The low bits
    // of such a sequence repeat after short periods, so the top byte is taken: seed 0 becomes
    // 1013904223, whose top byte is 60.
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return out;
}

Buffer make_import_file() {
  Document d = Document::new_empty();
  std::vector<std::uint32_t> fonts, images;
  for (int f = 0; f < 8; ++f) {
    // No /Filter is given, so the dictionary describes the bytes as they stand, and /Length1, the
    // length of the decoded font program, has to equal the 40000 bytes of noise.
    const std::uint32_t file = d.add(Object(Stream::from_raw(Dict{{"Length1", Object(40000)}}, noise(40000, f))));
    const std::uint32_t descriptor =
        d.add(Dict{{"Type", Object::name("FontDescriptor")},
                   {"FontName", Object::name("Face" + std::to_string(f))},
                   {"Flags", Object(32)},
                   {"FontBBox", Object(Array{Object(0), Object(-200), Object(1000), Object(900)})},
                   {"FontFile2", Object(ObjRef{file, 0})}});
    Array widths;
    // One width for each code from /FirstChar 32 to /LastChar 255, hence 224. Values run from 500
    // to 799 and shift with f: code 32 is 500 wide in font 0 and 507 - 7 + 1 = 501 in font 1.
    for (int w = 0; w < 224; ++w) widths.emplace_back(500 + (w * 7 + f) % 300);
    fonts.push_back(d.add(Dict{{"Type", Object::name("Font")},
                               {"Subtype", Object::name("TrueType")},
                               {"BaseFont", Object::name("Face" + std::to_string(f))},
                               {"FirstChar", Object(32)},
                               {"LastChar", Object(255)},
                               {"Widths", Object(std::move(widths))},
                               {"Encoding", Object::name("WinAnsiEncoding")},
                               {"FontDescriptor", Object(ObjRef{descriptor, 0})}}));
  }
  // 100 x 100 pixels of three 8-bit components take 30000 bytes, the size of the noise; a change
  // to either dimension has to change that too.
  for (int i = 0; i < 6; ++i)
    images.push_back(d.add(Object(Stream::from_raw(Dict{{"Type", Object::name("XObject")},
                                                        {"Subtype", Object::name("Image")},
                                                        {"Width", Object(100)},
                                                        {"Height", Object(100)},
                                                        {"ColorSpace", Object::name("DeviceRGB")},
                                                        {"BitsPerComponent", Object(8)}},
                                                   noise(30000, 100 + i)))));
  Array kids;
  for (int p = 0; p < kImportPages; ++p) {
    // The page number makes each content stream different. /Im1 and /F1 must match the names in
    // the resources below.
    const std::string content =
        "q 100 0 0 100 72 600 cm /Im1 Do Q BT /F1 12 Tf 72 720 Td (Page " + std::to_string(p + 1) + ") Tj ET\n";
    const std::uint32_t contents = d.add(Object(Stream::flate(Dict{}, content)));
    // Fonts repeat every 8 pages and images every 6, so a pairing recurs only after 24 pages: page
    // index 8 has font 0 again, but image 2.
    const Dict resources{{"Font", Object(Dict{{"F1", Object(ObjRef{fonts[p % 8], 0})}})},
                         {"XObject", Object(Dict{{"Im1", Object(ObjRef{images[p % 6], 0})}})}};
    kids.emplace_back(ObjRef{d.add(Dict{{"Type", Object::name("Page")},
                                        {"Parent", Object(ObjRef{1, 0})},
                                        {"MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)})},
                                        {"Resources", Object(resources)},
                                        {"Contents", Object(ObjRef{contents, 0})}}),
                             0});
  }
  // Written last because /Kids is complete only now. The pages already name object 1 as their
  // /Parent, so the tree has to go under that number.
  d.set(1, 0,
        Object(
            Dict{{"Type", Object::name("Pages")}, {"Kids", Object(std::move(kids))}, {"Count", Object(kImportPages)}}));
  return cos::writer::write_full(d, {}).value();
}

const Sample& import_sample() {
  // Built on the first call and kept until the program ends, so both benchmarks read the same
  // input and generating it is not repeated for each.
  static const Sample s(make_import_file);
  return s;
}

void BM_ImportEveryPage(benchmark::State& state) {
  const Sample& s = import_sample();
  std::vector<std::size_t> all(kImportPages);
  // Page indices count from 0, here 0 to 1999.
  std::iota(all.begin(), all.end(), 0);
  std::size_t objects = 0;
  for (auto _ : state) {
    // Reading and opening are inside the timed loop, as is the writing below, because the qpdf
    // process also does them on every run.
    const Document source = Document::open(read_file(s.input)).value();
    Document target = Document::new_empty();
    organize::import::import_pages(target, source, all, 0).value();
    objects = target.object_numbers().size();
    write_file(s.dir / "ours.pdf", cos::writer::write_full(target, {}).value());
  }
  state.counters["pages"] = kImportPages;
  state.counters["objects"] = static_cast<double>(objects);
}
// Wall time, since the work of the qpdf benchmark happens in another process, whose CPU time would
// not show in this one's.
BENCHMARK(BM_ImportEveryPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfImportEveryPage(benchmark::State& state) {
  const Sample& s = import_sample();
  for (auto _ : state)
    run_peer(state, {"qpdf", "--empty", "--pages", s.input.string(), "--", (s.dir / "qpdf.pdf").string()});
}
BENCHMARK(BM_QpdfImportEveryPage)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
