// Render results, texture caches and their budgets, the planning of what
// the pool renders next, and the end-of-frame hand-over, against scripted
// pools and fake textures.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "canvas_fakes.h"

namespace tavrel::desktop {
namespace {

using testing::blank_texture;
using testing::pages_of;
using testing::PoolApp;
using testing::rendered;
using testing::ScriptedPool;
using Tile = render::raster::work_queue::Tile;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A texture of `mib` MiB: 1024 pixels wide.
ui::TextureHandle mib_texture(ui::Harness& h, std::uint64_t mib) {
  // A row of 1024 pixels at 4 bytes is 4 KiB, so 256 rows make one MiB.
  return blank_texture(h.ctx(), 1024, static_cast<int>(mib * 256));
}

// --- Receiving results ---

TEST(CanvasCache, OnlyResultsStillPendingAreFiled) {
  // `filed` says whether the result becomes a texture or is thrown away.
  struct Case {
    std::string name;
    float pending_scale;
    float result_scale;
    bool filed;
  };
  // A result has to match a pending request in its scale as well as in page and key. Scales are
  // compared as numbers, so NaN does not even match itself, while 0 and -0 are equal.
  const Case cases[] = {
      {"the pending request", 1.0f, 1.0f, true},
      {"the same page and key at another scale", 1.0f, 2.0f, false},
      {"a NaN scale matches nothing", kNaN, kNaN, false},
      {"0 matches -0", 0.0f, -0.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Harness h;
    DocView view(engine::DocId{1}, pages_of(5), ViewDefaults{});
    view.pending_requests = {request(3, 65536, c.pending_scale)};
    // The time since when page 3 has been waiting. Only a filed result ends the wait; a dropped
    // one leaves it running.
    view.waiting_since[3] = 1.0;
    ScriptedPool pool;
    pool.ready.push_back(rendered(request(3, 65536, c.result_scale), 4, 4));
    view.receive(h.ctx(), pool);
    EXPECT_EQ(view.page_textures.contains(3), c.filed);
    EXPECT_EQ(view.waiting_since.contains(3), !c.filed);
    // A dropped result must not leave a texture behind either.
    EXPECT_EQ(h.ctx().live_textures(), c.filed ? 1u : 0u);
  }
}

TEST(CanvasCache, TextLayersErrorsAndBadPixelCounts) {
  ui::Harness h;
  DocView view(engine::DocId{1}, pages_of(5), ViewDefaults{});
  const RenderRequest text0 = request(0, render_key::kText, 1, std::nullopt, true);
  const RenderRequest text1 = request(1, render_key::kText, 1, std::nullopt, true);
  const RenderRequest image2 = request(2, 65536, 1);
  const RenderRequest image3 = request(3, 65536, 1);
  // All four are pending, so whatever is missing afterwards was turned away for its content and
  // not as a stale result.
  view.pending_requests = {text0, text1, image2, image3};
  ScriptedPool pool;
  render::RenderedPage with_text;
  with_text.key = text0;
  with_text.text = std::make_shared<const render::PageText>();
  pool.ready.push_back(std::move(with_text));
  render::RenderedPage without;
  without.key = text1;
  // An error on a text request lands in no_text_pages, which keeps the page from being asked for
  // text again. It must not show up as a page error, since the page's image may be fine.
  without.error = "no text here";
  pool.ready.push_back(std::move(without));
  render::RenderedPage failed;
  failed.key = image2;
  failed.error = "bad page";
  pool.ready.push_back(std::move(failed));
  render::RenderedPage short_pixels = rendered(image3, 4, 4);
  // The pixels are those of a 4 × 4 image, 16 in all, while the size now claims 20. Uploading it
  // would read past the end of the pixels, so it is dropped without an entry in page_errors.
  short_pixels.height = 5;
  pool.ready.push_back(std::move(short_pixels));
  // A clock that stands still: the frame's time budget never ends the
  // receiving early, however slow the machine.
  const auto now = std::chrono::steady_clock::now();
  view.receive(h.ctx(), pool, [&] { return now; });
  EXPECT_TRUE(view.text_layers.contains(0));
  EXPECT_EQ(view.no_text_pages, std::unordered_set<std::size_t>{1});
  EXPECT_EQ(view.page_errors, (std::map<std::size_t, std::string>{{2, "bad page"}}));
  EXPECT_FALSE(view.page_textures.contains(3));
  EXPECT_EQ(h.ctx().live_textures(), 0u);
}

TEST(CanvasCache, WholePageImagesEvictTheFarthestPagesButNeverVisibleOnes) {
  struct Case {
    std::string name;
    std::set<std::size_t> visible;
    std::size_t arriving;
    std::set<std::size_t> cached_after;
  };
  // Fifteen images of 8 MiB (120 MiB), current page 5, 16 MiB arriving.
  std::set<std::size_t> all;
  for (std::size_t p = 0; p < 15; ++p) all.insert(p);
  // Builds the expected cache from the full set of fifteen pages, less those evicted, plus those
  // that arrived.
  auto without = [&](std::initializer_list<std::size_t> gone, std::initializer_list<std::size_t> added) {
    std::set<std::size_t> s = all;
    for (std::size_t p : gone) s.erase(p);
    for (std::size_t p : added) s.insert(p);
    return s;
  };
  // With 120 MiB cached and 16 arriving, dropping one 8 MiB image gives 128 and is enough. Seen
  // from page 5, page 14 is 9 away; with 14 and 13 visible, 12 is next at 7. With 11 to 14
  // visible, pages 0 and 10 are both 5 away and the lower one goes. A new image for page 3 first
  // frees its own 8 MiB, so 112 + 16 fits with no eviction.
  const Case cases[] = {
      {"the farthest page goes", {}, 20, without({14}, {20})},
      {"a visible page is passed over", {14, 13}, 20, without({12}, {20})},
      {"the lowest page goes on a tie", {14, 13, 12, 11}, 20, without({0}, {20})},
      {"replacing a page's image frees it first", {}, 3, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Harness h;
    DocView view(engine::DocId{1}, pages_of(30), ViewDefaults{});
    view.page = 5;
    for (std::size_t p : all) view.page_textures[p] = PageTex{mib_texture(h, 8), 65536};
    view.visible_pages = c.visible;
    const RenderRequest req = request(c.arriving, 131072, 2);
    view.pending_requests = {req};
    ScriptedPool pool;
    // At 4 bytes a pixel, 2048 × 2048 is 16 MiB.
    pool.ready.push_back(rendered(req, 2048, 2048));
    view.receive(h.ctx(), pool);
    std::set<std::size_t> cached;
    for (const auto& [p, tex] : view.page_textures) cached.insert(p);
    EXPECT_EQ(cached, c.cached_after);
    // The new key shows that the arriving image was filed, which for page 3 also means that it
    // took the place of the old one.
    EXPECT_EQ(view.page_textures.at(c.arriving).key, 131072u);
    EXPECT_LE(view.raster_memory().page_bytes, kPageImageBudget);
  }
}

TEST(CanvasCache, ImagesThatCannotFitAreDroppedUnlessTheirPageIsVisible) {
  struct Case {
    std::string name;
    bool thumbnail;
    bool tile;
    bool arriving_visible;
    bool filed;
  };
  // Whole pages and tiles may go over their budgets when their page is visible, because the page
  // could not be shown otherwise. Thumbnails get no such exception: the row marks page 5 visible
  // and the image is still dropped.
  const Case cases[] = {
      {"whole page, every cached page visible", false, false, false, false},
      {"whole page of a visible page", false, false, true, true},
      {"thumbnail over 24 MiB", true, false, true, false},
      {"tile past the tile budget", false, true, false, false},
      {"tile of a visible page", false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Harness h;
    DocView view(engine::DocId{1}, pages_of(10), ViewDefaults{});
    // The two visible pages hold 64 MiB each, 128 together. They fill the page budget and may not
    // be evicted, so no room can be made for a third image.
    view.visible_pages = {0, 1};
    view.page_textures[0] = PageTex{mib_texture(h, 64), 65536};
    view.page_textures[1] = PageTex{mib_texture(h, 64), 65536};
    view.thumbnails[0] = PageTex{mib_texture(h, 1), render_key::thumbnail(1)};
    view.thumbnails[1] = PageTex{mib_texture(h, 1), render_key::thumbnail(1)};
    // 120 tiles of 1 MiB each; the arriving tile's 16 MiB would bring them to 136.
    for (std::uint32_t row = 0; row < 120; ++row) view.tiles[TileId{1, 65536, 0, row}] = mib_texture(h, 1);
    if (c.arriving_visible) view.visible_pages.insert(5);
    RenderRequest req = request(5, 65536, 1);
    std::uint32_t side = 2048;  // 16 MiB
    if (c.thumbnail) {
      req = request(5, render_key::thumbnail(4), 4);
      side = 2600;  // 25.8 MiB
    }
    if (c.tile) req.tile = Tile{0, 0, side, side};
    view.pending_requests = {req};
    ScriptedPool pool;
    pool.ready.push_back(rendered(req, side, side));
    view.receive(h.ctx(), pool);
    // The check looks in the one cache that this kind of result belongs to.
    const bool filed = c.thumbnail ? view.thumbnails.contains(5)
                       : c.tile    ? view.tiles.contains(TileId{5, 65536, 0, 0})
                                   : view.page_textures.contains(5);
    EXPECT_EQ(filed, c.filed);
    // Tiles never evict; on-screen whole pages are never evicted.
    EXPECT_EQ(view.tiles.size(), 120u + (c.tile && c.filed ? 1 : 0));
    EXPECT_TRUE(view.page_textures.contains(0) && view.page_textures.contains(1));
    // The oversized thumbnail went only after every other one.
    if (c.thumbnail) {
      EXPECT_TRUE(view.thumbnails.empty());
    }
  }
}

TEST(CanvasCache, OneReceiveStopsAtEightResultsSixteenMiBOrFourMilliseconds) {
  // `per_poll` is the time the fake clock gains each time the pool is polled, and `taken` is the
  // number of results filed by a single receive.
  struct Case {
    std::string name;
    std::uint32_t side;
    bool inline_mode;
    std::chrono::milliseconds per_poll;
    std::size_t taken;
  };
  // An image of 1024 × 1024 is 4 MiB, so four of them reach 16. At 2 ms a poll, two polls reach 4
  // ms. A pool that renders on the calling thread gives one result per call, since each poll may
  // cost a whole render.
  const Case cases[] = {
      {"eight results", 4, false, std::chrono::milliseconds(0), 8},
      {"sixteen MiB", 1024, false, std::chrono::milliseconds(0), 4},
      {"four milliseconds", 4, false, std::chrono::milliseconds(2), 2},
      {"a pool rendering on this thread", 4, true, std::chrono::milliseconds(0), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Harness h;
    DocView view(engine::DocId{1}, pages_of(20), ViewDefaults{});
    ScriptedPool pool;
    pool.inline_mode = c.inline_mode;
    for (std::uint64_t p = 0; p < 12; ++p) {
      view.pending_requests.push_back(request(p, 65536, 1));
      pool.ready.push_back(rendered(view.pending_requests.back(), c.side, c.side));
    }
    // The clock moves only when the pool is polled, so the time limit is hit at the same result on
    // any machine.
    auto clock = std::chrono::steady_clock::time_point{};
    pool.on_poll = [&] { clock += c.per_poll; };
    view.receive(h.ctx(), pool, [&] { return clock; });
    EXPECT_EQ(view.page_textures.size(), c.taken);
    // Results not taken stay in the pool for a later frame; none are lost.
    EXPECT_EQ(pool.ready.size(), 12 - c.taken);
  }
}

TEST(CanvasCache, ThumbnailDemandHoldsTwoHundredFiftySixPages) {
  DocView view(engine::DocId{1}, pages_of(400), ViewDefaults{});
  // Fills the demand to its limit with odd pages urgent and even pages not, so that both kinds can
  // be displaced or refused below.
  for (std::size_t p = 0; p < 256; ++p) view.need_thumbnail(p, p % 2 == 1);
  // When the demand is full, a page that is not urgent is turned away.
  view.need_thumbnail(256, false);
  EXPECT_FALSE(view.thumbnail_demand.contains(256));
  // An urgent page displaces one that is not; here page 0 makes room, and the size stays at 256.
  view.need_thumbnail(257, true);
  EXPECT_TRUE(view.thumbnail_demand.at(257));
  EXPECT_FALSE(view.thumbnail_demand.contains(0));
  EXPECT_EQ(view.thumbnail_demand.size(), 256u);
  // Asking again for a page already held needs no room. It can raise the page to urgent, as for
  // page 2, but never lowers it, as page 3 shows next.
  view.need_thumbnail(2, true);
  EXPECT_TRUE(view.thumbnail_demand.at(2));
  view.need_thumbnail(3, false);
  EXPECT_TRUE(view.thumbnail_demand.at(3));
  // The 400 pages end at index 399, so even an urgent demand for 400 is refused.
  view.need_thumbnail(400, true);
  EXPECT_FALSE(view.thumbnail_demand.contains(400));
  // Every page urgent: an urgent demand finds no room.
  for (std::size_t p = 0; p < 300; ++p) view.need_thumbnail(p, true);
  EXPECT_EQ(view.thumbnail_demand.size(), 256u);
  EXPECT_TRUE(
      std::all_of(view.thumbnail_demand.begin(), view.thumbnail_demand.end(), [](const auto& e) { return e.second; }));
}

TEST(CanvasCache, PrintPreviewsQueueOnlyWhatIsMissing) {
  ui::Harness h;
  DocView view(engine::DocId{1}, pages_of(5), ViewDefaults{});
  // The low part of the key goes with the scale: 32768 for 0.5, as 65536 stands for 1 elsewhere in
  // these tests. A cached preview counts only under the same key.
  const std::uint64_t key = render_key::kPrint | 32768;
  view.print_previews[0] = PageTex{blank_texture(h.ctx(), 2, 2), key};
  view.print_previews[4] = PageTex{blank_texture(h.ctx(), 2, 2), key};
  view.page_errors[3] = "broken";
  // Page 0 is cached, scales of 0 and NaN are unusable, and page 3 has failed. Only the last item
  // is left to queue, and the unusable first entry for page 1 does not stand in its way.
  const std::pair<std::size_t, float> items[] = {{0, 0.5f}, {1, 0.0f}, {2, kNaN}, {3, 0.5f}, {1, 0.5f}};
  view.queue_print_previews(items);
  // Page 4 is not in the list, so its preview is let go together with its texture, which leaves
  // page 0's as the only live one.
  EXPECT_FALSE(view.print_previews.contains(4));
  EXPECT_EQ(h.ctx().live_textures(), 1u);
  ASSERT_EQ(view.render_requests.size(), 1u);
  EXPECT_TRUE(same_request(view.render_requests[0], request(1, key, 0.5f)));
}

// --- Planning the page view's requests ---

TEST(CanvasPlan, RequestsAreOrderedVisibleFirstThenByDistance) {
  DocView view(engine::DocId{1}, pages_of(20), ViewDefaults{});
  view.page = 5;
  const RenderRequest tile6 = request(6, 65536, 1, Tile{0, 0, 1024, 1024});
  // The order is deliberately wrong, with a tile ahead of its own page's image and a far page
  // ahead of near ones.
  const std::vector<RenderRequest> made{tile6, request(9, 65536, 1), request(6, 65536, 1), request(7, 65536, 1),
                                        request(4, 65536, 1)};
  const std::size_t visible[] = {6, 7};
  // The last argument is the hand tool. It keeps text requests out of the list, so only images and
  // tiles are ordered here.
  view.plan_page_requests(made, visible, 1, 65536, true);
  std::vector<std::uint64_t> order;
  for (const RenderRequest& r : view.render_requests) order.push_back(r.page);
  // Visible pages 6 and 7 lead, with the whole image of 6 ahead of its tile. Then come 4, one page
  // from the current page 5, and 9, four pages away.
  EXPECT_EQ(order, (std::vector<std::uint64_t>{6, 6, 7, 4, 9}));
  EXPECT_FALSE(view.render_requests[0].tile);
  EXPECT_TRUE(view.render_requests[1].tile);
  EXPECT_EQ(view.visible_pages, (std::set<std::size_t>{6, 7}));
}

TEST(CanvasPlan, APageErrorStandsForItsScaleWhileThePageStaysInView) {
  DocView view(engine::DocId{1}, pages_of(20), ViewDefaults{});
  const std::uint64_t one = render_key::of_scale(1.0), two = render_key::of_scale(2.0);
  const std::size_t both[] = {3, 4};
  const std::size_t three[] = {3};
  // The first plan only records the scale and the visible pages. The errors are put in afterwards,
  // as if those renders had failed.
  view.plan_page_requests({}, both, 1, one, false);
  view.page_errors = {{3, "broken"}, {4, "broken"}};
  // The same scale and view: the errors stand, and nothing asks again.
  view.plan_page_requests({}, both, 1, one, false);
  EXPECT_EQ(view.page_errors.size(), 2u);
  // Page 5 (index 4) leaves the view: shown again, it is asked for anew.
  view.plan_page_requests({}, three, 1, one, false);
  EXPECT_EQ(view.page_errors, (std::map<std::size_t, std::string>{{3, "broken"}}));
  // Another zoom asks again for every page.
  view.plan_page_requests({}, three, 2, two, false);
  EXPECT_TRUE(view.page_errors.empty());
}

TEST(CanvasPlan, TilesStayNearTheCurrentPageAndAtMostSixtyFourOtherScales) {
  ui::Harness h;
  DocView view(engine::DocId{1}, pages_of(20), ViewDefaults{});
  view.page = 5;
  const std::uint64_t now = render_key::of_scale(2.0);
  // Tiles at the present scale stay up to two pages from page 5, so 3 and 7 are the last to be
  // kept, and 2 and 8 go.
  for (std::size_t p : {2u, 3u, 5u, 7u, 8u}) view.tiles[TileId{p, now, 0, 0}] = blank_texture(h.ctx(), 1, 1);
  // Page 3 asks for no tiles: its old-scale tile goes; page 5's stay, 64
  // of them at most, the nearest scales first.
  view.tiles[TileId{3, render_key::of_scale(1.0), 0, 0}] = blank_texture(h.ctx(), 1, 1);
  // Each scale is one percent above the one before, so a higher i is farther from the present
  // scale of 2. Keeping the nearest 64 therefore means i from 1 to 64.
  for (std::uint32_t i = 1; i <= 70; ++i) {
    view.tiles[TileId{5, render_key::of_scale(2.0 * std::pow(1.01, i)), 0, i}] = blank_texture(h.ctx(), 1, 1);
  }
  // Only page 5 asks for tiles. Its old ones can be drawn until the new one arrives, which is why
  // they are kept at all.
  const std::vector<RenderRequest> made{request(5, now, 2, Tile{0, 0, 1024, 1024})};
  const std::size_t visible[] = {5};
  view.plan_page_requests(made, visible, 2, now, true);
  for (std::size_t p : {3u, 5u, 7u}) EXPECT_TRUE(view.tiles.contains(TileId{p, now, 0, 0})) << p;
  for (std::size_t p : {2u, 8u}) EXPECT_FALSE(view.tiles.contains(TileId{p, now, 0, 0})) << p;
  EXPECT_FALSE(view.tiles.contains(TileId{3, render_key::of_scale(1.0), 0, 0}));
  for (std::uint32_t i = 1; i <= 70; ++i) {
    EXPECT_EQ(view.tiles.contains(TileId{5, render_key::of_scale(2.0 * std::pow(1.01, i)), 0, i}), i <= 64) << i;
  }
}

TEST(CanvasPlan, TextLayersFollowTheVisiblePagesAndAnOpenFind) {
  struct Case {
    std::string name;
    bool hand_tool;
    // No value means that no find is open, which differs from an open find whose text is blank.
    std::optional<std::string> find;
    std::vector<std::uint64_t> text_pages;
  };
  // The document has six pages and the current one is 4, so a find goes 4, 5, 0, 1 and round to 3.
  // Page 2 is left out because its text is already there. The visible pages come in the order
  // given, 5 before 4, and are not listed a second time for the find.
  const Case cases[] = {
      {"visible pages, in their order", false, std::nullopt, {5, 4}},
      {"the hand tool wants none", true, std::nullopt, {}},
      {"a find wants every page, from the current one round", true, "word", {4, 5, 0, 1, 3}},
      {"a blank find wants none", true, " \t", {}},
      {"visible pages first, then the find's", false, "word", {5, 4, 0, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocView view(engine::DocId{1}, pages_of(6), ViewDefaults{});
    view.page = 4;
    view.text_layers[2] = std::make_shared<const render::PageText>();
    view.no_text_pages.insert(3);
    if (c.find) {
      view.find = Find{};
      // The plan goes by the text that was searched, not by what is typed in the query.
      view.find->searched = *c.find;
    }
    const std::size_t visible[] = {5, 4};
    view.plan_page_requests({request(4, 65536, 1), request(5, 65536, 1)}, visible, 1, 65536, c.hand_tool);
    std::vector<std::uint64_t> text;
    for (const RenderRequest& r : view.render_requests) {
      if (!r.text) continue;
      // Every text request has the same key and scale 1 whatever the zoom, so zooming does not ask
      // for the text again.
      EXPECT_EQ(key_of(r), render_key::kText);
      EXPECT_EQ(r.scale, 1.0f);
      text.push_back(r.page);
    }
    std::vector<std::uint64_t> want = c.text_pages;
    // Page 3 came back without text once: never asked for again.
    std::erase(want, 3u);
    EXPECT_EQ(text, want);
    // Images come before text, so that the pages show up first.
    EXPECT_FALSE(view.render_requests.front().text);
  }
}

// --- The work list of a frame ---

TEST(CanvasQueue, OffScreenPagesAreCappedAtTwentyFourImages) {
  // Pages this small come nowhere near the byte budget, so only the cap on the number of images
  // can take effect.
  const auto pages = pages_of(40, 100, 100);
  DocView view(engine::DocId{1}, pages, ViewDefaults{});
  for (std::uint64_t p = 0; p < 30; ++p) view.render_requests.push_back(request(p, 65536, 1));
  view.render_requests.push_back(request(3, 65536, 1));   // a repeat
  view.render_requests.push_back(request(35, 65536, 1));  // visible, past the cap
  view.render_requests.push_back(request(45, 65536, 1));  // past the document
  view.render_requests.push_back(request(9, render_key::kText, 1, std::nullopt, true));
  view.visible_pages = {35};
  const std::vector<RenderRequest> work = view.prepare_render_queue(pages, 1);
  // Of the 30 off-screen pages the first 24 stay. Visible page 35 and the text request are exempt
  // from the cap, which makes 26. The repeat of page 3 and page 45, which the document does not
  // have, are gone.
  ASSERT_EQ(work.size(), 26u);
  for (std::uint64_t p = 0; p < 24; ++p) EXPECT_EQ(work[p].page, p);
  EXPECT_EQ(work[24].page, 35u);
  EXPECT_TRUE(work[25].text);
  // The list is used up by the call, so each frame has to collect its requests afresh.
  EXPECT_TRUE(view.render_requests.empty());
}

TEST(CanvasQueue, UnrequestedImagesStayNearestFirstWhileThereIsRoom) {
  ui::Harness h;
  // Page 12 is 4096 × 7680 points: 120 MiB at scale 1, leaving room for one
  // more 8 MiB image.
  auto pages = pages_of(20, 100, 100);
  pages[12].width = 4096;
  pages[12].height = 7680;
  DocView view(engine::DocId{1}, pages, ViewDefaults{});
  view.page = 12;
  // None of these three is requested. Page 11 is one page away from 12, while 10 and 14 are two
  // away, so 11 takes the only place left.
  for (std::size_t p : {10u, 11u, 14u}) view.page_textures[p] = PageTex{mib_texture(h, 8), 65536};
  // Page 12's image at the old zoom stays until the new one arrives.
  view.page_textures[12] = PageTex{mib_texture(h, 1), 32768};
  view.visible_pages = {12};
  view.render_requests = {request(12, 65536, 1)};
  const std::vector<RenderRequest> work = view.prepare_render_queue(pages, 1);
  ASSERT_EQ(work.size(), 1u);
  std::set<std::size_t> cached;
  for (const auto& [p, tex] : view.page_textures) cached.insert(p);
  EXPECT_EQ(cached, (std::set<std::size_t>{11, 12}));
}

TEST(CanvasQueue, TilesOfAScaleStillInUseGoWhenNoLongerWanted) {
  ui::Harness h;
  const auto pages = pages_of(5, 2000, 2000);
  DocView view(engine::DocId{1}, pages, ViewDefaults{});
  // The two keys stand for scales 1 and 2. Only the second is being asked for, so the first is the
  // old zoom.
  const std::uint64_t old_key = 65536;
  const std::uint64_t new_key = 131072;
  view.tiles[TileId{0, old_key, 0, 0}] = blank_texture(h.ctx(), 1, 1);
  view.tiles[TileId{0, new_key, 0, 0}] = blank_texture(h.ctx(), 1, 1);
  // The third and fourth numbers are the column and row, so this is the tile to the right of the
  // first, which no request below names.
  view.tiles[TileId{0, new_key, 1, 0}] = blank_texture(h.ctx(), 1, 1);
  view.render_requests = {request(0, new_key, 2, Tile{0, 0, 1024, 1024}),
                          request(0, new_key, 2, Tile{0, 1024, 1024, 1024})};
  // Both requested tiles count as wanted, but the one at the top is cached, so only the one at y =
  // 1024 is left to render.
  const std::vector<RenderRequest> work = view.prepare_render_queue(pages, 1);
  // The cached tile is not asked for again; its neighbour at the new scale
  // that nobody wants goes; the old scale stays to be drawn meanwhile.
  ASSERT_EQ(work.size(), 1u);
  EXPECT_EQ(work[0].tile->y, 1024u);
  EXPECT_TRUE(view.tiles.contains(TileId{0, old_key, 0, 0}));
  EXPECT_TRUE(view.tiles.contains(TileId{0, new_key, 0, 0}));
  EXPECT_FALSE(view.tiles.contains(TileId{0, new_key, 1, 0}));
}

TEST(CanvasQueue, ThumbnailsShareTheirBudget) {
  // The 24 MiB are divided by the count rounded up to a power of two: 3 gets the share of 4, and 5
  // that of 8. The share, and with it the thumbnails' scale, then changes only at a few counts and
  // not with each page that joins.
  EXPECT_EQ(thumbnail_allowance_bytes(1), 24 * kMiB);
  EXPECT_EQ(thumbnail_allowance_bytes(2), 12 * kMiB);
  EXPECT_EQ(thumbnail_allowance_bytes(3), 6 * kMiB);
  EXPECT_EQ(thumbnail_allowance_bytes(4), 6 * kMiB);
  EXPECT_EQ(thumbnail_allowance_bytes(5), 3 * kMiB);

  auto pages = pages_of(4, 612, 792);
  pages[3].width = 0;
  pages[3].height = 0;
  DocView view(engine::DocId{1}, pages, ViewDefaults{});
  view.need_thumbnail(2, false);
  // One thumbnail at 2 pixels a point: the density is 2 (the budget allows
  // about 8.87).
  std::vector<RenderRequest> one = view.thumbnail_requests(pages, 2);
  ASSERT_EQ(one.size(), 1u);
  // A thumbnail is 240 points wide, so its scale is the density times 240 over the page's width.
  EXPECT_FLOAT_EQ(one[0].scale, 2 * 240.0f / 612);
  // The key holds the exact bits of the scale, so a thumbnail made at any other scale does not
  // count as cached.
  EXPECT_EQ(key_of(one[0]), render_key::kThumbnail | std::bit_cast<std::uint32_t>(one[0].scale));
  // Urgent first, then by page; a page of no size counts as 1 point a side.
  view.need_thumbnail(3, true);
  view.need_thumbnail(0, false);
  std::vector<RenderRequest> three = view.thumbnail_requests(pages, 2);
  ASSERT_EQ(three.size(), 3u);
  EXPECT_EQ(three[0].page, 3u);
  EXPECT_EQ(three[1].page, 0u);
  EXPECT_EQ(three[2].page, 2u);
  // The missing width counts as 1, so the scale is 2 × 240 = 480 and not a division by zero. Three
  // thumbnails share 6 MiB each, which still allows the density of 2.
  EXPECT_FLOAT_EQ(three[0].scale, 2 * 240.0f);
  // Eight thumbnails share 3 MiB: the density falls below 4 pixels a point.
  DocView many(engine::DocId{2}, pages_of(8), ViewDefaults{});
  for (std::size_t p = 0; p < 8; ++p) many.need_thumbnail(p, false);
  // Each thumbnail is reckoned as 240 × 320 points at 4 bytes, or 307,200 bytes at density 1. 3
  // MiB over that is 10.24, its root is 3.2, and 0.98 of it gives 3.136, below the 4 that the
  // screen would want.
  const float cap = static_cast<float>(0.98 * std::sqrt(3.0 * kMiB / 307'200));
  EXPECT_FLOAT_EQ(many.thumbnail_requests(pages_of(8), 4)[0].scale, cap * 240.0f / 612);

  // Thumbnails beyond 24 MiB, of failed pages, or cached are not queued;
  // the others go.
  ui::Harness h;
  view.page_errors[0] = "broken";
  // Stored under the very key the next plan will ask for, so page 2 counts as done. Page 1 is
  // marked stale and has to be released.
  view.thumbnails[2] = PageTex{blank_texture(h.ctx(), 2, 2), key_of(three[2])};
  view.thumbnails[1] = PageTex{blank_texture(h.ctx(), 2, 2), 1};
  view.stale_thumbnails = {1};
  // The demand for pages 0, 2 and 3 still stands from above. Page 0 has failed and page 2 is
  // cached, which leaves page 3.
  const std::vector<RenderRequest> work = view.prepare_render_queue(pages, 2);
  ASSERT_EQ(work.size(), 1u);
  EXPECT_EQ(work[0].page, 3u);
  EXPECT_TRUE(view.thumbnails.contains(2));
  EXPECT_FALSE(view.thumbnails.contains(1));
  EXPECT_TRUE(view.stale_thumbnails.empty());
}

// --- The hand-over at the end of a frame ---

TEST(CanvasQueue, IdenticalFramesHandThePoolOneQueue) {
  ui::Harness h;
  PoolApp app;
  testing::open_tab(app, "a.pdf");
  ScriptedPool& pool = app.pools[app.tabs[0].doc_id];
  for (int frame = 0; frame < 3; ++frame) {
    // The hand-over empties the list, so each frame has to ask again, as the drawing code would.
    app.tabs[0].render_requests = {request(0, 65536, 1)};
    app.finish_render_frame(h.ctx());
  }
  // The pool gets a queue only when the work differs from what it already has. It is still polled
  // in each of the three frames, or finished renders would never be collected.
  ASSERT_EQ(pool.queues.size(), 1u);
  EXPECT_EQ(pool.queues[0].size(), 1u);
  EXPECT_EQ(app.tabs[0].pending_requests.size(), 1u);
  EXPECT_EQ(pool.polls, 3u);
  // Work outstanding: another frame in 30 ms.
  ASSERT_TRUE(h.ctx().repaint_delay());
  EXPECT_LE(*h.ctx().repaint_delay(), 0.030);

  // The image arrives; the next frame's list is empty and handed over.
  pool.ready.push_back(rendered(app.tabs[0].pending_requests[0], 8, 8));
  // The frame that receives the image still lists it. In the frame after, the image is cached and
  // the list comes out empty.
  app.tabs[0].render_requests = {request(0, 65536, 1)};
  app.finish_render_frame(h.ctx());
  app.tabs[0].render_requests = {request(0, 65536, 1)};
  app.finish_render_frame(h.ctx());
  // The empty queue has to be handed over too, since otherwise the pool would keep the old work.
  ASSERT_EQ(pool.queues.size(), 2u);
  EXPECT_TRUE(pool.queues[1].empty());
  EXPECT_TRUE(app.tabs[0].pending_requests.empty());
}

TEST(CanvasQueue, ATabSwitchEmptiesTheOtherViewAndItsPoolsQueue) {
  ui::Harness h;
  PoolApp app;
  testing::open_tab(app, "a.pdf");
  testing::open_tab(app, "b.pdf");
  app.active = 0;
  // Taken after both tabs are open, because adding a tab could move the ones already there and
  // leave the reference dangling.
  DocView& left = app.tabs[0];
  ScriptedPool& pool = app.pools[left.doc_id];
  left.render_requests = {request(0, 65536, 1)};
  app.finish_render_frame(h.ctx());
  pool.ready.push_back(rendered(left.pending_requests[0], 8, 8));
  left.render_requests = {request(0, 65536, 1)};
  // This frame files the finished image, so the view now holds a whole page. The next lines add a
  // thumbnail, a tile and a text layer, giving every kind of cache something to lose or keep.
  app.finish_render_frame(h.ctx());
  left.thumbnails[0] = PageTex{blank_texture(h.ctx(), 2, 2), 1};
  left.tiles[TileId{0, 65536, 0, 0}] = blank_texture(h.ctx(), 2, 2);
  left.text_layers[0] = std::make_shared<const render::PageText>();
  left.render_requests = {request(0, 131072, 2)};
  left.need_thumbnail(0, true);
  app.finish_render_frame(h.ctx());
  // The two pending requests are page 0 at its new scale and its thumbnail. Both are still
  // outstanding when the tab is switched.
  ASSERT_EQ(left.pending_requests.size(), 2u);
  EXPECT_EQ(left.raster_memory().page_count, 1u);
  left.page_errors[0] = "kept";

  app.active = 1;
  // Answers a request that was pending until the switch, so only the change of tab can be the
  // reason for dropping it.
  pool.ready.push_back(rendered(request(0, 131072, 2), 8, 8));
  const std::size_t polls = pool.polls;
  app.finish_render_frame(h.ctx());
  const RasterMemory m = left.raster_memory();
  EXPECT_EQ(m.page_count + m.thumbnail_count + m.tile_count, 0u);
  EXPECT_TRUE(left.pending_requests.empty() && left.thumbnail_demand.empty() && left.visible_pages.empty());
  ASSERT_FALSE(pool.queues.empty());
  // The last queue handed to the pool is empty, so it stops rendering for a view that nobody sees.
  EXPECT_TRUE(pool.queues.back().empty());
  // Finished renders of the view left behind are taken and dropped.
  EXPECT_GT(pool.polls, polls);
  EXPECT_TRUE(pool.ready.empty());
  // Text and errors hold no textures and survive the switch; only the rasters and the outstanding
  // work are given up.
  EXPECT_TRUE(left.text_layers.contains(0));
  EXPECT_EQ(left.page_errors.at(0), "kept");
  // Covers the late result as well: it was taken from the pool without leaving a texture.
  EXPECT_EQ(h.ctx().live_textures(), 0u);
}

}  // namespace
}  // namespace tavrel::desktop
