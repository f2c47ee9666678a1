// bench-deps: tavrel::platform
// Large scan-like documents: 100 pages, each one uncompressed RGB image of
// about 10 MB (a 1 GB file), and the same with 20 MB images (2 GB), made in
// the temporary folder and removed at the end. Whole processes, each with a
// time limit, ours and the peer's in the same run; every benchmark reports
// the median wall time and the median peak resident memory of its commands
// (from wait4; a spawned child counts this process's small peak too):
//   - `tavrel-cli info` against `pdfinfo`;
//   - `tavrel-cli render --page 50 --dpi 72` against `mutool draw -r 72`;
//   - `tavrel-cli run --script` of doc_open alone and of doc_open with ten
//     doc_set_info edits: the cost of one edit is the difference over ten;
//   - doc_open, doc_set_info and doc_save to its own path (an incremental
//     save, on a fresh copy of the file each time; the result must pass
//     `qpdf --check` and begin with the old bytes), and in turn with it a
//     plain `cp` of the file followed by `sync` of the copy;
//   - doc_open, doc_set_info and doc_save to a new path (a full rewrite)
//     against `qpdf in.pdf out.pdf`.
// Run it alone on the machine (the files need 5 GB of temporary space).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench_run.h"

namespace {

namespace fs = std::filesystem;
using tavrel::bench::Folder;
using tavrel::bench::median;
using tavrel::bench::open_step;
using tavrel::bench::report;
using tavrel::bench::Run;
using tavrel::bench::run;
using tavrel::bench::versus;

Folder& folder() {
  static Folder f("tavrel-large");
  return f;
}

// A scan-like file of 100 pages, each one image of 2048 × `rows` RGB pixels
// stored without compression (6,144 bytes a row), with an Info title and an
// /ID, as scanners write them.
std::string make_scan(int rows) {
  const fs::path path = folder().path / ("scan-" + std::to_string(rows) + ".pdf");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return {};
  std::vector<std::uint64_t> offsets;
  std::uint64_t at = 0;
  auto put = [&](const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), f);
    at += s.size();
  };
  auto begin_object = [&] {
    offsets.push_back(at);
    put(std::to_string(offsets.size()) + " 0 obj\n");
  };
  constexpr int kPages = 100;
  const std::size_t image_bytes = std::size_t{2048} * 3 * static_cast<std::size_t>(rows);
  // Written in small pieces: a child started by posix_spawn reports at least
  // this process's peak memory as its own.
  std::vector<char> piece(1 << 16);
  std::uint32_t seed = 7;
  put("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  begin_object();
  put("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  begin_object();
  std::string kids;
  for (int p = 0; p < kPages; ++p) kids += std::to_string(4 + 3 * p) + " 0 R ";
  put("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>\nendobj\n");
  begin_object();
  put("<< /Title (Scanned archive) /Producer (bench) >>\nendobj\n");
  const std::string content = "q 612 0 0 792 0 0 cm /Im0 Do Q";
  for (int p = 0; p < kPages; ++p) {
    const int page = 4 + 3 * p;
    begin_object();
    put("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(page + 1) +
        " 0 R /Resources << /XObject << /Im0 " + std::to_string(page + 2) + " 0 R >> >> >>\nendobj\n");
    begin_object();
    put("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream\nendobj\n");
    begin_object();
    put("<< /Type /XObject /Subtype /Image /Width 2048 /Height " + std::to_string(rows) +
        " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " + std::to_string(image_bytes) + " >>\nstream\n");
    for (std::size_t done = 0; done < image_bytes; done += piece.size()) {
      for (char& c : piece) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
      }
      std::fwrite(piece.data(), 1, std::min(piece.size(), image_bytes - done), f);
    }
    at += image_bytes;
    put("\nendstream\nendobj\n");
  }
  tavrel::bench::put_xref_table(
      put, offsets, at,
      "/Root 1 0 R /Info 3 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>]");
  if (std::fclose(f) != 0) return {};
  return path.string();
}

// The 1 GB file for argument 1, the 2 GB file for argument 2.
const std::string& scan(std::int64_t gigabytes) {
  static std::map<std::int64_t, std::string> made;
  auto it = made.find(gigabytes);
  if (it == made.end()) it = made.emplace(gigabytes, make_scan(gigabytes == 2 ? 3414 : 1707)).first;
  return it->second;
}

std::string script(const std::string& name, const std::string& steps) {
  return tavrel::bench::script(folder(), name, steps);
}

