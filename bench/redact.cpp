// bench-deps: tavrel::redact tavrel::cos tavrel::content tavrel::platform tavrel::automation
// Removing 100,000 redaction marks with their pop-ups (1,000 pages of 100
// each) from a generated file, from opening it on (most of it is loading the
// 200,000 objects), and from a document already loaded; 200,000 marks made
// to be costly (half with pop-ups, three with a million-number /QuadPoints, a
// page naming one mark 100,000 times) cleared from opening on, with the peak
// memory, and the same at a hundredth of the size; and each built-in search
// pattern over a megabyte of adversarial text: a million digits, "a@"
// repeated, and a month name followed by a million spaces. No peer tool does
// either, so the figures are absolute. The content interpreter over 200,000
// glyphs (2,000 lines of 100) under 500 marks, in redaction and in counting
// mode, beside parsing the same content alone as the floor it builds on.
// Pixel clearing of an 8192 x 8192 RGB Flate image under a band 100 pixels
// high, with the peak memory against the image's samples, beside decoding
// the same image alone (the floor: it must be decoded and written again).
// hidden_scan: doc_hidden_info on an open 500-page text document (every
// page read by the content interpreter for hidden text), against
// `pdftotext` on the same file. apply: five marks on each of 200 text pages
// applied and verified (each page read twice, overlays drawn), on a cheap
// copy of the loaded document each time; BM_Interpret beside it is the
// floor of one reading.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "automation/automation.h"
#include "bench_files.h"
#include "bench_run.h"
#include "content/op.h"
#include "peak_memory.h"
#include "redact/apply.h"
#include "redact/image.h"
#include "redact/interp.h"
#include "redact/marks.h"
#include "redact/patterns.h"

