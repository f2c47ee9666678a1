// The view against a real render pool: a document swept page by page at
// 60 frames a second stays within every budget and settles with nothing
// pending, and gives back the rasters it kept once idle.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "canvas_fakes.h"
#include "render/request.h"

namespace tavrel::desktop {
namespace {

using Tile = render::raster::work_queue::Tile;
constexpr std::size_t kPages = 60;

// One frame as the document area makes it for `page` at zoom 1.5: the page
// and its neighbours whole, the current page's top as two tiles, the page
// panel's thumbnails, then the end of the frame.
void frame(TavrelApp& app, ui::Harness& h, std::size_t page) {
  DocView& view = app.tabs[0];
  view.clear_frame_records();
  view.page = page;
  const float scale = 1.5f * kPointsPerPdfPoint;
  const std::uint64_t key = render_key::of_scale(scale);
  std::vector<RenderRequest> made;
  for (std::size_t p = page == 0 ? 0 : page - 1; p <= std::min(page + 2, kPages - 1); ++p) {
    made.push_back(request(p, key, scale));
  }
  made.push_back(request(page, key, scale, Tile{0, 0, 1024, 1024}));
  made.push_back(request(page, key, scale, Tile{0, 1024, 1024, 560}));
  std::vector<std::size_t> visible{page};
  if (page + 1 < kPages) visible.push_back(page + 1);
  view.plan_page_requests(made, visible, scale, key, false);
  for (std::size_t p = page < 10 ? 0 : page - 10; p < std::min(page + 10, kPages); ++p) {
    view.need_thumbnail(p, p + 2 >= page && p <= page + 2);
  }
  app.finish_render_frame(h.ctx());
}

void expect_within_budgets(const DocView& view) {
  const RasterMemory m = view.raster_memory();
  EXPECT_LE(m.page_bytes, kPageImageBudget);
  EXPECT_LE(m.page_count, kMaxPageImages);
  EXPECT_LE(m.tile_bytes, kTileBudget);
  EXPECT_LE(m.thumbnail_bytes, kThumbnailBudget);
  EXPECT_LE(m.thumbnail_demand, kMaxThumbnailDemand);
  // Tiles only of the current page and two on each side.
  for (const auto& [id, tex] : view.tiles)
    EXPECT_LE(id.page > view.page ? id.page - view.page : view.page - id.page, 2u);
}

TEST(CanvasPool, ASweepAtSixtyFramesASecondStaysWithinBudgetsAndSettles) {
  ui::Harness h({1280, 800}, 1.0f);
  testing::RecordingApp app;
  const auto id =
      app.session.open("sweep.pdf", std::nullopt,
                       testing::content_pdf(static_cast<int>(kPages), 612, 792,
                                            "0 0 1 rg 72 72 300 400 re f 1 0 0 RG 4 w 72 720 m 540 720 l S"),
                       std::nullopt);
  ASSERT_TRUE(id);
  app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
  app.active = 0;
  const DocView& view = app.tabs[0];

  using Clock = std::chrono::steady_clock;
  const auto frame_time = std::chrono::microseconds(16'667);
  constexpr int kFrames = 600;
  auto next = Clock::now();
  for (int f = 0; f < kFrames; ++f) {
    // Down the document in five seconds and back up in five.
    const int step = f < kFrames / 2 ? f : kFrames - 1 - f;
    const std::size_t page = static_cast<std::size_t>(step) * (kPages - 1) / (kFrames / 2 - 1);
    frame(app, h, page);
    expect_within_budgets(view);
    next += frame_time;
    std::this_thread::sleep_until(next);
  }
  // Resting on the first page, everything wanted arrives and nothing stays
  // queued.
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < deadline) {
    frame(app, h, 0);
    expect_within_budgets(view);
    if (view.pending_requests.empty()) break;
    std::this_thread::sleep_for(frame_time);
  }
  EXPECT_TRUE(view.pending_requests.empty());
  EXPECT_TRUE(view.page_errors.empty());
  for (std::size_t p : {0u, 1u, 2u}) EXPECT_TRUE(view.page_textures.contains(p)) << p;
  EXPECT_TRUE(view.text_layers.contains(0) && view.text_layers.contains(1));
  EXPECT_EQ(view.tiles.size(), 2u);
  // The rasters released after upload were kept for the next renders; once
  // the window is idle it holds none beside the textures.
  EXPECT_GT(render::recycled_raster_bytes(), 0u);
  app.idle();
  EXPECT_EQ(render::recycled_raster_bytes(), 0u);
}

}  // namespace
}  // namespace tavrel::desktop
