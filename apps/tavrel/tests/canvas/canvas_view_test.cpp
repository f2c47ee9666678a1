// The view state of a tab: construction, keeping it in step with its
// document, page transforms, zoom and fit, snapshots and the view's names.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "canvas/view/view_names.h"
#include "canvas/view/zoom_snap.h"
#include "canvas_fakes.h"

namespace tavrel::desktop {
namespace {

using testing::blank_texture;
using testing::content_pdf;
using testing::pages_of;

// Drives DocView and its helpers directly: a test builds a view, sets its public fields, makes one
// call and reads the fields back. State that a real frame would leave behind, such as page
// rectangles and cached textures, is written in by hand through the shared fixtures. Transform
// tests paint inside a harness frame and then read the mesh vertices that frame recorded. Tests of
// fitting and snapshots open a generated PDF in a recording app first, because those calls need a
// session and a tab.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The meshes the last frame painted.
std::vector<ui::PaintedShape> meshes(const ui::Harness& h) {
  std::vector<ui::PaintedShape> out;
  for (const ui::PaintedShape& s : h.shapes()) {
    // Other kinds of shape are skipped, so a test can demand exactly one mesh whatever else the
    // frame painted.
    if (s.kind == ui::PaintedShape::Kind::Mesh) out.push_back(s);
  }
  return out;
}

TEST(CanvasView, ANewViewShowsPageOneWithTheDefaults) {
  ViewDefaults defaults;
  defaults.zoom = 1.5f;
  defaults.fit = Fit::None;
  defaults.layout = PageLayout::TwoUp;
  defaults.highlight_fields = true;
  const auto pages = pages_of(3, 600, 800);
  DocView view(engine::DocId{7}, pages, defaults);
  EXPECT_EQ(view.doc_id, engine::DocId{7});
  EXPECT_EQ(view.page_count, 3u);
  EXPECT_EQ(view.page_heights, (std::vector<float>{800, 800, 800}));
  EXPECT_EQ(view.page, 0u);
  // The page field is zero-based while the typed page number is one-based text, so page 0 reads
  // "1".
  EXPECT_EQ(view.page_input, "1");
  EXPECT_FALSE(view.selection);
  EXPECT_TRUE(view.selected_pages.empty());
  EXPECT_EQ(view.zoom, 1.5f);
  EXPECT_EQ(view.fit, Fit::None);
  EXPECT_EQ(view.layout, PageLayout::TwoUp);
  EXPECT_TRUE(view.highlight_fields);
  EXPECT_EQ(view.viewport_size, (ui::Vec2{800, 600}));
  // An inverted rectangle, min beyond max, is the state before any layout, although viewport_size
  // already holds a usable 800 by 600.
  EXPECT_TRUE(view.viewport.min.x > view.viewport.max.x);
  EXPECT_EQ(view.page_command, 255);
  EXPECT_EQ(view.raster_memory(), RasterMemory{});
  EXPECT_TRUE(view.page_error_list().empty());
}

TEST(CanvasView, DocumentChangesBringThePageAndSelectionIntoRange) {
  struct Case {
    std::size_t pages_after;
    std::size_t page;
    std::string input;
    std::set<std::size_t> selected;
  };
  // Starting from ten pages and page 5, shrinking to three clamps the page to 2, and shrinking to
  // none leaves page 0 with input "1". Growing to twelve keeps page 5.
  for (const Case& c : {Case{3, 2, "3", {1, 2}}, Case{0, 0, "1", {}}, Case{12, 5, "6", {1, 2, 7}}}) {
    SCOPED_TRACE(c.pages_after);
    DocView view(engine::DocId{1}, pages_of(10), ViewDefaults{});
    // Setting the field directly leaves the page input alone, so the "6" expected in the
    // twelve-page case shows that document_changed rewrites the text from the page.
    view.page = 5;
    view.selected_pages = {1, 2, 7};
    view.page_anchor = 7;
    view.scroll_to = ScrollTarget{5, 0.5f};
    view.zoom_anchor = ZoomAnchor{5, {}, {}};
    view.flash = Flash{{}, 5, 1.0};
    view.dragged_pages = std::vector<std::size_t>{7};
    // The new pages are 200 high, so the heights must be taken afresh from them and not just cut
    // or extended.
    view.document_changed(pages_of(c.pages_after, 100, 200));
    EXPECT_EQ(view.page_count, c.pages_after);
    EXPECT_EQ(view.page_heights, std::vector<float>(c.pages_after, 200.0f));
    EXPECT_EQ(view.page, c.page);
    EXPECT_EQ(view.page_input, c.input);
    EXPECT_EQ(view.selected_pages, c.selected);
    // The anchor is page index 7, which exists only if more than seven pages remain; here that is
    // the twelve-page case.
    EXPECT_EQ(view.page_anchor.has_value(), c.pages_after > 7);
    // Pending scroll, zoom anchor, flash and drag are dropped even when the document grows and
    // their pages still exist.
    EXPECT_FALSE(view.scroll_to || view.zoom_anchor || view.flash || view.dragged_pages);
  }
}

// A fixture view with images, tiles, text and errors on pages 1 and 2.
struct Filled {
  // The harness is declared before the view because members are destroyed in reverse order: the
  // view's textures go while the context they were made from is still alive.
  ui::Harness h;
  DocView view{engine::DocId{1}, pages_of(4), ViewDefaults{}};