namespace {

using namespace tavrel;
using namespace tavrel::bench;

constexpr int kMarkPages = 1000;
constexpr int kMarksPerPage = 100;

Buffer make_marked() {
  Document d = Document::new_empty();
  Array kids;
  for (int p = 0; p < kMarkPages; ++p) {
    const std::uint32_t page = d.add(Dict{});
    Array annots;
    for (int i = 0; i < kMarksPerPage; ++i) {
      const double y = 700 - i * 6;
      const ObjRef mark{d.add(Dict{{"Type", Object::name("Annot")},
                                   {"Subtype", Object::name("Redact")},
                                   {"Rect", Object(Array{Object(72), Object(y), Object(300), Object(y + 5)})},
                                   {"QuadPoints", Object(Array{Object(72), Object(y + 5), Object(300), Object(y + 5),
                                                               Object(72), Object(y), Object(300), Object(y)})},
                                   {"IC", Object(Array{Object(0), Object(0), Object(0)})},
                                   {"OverlayText", Object::string("(b)(6)")},
                                   {"DA", Object::string("/Helv 0 Tf 1 0 0 rg")},
                                   {"P", Object(ObjRef{page, 0})}}),
                        0};
      const ObjRef popup{d.add(Dict{{"Type", Object::name("Annot")},
                                    {"Subtype", Object::name("Popup")},
                                    {"Parent", Object(mark)},
                                    {"Rect", Object(Array{Object(400), Object(y), Object(500), Object(y + 50)})}}),
                         0};
      annots.emplace_back(mark);
      annots.emplace_back(popup);
    }
    d.set(page, 0,
          Object(Dict{{"Type", Object::name("Page")},
                      {"Parent", Object(ObjRef{1, 0})},
                      {"MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)})},
                      {"Annots", Object(std::move(annots))}}));
    kids.emplace_back(ObjRef{page, 0});
  }
  d.set(
      1, 0,
      Object(Dict{{"Type", Object::name("Pages")}, {"Kids", Object(std::move(kids))}, {"Count", Object(kMarkPages)}}));
  return cos::writer::write_full(d, {}).value();
}

void BM_ClearMarks(benchmark::State& state) {
  static const Sample s(make_marked);
  const SharedBuffer bytes = read_file(s.input);
  for (auto _ : state) {
    Document d = Document::open(bytes).value();
    const auto cleared = redact::clear_marks(d);
    if (!cleared || *cleared != kMarkPages * kMarksPerPage) state.SkipWithError("wrong mark count");
  }
  state.counters["marks"] = kMarkPages * kMarksPerPage;
}
BENCHMARK(BM_ClearMarks)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same on a copy of a document whose objects are already loaded (copies
// share the loaded objects), as in the engine, whose edits run on a copy of
// the open document.
void BM_ClearMarksLoaded(benchmark::State& state) {
  static const Sample s(make_marked);
  const Document base = Document::open(read_file(s.input)).value();
  if (redact::marks(base).size() != kMarkPages * kMarksPerPage) state.SkipWithError("wrong mark count");
  for (auto _ : state) {
    Document d = base.clone();
    const auto cleared = redact::clear_marks(d);
    if (!cleared || *cleared != kMarkPages * kMarksPerPage) state.SkipWithError("wrong mark count");
  }
  state.counters["marks"] = kMarkPages * kMarksPerPage;
}
BENCHMARK(BM_ClearMarksLoaded)->Unit(benchmark::kMillisecond)->UseRealTime();

// `marks` marks, 100 a page, every second one with a pop-up; the first
// three with `quad_numbers` numbers of /QuadPoints; then a page naming mark
// `repeated` (the fourth by default) `repeats` times.
Buffer make_hostile_marks(int marks, int quad_numbers, int repeats, int repeated = 3) {
  Document d = Document::new_empty();
  Array kids;
  const auto add_page = [&](Array annots) {
    const std::uint32_t page = d.add(Dict{{"Type", Object::name("Page")},
                                          {"Parent", Object(ObjRef{1, 0})},
                                          {"MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)})},
                                          {"Annots", Object(std::move(annots))}});
    kids.emplace_back(ObjRef{page, 0});
  };
  std::optional<ObjRef> fourth;
  Array annots;
  for (int i = 0; i < marks; ++i) {
    const double y = 700 - (i % 100) * 6;
    Array quads{Object(72), Object(y + 5), Object(300), Object(y + 5), Object(72), Object(y), Object(300), Object(y)};
    if (i < 3)
      for (int n = 8; n < quad_numbers; ++n) quads.emplace_back(n % 600);
    const ObjRef mark{d.add(Dict{{"Type", Object::name("Annot")},
                                 {"Subtype", Object::name("Redact")},
                                 {"Rect", Object(Array{Object(72), Object(y), Object(300), Object(y + 5)})},
                                 {"QuadPoints", Object(std::move(quads))},
                                 {"IC", Object(Array{Object(0), Object(0), Object(0)})},
                                 {"OverlayText", Object::string("(b)(6)")}}),
                      0};
    if (i == repeated) fourth = mark;
    annots.emplace_back(mark);
    if (i % 2 == 0)
      annots.emplace_back(
          ObjRef{d.add(Dict{{"Type", Object::name("Annot")},
                            {"Subtype", Object::name("Popup")},
                            {"Parent", Object(mark)},
                            {"Rect", Object(Array{Object(400), Object(y), Object(500), Object(y + 50)})}}),
                 0});
    if (i % 100 == 99 || i + 1 == marks) add_page(std::exchange(annots, Array{}));
  }
  add_page(Array(static_cast<std::size_t>(repeats), Object(*fourth)));
  d.set(1, 0,
        Object(Dict{{"Type", Object::name("Pages")},
                    {"Kids", Object(kids)},
                    {"Count", Object(static_cast<std::int64_t>(kids.size()))}}));
  return cos::writer::write_full(d, {}).value();
}

// Arguments: the marks, the numbers of the three long /QuadPoints, the
// repeats of one mark. Every mark is cleared, and counted once.
void BM_ClearHostileMarks(benchmark::State& state) {
  const SharedBuffer bytes = std::make_shared<const Buffer>(make_hostile_marks(
      static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2))));
  double peak = 0;
  for (auto _ : state) {
    const bench::PeakMemory memory;
    Document d = Document::open(bytes).value();
    const auto cleared = redact::clear_marks(d);
    peak = std::max(peak, memory.mib());
    state.PauseTiming();
    if (!cleared || *cleared != static_cast<std::size_t>(state.range(0))) state.SkipWithError("wrong mark count");
    if (!redact::marks(d).empty()) state.SkipWithError("marks left");
    state.ResumeTiming();
  }
  state.counters["marks"] = static_cast<double>(state.range(0));
  state.counters["peak_mib"] = peak;
}
BENCHMARK(BM_ClearHostileMarks)
    ->Args({2000, 10000, 1000})
    ->Args({200000, 1000000, 100000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The console's whole path, `tavrel-cli run --script` of doc_open,
// redact_clear and doc_save to the file's own path, on a fresh copy of a
// hostile file each time, with the process's peak memory. Arguments as for
// make_hostile_marks: 200,000 marks (half with pop-ups), and four marks of
// which the first, with a million /QuadPoints numbers, a second page names
// 100,000 times.
void BM_ConsoleClearHostileMarks(benchmark::State& state) {
  const Folder folder("tavrel-bench-redact-clear");
  const Buffer made = make_hostile_marks(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                         static_cast<int>(state.range(2)), static_cast<int>(state.range(3)));
  const std::filesystem::path source = folder.path / "source.pdf";
  const std::filesystem::path copy = folder.path / "copy.pdf";
  write_file(source, made);
  const std::string steps = script(folder, "clear.json",
                                   open_step(copy.string()) +
                                       ", {\"tool\": \"redact_clear\", \"args\": {\"doc\": 1}}"
                                       ", {\"tool\": \"doc_save\", \"args\": {\"doc\": 1}}");
  std::vector<Run> runs;
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ec;
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing, ec);
    state.ResumeTiming();
    runs.push_back(run({cli(TAVREL_CLI), "run", "--script", steps}));
  }
  report(state, "console", runs);
}
BENCHMARK(BM_ConsoleClearHostileMarks)
    ->Args({200000, 8, 0, 3})
    ->Args({4, 1000000, 100000, 0})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

constexpr std::size_t kMegabyte = 1'000'000;

std::u32string adversarial(int kind) {
  switch (kind) {
    case 0: return std::u32string(kMegabyte, U'7');
    case 1: {
      std::u32string text;
      while (text.size() < kMegabyte) text += U"a@";
      return text;
    }
    default: return U"January" + std::u32string(kMegabyte, U' ');
  }
}

// Arguments: the pattern, then the text (0 digits, 1 "a@", 2 a month and
// spaces).
void BM_Find(benchmark::State& state) {
  const redact::patterns::Pattern pattern(static_cast<redact::patterns::Pattern::Value>(state.range(0)));
  const std::u32string text = adversarial(static_cast<int>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(redact::patterns::find(pattern, text).size());
  state.SetLabel(std::string(pattern.id()));
}
BENCHMARK(BM_Find)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

constexpr int kLines = 2000;
constexpr int kGlyphsPerLine = 100;
constexpr int kContentMarks = 500;

// Lines 10 units apart of 100 glyphs 5 units wide; each mark covers ten
// glyphs of four lines.
std::string glyph_content() {
  std::string content = "BT /F1 10 Tf\n";
  const std::string line(kGlyphsPerLine, 'x');
  for (int i = 0; i < kLines; ++i) content += "1 0 0 1 0 " + std::to_string(i * 10) + " Tm (" + line + ") Tj\n";
  return content + "ET\n";
}

std::vector<redact::Rect> glyph_marks() {
  std::vector<redact::Rect> marks;
  for (int k = 0; k < kContentMarks; ++k) {
    const double y = k * 40.0;
    const double x = 50.0 * (k % 9);
    marks.push_back({x + 1, y - 5, x + 49, y + 35});
  }
  return marks;
}

// Argument: 0 redaction, 1 counting.
void BM_Interpret(benchmark::State& state) {
  const std::string text = glyph_content();
  const std::vector<cos::Buffer> streams{cos::Buffer(text.begin(), text.end())};
  const Dict resources{{"Font", Object(Dict{{"F1", Object(Dict{{"Type", Object::name("Font")},
                                                               {"Subtype", Object::name("Type1")},
                                                               {"BaseFont", Object::name("Helvetica")},
                                                               {"FirstChar", Object(120)},
                                                               {"Widths", Object(Array{Object(500)})}})}})}};
  const std::vector<redact::Rect> marks = glyph_marks();
  Document doc = Document::new_empty();
  std::uint64_t removed = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    redact::Tally tally;
    redact::interp::Scope scope(tally);
    scope.rects = marks;
    scope.count_only = state.range(0) == 1;
    const auto out = redact::interp::process(doc, scope, streams, resources, content::Matrix::identity());
    removed = tally.glyphs_removed;
    found = out.found;
    benchmark::DoNotOptimize(out.streams.size());
  }
  state.counters["glyphs_removed"] = static_cast<double>(removed);
  state.counters["found"] = static_cast<double>(found);
  state.SetLabel(state.range(0) == 1 ? "counting" : "redaction");
}
BENCHMARK(BM_Interpret)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kApplyPages = 200;

// 200 pages of 40 lines of text, each with five marks over parts of five
// lines.
Document marked_text() {
  Document d = Document::new_empty();
  const ObjRef font{
      d.add(Dict{
          {"Type", Object::name("Font")}, {"Subtype", Object::name("Type1")}, {"BaseFont", Object::name("Helvetica")}}),
      0};
  std::string text = "BT /F1 10 Tf 14 TL 50 750 Td\n";
  for (int i = 0; i < 40; ++i)
    text += "(Line " + std::to_string(i) + " of a page with words to keep and to redact) '\n";
  text += "ET\n";
  Array kids;
  for (int p = 0; p < kApplyPages; ++p) {
    const ObjRef contents{d.add(Object(cos::Stream::flate(Dict{}, text))), 0};
    const std::uint32_t page = d.add(Dict{});
    Array annots;
    for (int m = 0; m < 5; ++m) {
      const double y = 730 - m * 112;
      annots.emplace_back(
          ObjRef{d.add(Dict{{"Type", Object::name("Annot")},
                            {"Subtype", Object::name("Redact")},
                            {"Rect", Object(Array{Object(100), Object(y), Object(250), Object(y + 12)})},
                            {"IC", Object(Array{Object(0), Object(0), Object(0)})},
                            {"OverlayText", Object::string("(b)(6)")}}),
                 0});
    }
    d.set(page, 0,
          Object(Dict{{"Type", Object::name("Page")},
                      {"Parent", Object(ObjRef{1, 0})},
                      {"MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)})},
                      {"Resources", Object(Dict{{"Font", Object(Dict{{"F1", Object(font)}})}})},
                      {"Contents", Object(contents)},
                      {"Annots", Object(std::move(annots))}}));
    kids.emplace_back(ObjRef{page, 0});
  }
  d.set(
      1, 0,
      Object(Dict{{"Type", Object::name("Pages")}, {"Kids", Object(std::move(kids))}, {"Count", Object(kApplyPages)}}));
  return d;
}

void BM_Apply(benchmark::State& state) {
  const Document loaded = marked_text();
  std::uint64_t glyphs = 0;
  for (auto _ : state) {
    Document copy = loaded.clone();
    auto tally = redact::apply(copy);
    if (!tally) {
      state.SkipWithError(tally.error().display().c_str());
      return;
    }
    glyphs = tally->glyphs_removed;
  }
  state.counters["glyphs_removed"] = static_cast<double>(glyphs);
}
BENCHMARK(BM_Apply)->Name("apply")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseContent(benchmark::State& state) {
  const std::string text = glyph_content();
  for (auto _ : state) benchmark::DoNotOptimize(content::parse(text).ops.size());
}
BENCHMARK(BM_ParseContent)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr std::uint64_t kSide = 8192;

// Samples that compress about as well as a scan: a gradient with noise.
const cos::Stream& big_image() {
  static const cos::Stream image = [] {
    std::vector<std::uint8_t> samples(kSide * kSide * 3);
    std::uint32_t noise = 1;
    for (std::uint64_t y = 0; y < kSide; ++y)
      for (std::uint64_t x = 0; x < kSide; ++x) {
        noise = noise * 1103515245u + 12345u;
        std::uint8_t* p = &samples[(y * kSide + x) * 3];
        p[0] = static_cast<std::uint8_t>(x / 32);
        p[1] = static_cast<std::uint8_t>(y / 32);
        p[2] = static_cast<std::uint8_t>((x + y) / 64 + (noise >> 29));
      }
    return cos::Stream::flate(Dict{{"Type", Object::name("XObject")},
                                   {"Subtype", Object::name("Image")},
                                   {"Width", Object(static_cast<std::int64_t>(kSide))},
                                   {"Height", Object(static_cast<std::int64_t>(kSide))},
                                   {"ColorSpace", Object::name("DeviceRGB")},
                                   {"BitsPerComponent", Object(8)}},
                              samples);
  }();
  return image;
}

void BM_ClearImage(benchmark::State& state) {
  const cos::Stream& image = big_image();
  const Document doc = Document::new_empty();
  // One unit a pixel; the band covers rows 4000 to 4099.
  const content::Matrix placement{static_cast<double>(kSide), 0, 0, static_cast<double>(kSide), 0, 0};
  const std::vector<redact::Rect> band{{0, 4092, static_cast<double>(kSide), 4192}};
  double peak = 0;
  for (auto _ : state) {
    const bench::PeakMemory memory;
    const auto out = redact::image::clear(doc, image, placement, band);
    peak = std::max(peak, memory.mib());
    if (!out || !*out) state.SkipWithError("the image was not cleared");
  }
  const double samples_mib = static_cast<double>(kSide * kSide * 3) / (1024.0 * 1024.0);
  state.counters["peak_mib"] = peak;
  state.counters["peak_per_samples"] = peak / samples_mib;
}
BENCHMARK(BM_ClearImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Argument 0: a caller that knows nothing of the size (the output past
// 64 MiB is counted, then inflated again); 1: the size known, as clearing
// knows it.
void BM_DecodeImage(benchmark::State& state) {
  const cos::Stream& image = big_image();
  const std::uint64_t expect = state.range(0) ? kSide * kSide * 3 : 0;
  for (auto _ : state) benchmark::DoNotOptimize(image.decoded_within(redact::image::kDecodeBound, expect)->size());
}
BENCHMARK(BM_DecodeImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

constexpr int kScanPages = 500;

Buffer make_scan_file() { return text_pages(kScanPages); }

const Sample& scan_sample() {
  static const Sample s(make_scan_file);
  return s;
}

void BM_HiddenScan(benchmark::State& state) {
  automation::Automation a;
  if (!a.call("doc_open", json::Object{{"path", scan_sample().input.string()}})) state.SkipWithError("doc_open failed");
  const json::Value args = json::Object{{"doc", 1}};
  for (auto _ : state) {
    auto r = a.call("doc_hidden_info", args);
    if (!r) state.SkipWithError(r.error().display().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.counters["pages"] = kScanPages;
}
BENCHMARK(BM_HiddenScan)->Name("hidden_scan")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HiddenScanPdftotext(benchmark::State& state) {
  const Sample& s = scan_sample();
  for (auto _ : state)
    run_peer(state, {"pdftotext", "-q", "-enc", "UTF-8", s.input.string(), (s.dir / "text.txt").string()});
}
BENCHMARK(BM_HiddenScanPdftotext)->Name("hidden_scan/pdftotext")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
