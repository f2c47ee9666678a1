// bench-deps: tavrel_desktop
// A steady frame of a document tab's rendering bookkeeping: nothing new has
// been rendered and nothing changed, yet every frame plans the page view's
// requests, builds the work list within the budgets, compares it with the
// pool's and polls for results. A 10,000-page document with full caches:
// page images up to their 128 MiB, 128 thumbnails, the current page's tiles and every page's
// text layer, an open find. The frame should stay under 1 ms.
// And a frame of the document area itself for that document at fit Width,
// scrolled to its middle with the visible pages' images cached: fit,
// placement of every page, the page pass and the planning. It should stay
// under 4 ms.
// And a frame of the page organiser over 100 and over 10,000 pages,
// scrolled to the middle: only the rows near the visible part are laid out,
// so the large document should cost at most 1.5 times the small one.
#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

#include "app/tavrel_app.h"
#include "engine_fixture.h"
#include "panels/workspace/regions.h"
#include "ui/harness.h"

using namespace tavrel;
using namespace tavrel::desktop;

namespace {

// A pool with nothing to deliver.
class IdlePool final : public RenderSource {
 public:
  void set_queue(const std::vector<RenderRequest>&) override { ++queues; }
  std::optional<render::RenderedPage> try_recv() override { return std::nullopt; }
  bool renders_inline() const override { return false; }
  std::size_t queues = 0;
};

class BenchApp : public TavrelApp {
 public:
  BenchApp() : TavrelApp(platform::DesktopTheme()) {}
  RenderSource* render_source(engine::Document&) override { return &pool; }
  IdlePool pool;
};

// A document of `pages` blank pages in the app's one, active tab.
bool open_tab(BenchApp& app, int pages, benchmark::State& state) {
  const auto id = app.session.open("big.pdf", std::nullopt, engine::testing::make_pdf(pages), std::nullopt);
  if (!id) {
    state.SkipWithError("the document did not open");
    return false;
  }
  app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
  app.active = 0;
  return true;
}

void steady_frame(benchmark::State& state) {
  constexpr int kPages = 10'000;
  constexpr std::size_t kCurrent = 5'000;
  ui::Harness h({1440, 920}, 2.0f);
  BenchApp app;
  if (!open_tab(app, kPages, state)) return;
  const auto& pages = app.session.get(app.tabs[0].doc_id)->info.pages;
  DocView& view = app.tabs[0];
  view.page = kCurrent;
  view.find = Find{};
  view.find->searched = "word";

  // What the page pass asks for: the current page and its neighbours whole,
  // the current page's visible part as tiles.
  const float scale = 2.0f * 0.75f * kPointsPerPdfPoint;
  const std::uint64_t key = render_key::of_scale(scale);
  std::vector<RenderRequest> made;
  for (std::size_t p = kCurrent - 2; p <= kCurrent + 3; ++p) made.push_back(request(p, key, scale));
  for (std::uint32_t row = 0; row < 3; ++row) {
    for (std::uint32_t col = 0; col < 2; ++col) {
      made.push_back(
          request(kCurrent, key, scale, render::raster::work_queue::Tile{col * 1024, row * 1024, 1024, 1024}));
    }
  }
  const std::size_t visible[] = {kCurrent, kCurrent + 1};

  // Full caches, each image made for what the frame asks.
  for (std::size_t p = kCurrent - 12; p < kCurrent + 12; ++p) {
    view.page_textures[p] = PageTex{h.ctx().load_texture("page", ui::ColorImage{1224, 1584, {}}), key};
  }
  for (std::uint32_t row = 0; row < 3; ++row) {
    for (std::uint32_t col = 0; col < 2; ++col) {
      view.tiles[TileId{kCurrent, key, col, row}] = h.ctx().load_texture("tile", ui::ColorImage{1024, 1024, {}});
    }
  }
  for (std::size_t p = 0; p < kPages; ++p) view.text_layers[p] = std::make_shared<const render::PageText>();
  auto want_thumbnails = [&] {
    for (std::size_t p = kCurrent - 64; p < kCurrent + 64; ++p)
      view.need_thumbnail(p, p >= kCurrent - 8 && p < kCurrent + 8);
  };
  want_thumbnails();
  for (const RenderRequest& r : view.thumbnail_requests(pages, 2.0f)) {
    view.thumbnails[r.page] = PageTex{h.ctx().load_texture("thumb", ui::ColorImage{240, 310, {}}), key_of(r)};
  }

  auto frame = [&] {
    view.plan_page_requests(made, visible, scale, key, false);
    want_thumbnails();
    app.finish_render_frame(h.ctx());
  };
  frame();
  const std::size_t queues = app.pool.queues;
  for (auto _ : state) frame();
  state.counters["set_queue"] = static_cast<double>(app.pool.queues - queues);
  state.counters["page_images"] = static_cast<double>(view.page_textures.size());
  state.counters["thumbnails"] = static_cast<double>(view.thumbnails.size());
}

void document_area_frame(benchmark::State& state) {
  constexpr int kPages = 10'000;
  ui::Harness h({1440, 920}, 2.0f);
  BenchApp app;
  if (!open_tab(app, kPages, state)) return;
  auto frame = [&] { h.frame([&](ui::Ui& ui) { canvas::document_area(app.canvas_area(), 0, ui); }); };
  frame();
  DocView& view = app.tabs[0];
  view.go_to_page(kPages / 2);
  frame();
  // The images the visible pages want, as if they had arrived.
  const std::vector<RenderRequest> wanted = view.render_requests;
  for (const RenderRequest& r : wanted) {
    if (r.text || r.tile) continue;
    view.page_textures[r.page] = PageTex{h.ctx().load_texture("page", ui::ColorImage{1224, 1584, {}}), key_of(r)};
  }
  for (auto _ : state) frame();
  state.counters["visible"] = static_cast<double>(view.visible_pages.size());
  state.counters["page"] = static_cast<double>(view.page);
}

void organizer_frame(benchmark::State& state) {
  const auto pages = static_cast<int>(state.range(0));
  ui::Harness h({1440, 920}, 2.0f);
  BenchApp app;
  if (!open_tab(app, pages, state)) return;
  DocView& view = app.tabs[0];
  view.organize = true;
  auto frame = [&] {
    h.frame([&](ui::Ui& ui) { canvas::document_area(app.canvas_area(), 0, ui); });
    app.finish_render_frame(h.ctx());
  };
  frame();
  view.grid_scroll_to = std::pair{static_cast<std::size_t>(pages / 2), 0.0f};
  frame();
  for (auto _ : state) frame();
  state.counters["thumbnails_wanted"] = static_cast<double>(view.thumbnail_demand.size());
}

}  // namespace

BENCHMARK(organizer_frame)->Arg(100)->Arg(10'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(steady_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK(document_area_frame)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
