// bench-deps: tavrel_desktop
// The window's eraser on a drawing of a million points, as a user meets it:
// the file opened from its path, the page fitted, drawn and its comments
// listed by the window's frames, then the eraser dragged up the page near
// its left edge, across the drawing. Two drawings: one zig-zagging across
// 500 points and one along a sine with its points 0.0005 points apart; both
// are refused ("the drawing is too large to erase"). Timed: the drag's
// frames, the release among them applying the erase (release_ms alone);
// each should take under 100 ms. The opening and the frames before the drag
// are reported beside it, and the drawings of the most points that can be
// erased are erased the same way, as one undo step.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "annot/geometry.h"
#include "app/tavrel_app.h"
#include "canvas/area/canvas_tool.h"
#include "comments/comment_tool.h"
#include "ink_drawing.h"
#include "ui/harness.h"

using namespace tavrel;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The drawing's file in a private folder, removed at the end.
struct DrawingFile {
  fs::path folder;
  fs::path file;
  DrawingFile(std::uint64_t points, bench::InkShape shape) {
    char pattern[] = "/tmp/tavrel-bench-erase-XXXXXX";
    folder = ::mkdtemp(pattern);
    file = folder / "drawing.pdf";
    const cos::SharedBuffer pdf = bench::ink_drawing(points, shape);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(pdf->data()), static_cast<std::streamsize>(pdf->size()));
  }
  ~DrawingFile() { fs::remove_all(folder); }
};

// The window with the drawing's file open, its page fitted and shown.
struct ErasingWindow {
  ui::Harness h{{1440, 920}};
  desktop::TavrelApp app{platform::DesktopTheme()};
  ui::Rect page;
  double open_ms = 0;
  double shown_ms = 0;

  explicit ErasingWindow(const fs::path& file) {
    const auto start = Clock::now();
    app.open_path(file.string());
    open_ms = ms_since(start);
    if (app.tabs.empty()) return;
    app.tabs[0].fit = desktop::Fit::Page;
    const auto frames = Clock::now();
    for (int i = 0; i < 5; ++i) h.frame(app);
    shown_ms = ms_since(frames);
    const auto& shown = app.tabs[0].pages_on_screen;
    if (!shown.empty()) page = shown.front().second.rect;
    app.canvas_tool = {desktop::CanvasTool::Kind::Comment,
                       static_cast<std::uint32_t>(desktop::comments::CommentTool::Eraser)};
    h.frame(app);
  }
  bool ready() const { return page.width() > 0; }
  std::size_t inks() const {
    std::size_t n = 0;
    for (const auto& a : app.session.get(app.tabs[0].doc_id)->info.annotations) n += a.subtype == "Ink";
    return n;
  }
  std::size_t undo_steps() const {
    const engine::Document* d = app.session.get(app.tabs[0].doc_id);
    return d && d->editor ? d->editor->undo.size() : 0;
  }
  // Where a point of the Letter page stands on screen, the page upright.
  ui::Vec2 on_screen(double x, double y) const {
    return {page.min.x + static_cast<float>(x / 612) * page.width(),
            page.min.y + static_cast<float>((792 - y) / 792) * page.height()};
  }
  // A drag down the page near its left edge, from below both drawings to
  // above them, in ten steps: its frames, timed, and the release's alone.
  double release_ms = 0;
  double erase() {
    const ui::Vec2 from = on_screen(52.5, 80), to = on_screen(52.6, 640);
    const auto start = Clock::now();
    h.move_pointer(from);
    h.press();
    h.frame(app);
    for (int i = 1; i <= 10; ++i) {
      h.move_pointer(from + (to - from) * (static_cast<float>(i) / 10));
      h.frame(app);
    }
    h.release();
    const auto released = Clock::now();
    h.frame(app);
    release_ms = ms_since(released);
    h.frame(app);
    const double took = ms_since(start);
    h.advance_time(1);
    return took;
  }
};

void BM_WindowEraserOnADrawing(benchmark::State& state) {
  const std::uint64_t points = static_cast<std::uint64_t>(state.range(0));
  const bool refused = points > annot::kMaxErasePoints;
  const DrawingFile file(points, static_cast<bench::InkShape>(state.range(1)));
  double open_ms = 0, shown_ms = 0, release_ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ErasingWindow w(file.file);
    if (!w.ready()) return state.SkipWithError("the drawing is not shown");
    if (w.inks() != 1) return state.SkipWithError("the drawing is not listed");
    open_ms = std::max(open_ms, w.open_ms);
    shown_ms = std::max(shown_ms, w.shown_ms);
    state.ResumeTiming();
    const double took = w.erase();
    state.PauseTiming();
    state.SetIterationTime(took / 1000);
    release_ms = std::max(release_ms, w.release_ms);
    const std::string status = w.app.status.value_or("");
    if (refused && status.find("the drawing is too large to erase") == std::string::npos)
      return state.SkipWithError(("not refused: " + status).c_str());
    if (!refused && (status.find("failed") != std::string::npos || w.undo_steps() != 1))
      return state.SkipWithError(("not erased: " + status).c_str());
    state.ResumeTiming();
  }
  state.counters["points"] = static_cast<double>(points);
  state.counters["open_ms"] = open_ms;
  state.counters["shown_ms"] = shown_ms;
  state.counters["release_ms"] = release_ms;
}
BENCHMARK(BM_WindowEraserOnADrawing)
    ->Args({1'000'000, bench::ZigZag})
    ->Args({1'000'000, bench::Sine})
    ->Args({static_cast<std::int64_t>(annot::kMaxErasePoints), bench::ZigZag})
    ->Args({static_cast<std::int64_t>(annot::kMaxErasePoints), bench::Sine})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