  Filled() {
    // Two pages are filled alike so that a test can change page 1 and use page 2 to show that
    // nothing else was touched.
    for (std::size_t p : {1u, 2u}) {
      view.page_textures[p] = PageTex{blank_texture(h.ctx(), 10, 10), 65536};
      view.thumbnails[p] = PageTex{blank_texture(h.ctx(), 2, 2), render_key::thumbnail(0.5f)};
      view.print_previews[p] = PageTex{blank_texture(h.ctx(), 4, 4), render_key::kPrint | 65536};
      view.tiles[TileId{p, 65536, 0, 0}] = blank_texture(h.ctx(), 8, 8);
      view.text_layers[p] = std::make_shared<const render::PageText>();
      view.page_errors[p] = "broken";
      view.waiting_since[p] = 1.0;
    }
    view.no_text_pages = {1, 2};
    view.grid_images[1] = GridImage{3, blank_texture(h.ctx(), 3, 3)};
    view.pending_requests = {request(1, 65536, 1.0f)};
    view.selection = Selection{Selection::Glyphs{0, 3}, 1};
    view.find = Find{};
    view.find->query = "needle";
    view.find->searched = "needle";
    // The first number of a match is its page. The current match is an index into this list, so 1
    // means the match on page 2.
    view.find->matches = {{1, 0, 2}, {2, 4, 6}};
    view.find->current = 1;
  }
};

TEST(CanvasView, AChangedPageKeepsItsStaleImageAndLosesItsTilesAndText) {
  Filled f;
  DocView& v = f.view;
  v.page_changed(1);
  ASSERT_TRUE(v.page_textures.contains(1));
  // The old texture stays so there is still something to draw; the stale key is what marks it as
  // out of date.
  EXPECT_TRUE(v.page_textures[1].texture);
  EXPECT_EQ(v.page_textures[1].key, render_key::kStale);
  EXPECT_EQ(v.print_previews[1].key, render_key::kStale);
  // Staleness of thumbnails is recorded in a set of page indices, unlike page images and print
  // previews, which carry it in their key.
  EXPECT_EQ(v.stale_thumbnails, std::set<std::size_t>{1});
  EXPECT_FALSE(v.tiles.contains(TileId{1, 65536, 0, 0}));
  EXPECT_FALSE(v.text_layers.contains(1) || v.no_text_pages.contains(1) || v.page_errors.contains(1));
  EXPECT_TRUE(v.pending_requests.empty());
  EXPECT_FALSE(v.selection);
  EXPECT_EQ(v.find->matches, (std::vector<FindMatch>{{2, 4, 6}}));
  // Removing the match on page 1 leaves a single entry, so the old index 1 would point past the
  // end. It is cleared even though the match it named, on page 2, survives.
  EXPECT_FALSE(v.find->current);
  // Page 2 is untouched.
  EXPECT_EQ(v.page_textures[2].key, 65536u);
  EXPECT_TRUE(v.tiles.contains(TileId{2, 65536, 0, 0}));
  EXPECT_TRUE(v.text_layers.contains(2) && v.page_errors.contains(2) && v.waiting_since.contains(2));
}

TEST(CanvasView, InvalidatingContentKeepsTheFindQuery) {
  Filled f;
  DocView& v = f.view;
  v.invalidate_content();
  for (std::size_t p : {1u, 2u}) {
    EXPECT_EQ(v.page_textures[p].key, render_key::kStale);
    EXPECT_EQ(v.print_previews[p].key, render_key::kStale);
  }
  EXPECT_EQ(v.stale_thumbnails, (std::set<std::size_t>{1, 2}));
  EXPECT_TRUE(v.tiles.empty() && v.grid_images.empty() && v.text_layers.empty() && v.no_text_pages.empty() &&
              v.page_errors.empty() && v.waiting_since.empty() && v.pending_requests.empty());
  EXPECT_FALSE(v.selection);
  ASSERT_TRUE(v.find);
  // The query outlives the content it was run on, while the matches go because their positions
  // belong to the old text.
  EXPECT_EQ(v.find->query, "needle");
  EXPECT_TRUE(v.find->matches.empty());
  EXPECT_FALSE(v.find->current);
}

TEST(CanvasView, ErrorsListByPageAndMemorySaturates) {
  ui::Harness h;
  DocView view(engine::DocId{1}, pages_of(10), ViewDefaults{});
  // Page 7 is added before page 2 to show that the list comes out in page order, not in order of
  // arrival.
  view.page_errors[7] = "seven";
  view.page_errors[2] = "two";
  EXPECT_EQ(view.page_error_list(), (std::vector<std::pair<std::size_t, std::string>>{{2, "two"}, {7, "seven"}}));

  view.thumbnails[0] = PageTex{blank_texture(h.ctx(), 100, 50), 0};
  view.tiles[TileId{0, 1, 0, 0}] = blank_texture(h.ctx(), 1024, 1024);
  view.thumbnail_demand = {{0, true}, {1, false}};
  view.pending_requests = {request(0, 1, 1.0f)};
  const RasterMemory m = view.raster_memory();
  EXPECT_EQ(m.thumbnail_count, 1u);
  // Four bytes a pixel: 100 × 50 × 4 = 20,000, and likewise 1024 × 1024 × 4 is 4 << 20 for the
  // tile.
  EXPECT_EQ(m.thumbnail_bytes, 20'000u);
  EXPECT_EQ(m.tile_count, 1u);
  EXPECT_EQ(m.tile_bytes, 4u << 20);
  // Both entries count, whatever their flag says.
  EXPECT_EQ(m.thumbnail_demand, 2u);
  EXPECT_EQ(m.pending_requests, 1u);
  // This counts cached page images, not the document's ten pages.
  EXPECT_EQ(m.page_count, 0u);

  // Sizes as the texture manager reports them (single precision): 2^31 a
  // side reaches 2^62 pixels, which counts as the largest word.
  view.page_textures[0] = PageTex{blank_texture(h.ctx(), std::numeric_limits<int>::max(), 1 << 30), 0};
  // The largest int rounds to 2^31 in single precision, so the image has 2^31 × 2^30 = 2^61
  // pixels. At four bytes each that is 2^63, which still fits a 64-bit word.
  EXPECT_EQ(view.raster_memory().page_bytes, std::size_t{4} << 61);
  constexpr int kSide = std::numeric_limits<int>::max();
  view.page_textures[0] = PageTex{blank_texture(h.ctx(), kSide, kSide), 0};
  // Here 2^62 pixels × 4 bytes is 2^64, one more than the word can hold, so the result is pinned
  // to the maximum.
  EXPECT_EQ(view.raster_memory().page_bytes, std::numeric_limits<std::size_t>::max());
  // Sums saturate instead of wrapping: three images of 2^63 − 2^39 bytes.
  view.page_textures.clear();
  for (std::size_t p = 0; p < 3; ++p) {
    // 2,147,483,520 is 2^31 − 128, which single precision holds exactly. Times 2^30 pixels and
    // four bytes it gives 2^63 − 2^39.
    view.page_textures[p] = PageTex{blank_texture(h.ctx(), 1 << 30, 2'147'483'520), 0};
  }
  // Two images sum to 2^64 − 2^40, which fits and must be exact; putting the third back takes the
  // sum over the limit.
  view.page_textures.erase(2);
  EXPECT_EQ(view.raster_memory().page_bytes, 2 * ((std::size_t{1} << 63) - (std::size_t{1} << 39)));
  view.page_textures[2] = PageTex{blank_texture(h.ctx(), 1 << 30, 2'147'483'520), 0};
  EXPECT_EQ(view.raster_memory().page_bytes, std::numeric_limits<std::size_t>::max());
}

// --- Page transforms ---

TEST(CanvasTransform, ViewRotationTurnsTheDisplayedPageOnScreen) {
  // The size is that of the page before the view turns it, 300 by 200, while the screen rectangle
  // is already turned, 200 wide and 300 high. One point is therefore one screen unit.
  const PageXform x{{{100, 50}, {300, 350}}, {300, 200}, 90};
  ui::Harness h;
  const ui::TextureHandle tex = blank_texture(h.ctx(), 4, 4);
  h.frame([&](ui::Ui& ui) {
    ui::Painter painter = ui.painter();
    x.paint_image(painter, tex, {0, 0, 1, 1});
  });
  const auto painted = meshes(h);
  ASSERT_EQ(painted.size(), 1u);
  const ui::PaintedShape& mesh = painted[0];
  ASSERT_EQ(mesh.vertices.size(), 4u);
  // The displayed page's top-left corner is drawn at the rectangle's
  // top-right one, with texture coordinate (0, 0).
  EXPECT_EQ(mesh.vertices[0].pos, (ui::Vec2{300, 50}));
  EXPECT_EQ(mesh.vertices[0].uv, (ui::Vec2{0, 0}));
  EXPECT_EQ(mesh.vertices[2].pos, (ui::Vec2{100, 350}));
  EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
  // At 90 degrees the page's x runs down the screen (y − 50) and its y runs leftwards (300 − x),
  // so (100, 350) maps to (300, 200) below.
  EXPECT_EQ(x.screen_to_view({300, 50}), (ui::Vec2{0, 0}));
  EXPECT_EQ(x.screen_to_view({100, 350}), (ui::Vec2{300, 200}));
}

TEST(CanvasTransform, UserSpaceRoundTripsAndEmptyBoxesStayFinite) {
  auto pages = pages_of(1, 200, 100);
  pages[0].crop_box = {10, 20, 210, 120};
  // The 200 by 100 crop box fills a 400 by 200 rectangle, a scale of 2. User space has y pointing
  // up, so the screen's top edge is user y 120.
  const PageXform x{{{50, 60}, {450, 260}}, {200, 100}, 0};
  EXPECT_EQ(x.user_rect(pages, 0, {10, 20, 210, 120}), (ui::Rect{{50, 60}, {450, 260}}));
  const UserPoint tl = crop::to_user(x, pages, 0, {50, 60});
  EXPECT_DOUBLE_EQ(tl[0], 10);
  EXPECT_DOUBLE_EQ(tl[1], 120);
  // Points off the page are extrapolated, not clamped: (40, 270) gives x = 10 − 10/2 = 5 and y =
  // 120 − 210/2 = 15.
  const UserPoint outside = crop::to_user(x, pages, 0, {40, 270});
  EXPECT_LT(outside[0], 10);
  EXPECT_LT(outside[1], 20);

  // A page turned by 90 degrees of its own: the crop box's top-left corner
  // is the displayed page's top-right one.
  pages[0].rotation = 90;
  const ui::Vec2 corner = x.user_to_screen(pages[0], {10, 120});
  EXPECT_FLOAT_EQ(corner.x, 450);
  EXPECT_FLOAT_EQ(corner.y, 60);

  auto empty = pages_of(1, 0, 0);
  empty[0].crop_box = {5, 5, 5, 5};
  // With a zero-size page, crop box and rectangle, a plain division would yield NaN or infinity.
  // The results need only be finite; their values are not fixed here.
  const PageXform flat{{{0, 0}, {0, 0}}, {0, 0}, 270};
  const ui::Rect r = flat.user_rect(empty, 0, {5, 5, 9, 9});
  EXPECT_TRUE(r.is_finite());
  const UserPoint p = crop::to_user(flat, empty, 0, {3, 3});
  EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]));
  EXPECT_TRUE(flat.screen_to_view({1, 1}).is_finite());
  EXPECT_TRUE(flat.user_to_screen(empty[0], {1, 1}).is_finite());
}

TEST(CanvasTransform, UserImagesTakeTheirCornersByRotationAndTheTint) {
  const auto pages = pages_of(1, 100, 100);
  const PageXform x{{{0, 0}, {100, 100}}, {100, 100}, 0};
  ui::Harness h;
  const ui::TextureHandle tex = blank_texture(h.ctx(), 4, 4);
  const ui::Color32 tint{10, 20, 30, 40};
  struct Case {
    std::uint16_t rotation;
    ui::Vec2 first;  // where texture (0, 0) lands
  };
  // The rectangle covers x 10 to 90 and y 20 to 80 on screen. Turning the image by 90 puts its
  // top-left corner at the bottom-left, so this rotation runs counter-clockwise, opposite to the
  // view rotation tested above.
  for (const Case c : {Case{0, {10, 20}}, Case{90, {10, 80}}, Case{180, {90, 80}}, Case{270, {90, 20}}}) {
    SCOPED_TRACE(c.rotation);
    h.frame([&](ui::Ui& ui) {
      ui::Painter painter = ui.painter();
      x.paint_user_image(painter, tex, pages[0], {10, 20, 90, 80}, c.rotation, tint);
    });
    const auto painted = meshes(h);
    ASSERT_EQ(painted.size(), 1u);
    const auto& v = painted[0].vertices;
    EXPECT_EQ(v[0].pos, c.first);
    EXPECT_EQ(v[0].uv, (ui::Vec2{0, 0}));
    EXPECT_EQ(v[3].color, tint);
  }
}

// --- Zoom ---

// A view with pages 0 and 1 laid out at (100, 28) and (100, 842), 600 × 800.
DocView laid_out() {
  DocView view(engine::DocId{1}, pages_of(2), ViewDefaults{});
  view.viewport = {{0, 0}, {800, 600}};
  // The pages are 14 units apart, from 828 to 842, which the tests of points beside or between
  // pages rely on.
  view.page_rects = {{0, {{100, 28}, {700, 828}}}, {1, {{100, 842}, {700, 1642}}}};
  view.zoom = 2;
  return view;
}

TEST(CanvasZoom, SetZoomClampsAndSwitchesFitOff) {
  struct Case {
    float asked;
    float zoom;
  };
  // Zoom is held between 0.08 and 64, and infinity counts as too large. NaN compares false with
  // both limits, so it needs its own rule: the current zoom of 2 stays, though fit is still
  // switched off.
  for (const Case c : {Case{100, 64}, Case{0, 0.08f}, Case{kNaN, 2}, Case{1.5f, 1.5f},
                       Case{std::numeric_limits<float>::infinity(), 64}}) {
    SCOPED_TRACE(c.asked);
    DocView view = laid_out();
    view.set_zoom(c.asked);
    EXPECT_EQ(view.zoom, c.zoom);
    EXPECT_EQ(view.fit, Fit::None);
    // The viewport's centre (400, 300) lies on page 0.
    ASSERT_TRUE(view.zoom_anchor);
    EXPECT_EQ(view.zoom_anchor->page, 0u);
    // The anchor stores the point as a share of the page, (400 − 100) / 600 = 0.5, together with
    // its place in the viewport, so the same spot can be put back after the page changes size.
    EXPECT_FLOAT_EQ(view.zoom_anchor->fraction.x, 0.5f);
    EXPECT_EQ(view.zoom_anchor->offset, (ui::Vec2{400, 300}));
  }
}

TEST(CanvasZoom, ZoomAtAnchorsOnAPageWithinFourteenPoints) {
  DocView view = laid_out();
  // The point is 10 units right of the page edge at 700, near enough to anchor, and the fraction
  // is clamped to 1 instead of running past the page.
  view.zoom_at(3, {710, 100});
  ASSERT_TRUE(view.zoom_anchor);
  EXPECT_EQ(view.zoom_anchor->page, 0u);
  EXPECT_EQ(view.zoom_anchor->fraction.x, 1.0f);
  EXPECT_FALSE(view.scroll_to);

  view = laid_out();
  // The current page differs from the one nearest the pointer, which shows that the fallback
  // scrolls to the top of the current page.
  view.page = 1;
  // At 20 units from the edge no page is close enough, so the zoom still applies but a scroll
  // target replaces the anchor.
  view.zoom_at(3, {720, 100});
  EXPECT_FALSE(view.zoom_anchor);
  EXPECT_EQ(view.scroll_to, (ScrollTarget{1, 0}));
  EXPECT_EQ(view.zoom, 3);
}

TEST(CanvasZoom, ZoomToARectangleFillsTheCanvas) {
  DocView view = laid_out();
  view.zoom_to_rect({{200, 100}, {400, 400}});
  EXPECT_EQ(view.zoom, 4);  // min(800 / 200, 600 / 300) × 2 = 2 × 2
  EXPECT_EQ(view.fit, Fit::None);
  ASSERT_TRUE(view.zoom_anchor);
  // The rectangle's centre, (300, 250), is to be moved to the middle of the viewport.
  EXPECT_EQ(view.zoom_anchor->offset, (ui::Vec2{400, 300}));

  // A centre in the gap between the pages changes nothing.
  DocView gap = laid_out();
  gap.fit = Fit::Page;
  // The centre (400, 835) is 7 units from either page, yet no anchor is taken: this call does not
  // share the tolerance of zoom_at. Zoom and fit must stay as they were when it gives up.
  gap.zoom_to_rect({{300, 830}, {500, 840}});
  EXPECT_EQ(gap.zoom, 2);
  EXPECT_EQ(gap.fit, Fit::Page);
  EXPECT_FALSE(gap.zoom_anchor);
}

TEST(CanvasZoom, FitVisibleZoomsToTheContentOrFitsTheWidth) {
  struct Case {
    std::string name;
    std::string content;
    bool laid_out;
    Fit fit;
  };
  const Case cases[] = {
      {"blank page", "", true, Fit::Width},
      {"a line near the top-left", "0 0 0 RG 2 w 60 740 m 120 740 l S", true, Fit::None},
      {"a page not laid out", "0 0 0 RG 2 w 60 740 m 120 740 l S", false, Fit::Width},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::RecordingApp app;
    const auto id = app.session.open("a.pdf", std::nullopt, content_pdf(1, 612, 792, c.content), std::nullopt);
    ASSERT_TRUE(id);
    DocView& view = app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, ViewDefaults{});
    view.viewport = {{0, 0}, {1000, 700}};
    // The rectangle keeps the page's proportions, 860 by 1112 for 612 by 792. Without it there is
    // nothing to place the content against, and the call falls back to fitting the width.
    if (c.laid_out) view.page_rects = {{0, {{70, 28}, {930, 1140}}}};
    // An empty result means success, and the fallback to width counts as success too.
    EXPECT_FALSE(canvas::fit_visible(app.session, app.tabs, 0));
    EXPECT_EQ(view.fit, c.fit);
    if (c.fit == Fit::None) {
      // About 61 points of 612 wide: the zoom grows about tenfold.
      EXPECT_GT(view.zoom, 9);
      EXPECT_LE(view.zoom, 64);
      ASSERT_TRUE(view.zoom_anchor);
      // The content's top-left corner is to land 16 units from the left and 28 from the top of the
      // viewport.
      EXPECT_EQ(view.zoom_anchor->offset, (ui::Vec2{16, 28}));
      EXPECT_NEAR(view.zoom_anchor->fraction.x, 59.0 / 612, 0.01);
    }
  }
  testing::RecordingApp app;
  // With no tabs, index 0 is reported as an error and not looked up.
  EXPECT_EQ(canvas::fit_visible(app.session, app.tabs, 0), "no document");
}

TEST(CanvasZoom, SnapshotsAreBoundedBySixtyFourMillionPixels) {
  testing::RecordingApp app;
  app.use_clipboard = false;
  const auto id =
      app.session.open("big.pdf", std::nullopt, content_pdf(1, 1100, 1100, "0 0 1 rg 990 90 20 20 re f"), std::nullopt);
  ASSERT_TRUE(id);
  DocView& view = app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, ViewDefaults{});
  // Without a window a point is two pixels: scale 2 × 4.
  view.zoom = 4;
  // 1000 points × 8 gives 8000 pixels a side, exactly 64,000,000, so the limit itself is still
  // allowed.
  auto shot = app.snapshot(0, 0, {0, 0, 1000, 1000});
  ASSERT_TRUE(shot) << shot.error();
  EXPECT_EQ(*shot, (std::pair<std::uint32_t, std::uint32_t>{8000, 8000}));
  ASSERT_TRUE(app.last_snapshot);
  EXPECT_EQ(app.last_snapshot->pixels.size(), std::size_t{8000} * 8000 * 4);
  // The blue square (page x 990..1010, y from the top 990..1010) lies in the
  // last of the pieces the area is rendered in.
  auto pixel = [&](std::size_t x, std::size_t y) { return &app.last_snapshot->pixels[(y * 8000 + x) * 4]; };
  EXPECT_EQ(pixel(7960, 7960)[2], 255);
  // White paper also has full blue, so it is the low red value that proves the square was drawn.
  // Pixel 7960 is page position 995, inside it.
  EXPECT_LT(pixel(7960, 7960)[0], 16);
  EXPECT_EQ(pixel(100, 100)[0], 255);
  // Clearing it frees 256 million bytes and lets the check below show that a refused snapshot
  // stores nothing.
  app.last_snapshot.reset();

  // An eighth of a point more makes the width 8001 pixels, and 8001 × 8000 = 64,008,000 is over
  // the limit.
  auto refused = app.snapshot(0, 0, {0, 0, 1000.125f, 1000});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the area is too large at this zoom");
  EXPECT_FALSE(app.last_snapshot);
  EXPECT_EQ(app.snapshot(3, 0, {0, 0, 1, 1}).error(), "no document");
}

// --- Names and small rules ---

TEST(CanvasNames, FitAndLayoutNamesAndButtonFieldSelection) {
  EXPECT_EQ(display_name(Fit::Width), "Width");
  EXPECT_EQ(display_name(Fit::None), "None");
  EXPECT_EQ(display_name(PageLayout::TwoUp), "TwoUp");
  EXPECT_EQ(display_name(PageLayout::Single), "Single");

  // A listed name selects itself and the names below it after a dot. "addressee" merely shares the
  // letters and "home.address" has the name at its end, so neither follows from "address".
  const std::vector<std::string> fields{"a",         "a.b",          "address",      "address.street",
                                        "addressee", "home.address", "address.city", "a.b.c"};
  struct Case {
    std::vector<std::string> listed;
    std::vector<std::string> selected;
  };
  // Results keep the order of the fields, not of the list, and hold no duplicates: "a.b" is
  // covered by both names in the third case but appears once. Case matters, so "Address" selects
  // nothing.
  const Case cases[] = {
      {{"address"}, {"address", "address.street", "address.city"}},
      {{"a.b"}, {"a.b", "a.b.c"}},
      {{"a.b", "a"}, {"a", "a.b", "a.b.c"}},
      {{"Address"}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    // The last case lists no names, so its first element must not be read.
    SCOPED_TRACE(c.listed.empty() ? "" : c.listed[0]);
    EXPECT_EQ(button_field_names(fields, c.listed), c.selected);
  }
}

TEST(CanvasNames, EvictionCandidatesAreTheCachedPagesNotWanted) {
  std::map<std::size_t, PageTex> cache;
  // Default entries are enough because only the page keys matter; they are added out of order, and
  // the candidates come back ascending.
  for (std::size_t p : {3u, 1u, 8u}) cache[p] = PageTex{};
  EXPECT_EQ(eviction_candidates(cache, {}), (std::vector<std::size_t>{1, 3, 8}));
  EXPECT_EQ(eviction_candidates(cache, {3}), (std::vector<std::size_t>{1, 8}));
  EXPECT_TRUE(eviction_candidates(cache, {1, 3, 8}).empty());
}

}  // namespace
}  // namespace tavrel::desktop
