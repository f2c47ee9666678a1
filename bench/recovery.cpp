// bench-deps: tavrel_desktop
// The recovery autosave of a 200 MiB document with a rotated page, which
// runs on the window's thread inside one frame: `TavrelApp::autosave_now`
// (snapshot and description, both atomic and private) against the atomic
// writer alone on the same bytes into the same folder. The autosave should
// stay within 1.5 times the writer; its time is the frame's stall.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/tavrel_app.h"
#include "cos/bytes.h"
#include "engine_fixture.h"
#include "platform/atomic_write.h"

using namespace tavrel;

namespace {

namespace fs = std::filesystem;

// A one-page document carrying a 200 MiB stream, written once per run.
struct LargeDocument {
  fs::path folder;
  fs::path file;
  LargeDocument() {
    char pattern[] = "/tmp/tavrel-bench-recovery-XXXXXX";
    folder = ::mkdtemp(pattern);
    file = folder / "large.pdf";
    const std::string payload(200u << 20, 'x');
    const cos::SharedBuffer pdf = engine::testing::pdf_of(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /PieceInfo 4 0 R >>",
         "<< /Length " + std::to_string(payload.size()) + " >>\nstream\n" + payload + "\nendstream"},
        "/Root 1 0 R");
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(pdf->data()), static_cast<std::streamsize>(pdf->size()));
  }
  ~LargeDocument() { fs::remove_all(folder); }
};

const LargeDocument& large() {
  static const LargeDocument doc;
  return doc;
}

// The app with the document open and its first page rotated.
struct Opened {
  desktop::TavrelApp app{platform::DesktopTheme()};
  engine::DocId id;
  Opened() {
    app.enable_recovery(desktop::RecoveryStore(large().folder / "Recovery"));
    app.open_path(large().file.string());
    id = app.tabs.at(0).doc_id;
  }
  void change() { (void)app.apply_edit(engine::Edit::RotatePages{{0}, 90}); }
};

void BM_AutosaveOfA200MiBDocument(benchmark::State& state) {
  Opened opened;
  for (auto _ : state) {
    state.PauseTiming();
    opened.change();
    state.ResumeTiming();
    opened.app.autosave_now();
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * opened.app.session.get(opened.id)->bytes->size()));
}
BENCHMARK(BM_AutosaveOfA200MiBDocument)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AtomicWriterOnTheSameBytes(benchmark::State& state) {
  Opened opened;
  opened.change();
  const cos::SharedBuffer bytes = opened.app.session.get(opened.id)->bytes;
  platform::AtomicOptions options;
  options.always_private = true;
  for (auto _ : state) {
    auto written = platform::write_staged(
        large().folder / "plain.pdf", [&](int fd) { return bytes->write_to(fd); }, options);
    if (!written) state.SkipWithError("the writer failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}
BENCHMARK(BM_AtomicWriterOnTheSameBytes)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