std::string set_title(int n) {
  return ", {\"tool\": \"doc_set_info\", \"args\": {\"doc\": 1, \"key\": \"Title\", \"value\": \"Edit " +
         std::to_string(n) + "\"}}";
}

void BM_Info(benchmark::State& state) {
  const std::string& file = scan(state.range(0));
  if (file.empty()) return state.SkipWithError("the file could not be made");
  versus(state, {TAVREL_CLI, "info", file}, {"pdfinfo", file});
}

void BM_RenderPage50(benchmark::State& state) {
  const std::string& file = scan(state.range(0));
  if (file.empty()) return state.SkipWithError("the file could not be made");
  const std::string ours = (folder().path / "ours.png").string();
  const std::string theirs = (folder().path / "theirs.png").string();
  versus(state, {TAVREL_CLI, "render", file, "--page", "50", "--dpi", "72", "--out", ours},
         {"mutool", "draw", "-r", "72", "-o", theirs, file, "50"});
}

void BM_SetInfo(benchmark::State& state) {
  const std::string& file = scan(state.range(0));
  if (file.empty()) return state.SkipWithError("the file could not be made");
  const std::string open = script("open.json", open_step(file));
  std::string steps = open_step(file);
  for (int n = 1; n <= 10; ++n) steps += set_title(n);
  const std::string edits = script("edits.json", steps);
  std::vector<Run> a, b;
  for (auto _ : state) {
    a.push_back(run({TAVREL_CLI, "run", "--script", open}));
    b.push_back(run({TAVREL_CLI, "run", "--script", edits}));
  }
  report(state, "open", a);
  report(state, "open_10_edits", b);
  state.counters["per_edit_ms"] = (state.counters["open_10_edits_ms"] - state.counters["open_ms"]) / 10;
  state.counters["per_edit_MB"] = (state.counters["open_10_edits_MB"] - state.counters["open_MB"]) / 10;
}

// Each save is followed by a plain copy of the file and a sync of the copy
// (`cp` then `sync FILE`): what the disk itself allows for the bytes a save
// must copy and make durable.
void BM_IncrementalSave(benchmark::State& state) {
  const std::string& file = scan(state.range(0));
  if (file.empty()) return state.SkipWithError("the file could not be made");
  const std::string copy = (folder().path / "copy.pdf").string();
  const std::string plain = (folder().path / "plain.pdf").string();
  const std::string steps =
      script("save.json", open_step(copy) + set_title(1) + ", {\"tool\": \"doc_save\", \"args\": {\"doc\": 1}}");
  const std::string size = std::to_string(fs::file_size(file));
  std::vector<Run> runs, copies;
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ec;
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing, ec);
    // The copy is on the disk before the save starts, so that the save does
    // not wait for its writing too.
    (void)run({"sync", copy});
    state.ResumeTiming();
    runs.push_back(run({TAVREL_CLI, "run", "--script", steps}));
    state.PauseTiming();
    if (run({"qpdf", "--check", copy}).ms < 0) state.SkipWithError("the saved file does not pass qpdf --check");
    if (run({"cmp", "-n", size, file, copy}).ms < 0) state.SkipWithError("the saved file lost the old bytes");
    copies.push_back(run({"sh", "-c", "cp \"$1\" \"$2\" && sync \"$2\"", "sh", file, plain}));
    fs::remove(plain, ec);
    state.ResumeTiming();
  }
  report(state, "ours", runs);
  report(state, "cp_sync", copies);
  std::error_code ec;
  fs::remove(copy, ec);
}

void BM_FullRewrite(benchmark::State& state) {
  const std::string& file = scan(state.range(0));
  if (file.empty()) return state.SkipWithError("the file could not be made");
  const std::string ours = (folder().path / "rewritten.pdf").string();
  const std::string theirs = (folder().path / "qpdf-out.pdf").string();
  const std::string steps =
      script("rewrite.json", open_step(file) + set_title(1) +
                                 ", {\"tool\": \"doc_save\", \"args\": {\"doc\": 1, \"path\": \"" + ours + "\"}}");
  versus(state, {TAVREL_CLI, "run", "--script", steps}, {"qpdf", file, theirs});
  if (run({"qpdf", "--check", ours}).ms < 0) state.SkipWithError("the rewritten file does not pass qpdf --check");
  std::error_code ec;
  fs::remove(ours, ec);
  fs::remove(theirs, ec);
}

BENCHMARK(BM_Info)->Arg(1)->Arg(2)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderPage50)->Arg(1)->Arg(2)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SetInfo)->Arg(1)->Arg(2)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IncrementalSave)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullRewrite)->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
