// The document area of a tab: fit and placement of the three layouts, wheel
// and zoom input, the tab's pending jumps, the page pass (which pages are
// drawn, visible and current) and the page card (requests, tiles, textures,
// placeholder and error).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <utility>

#include "canvas/area/canvas.h"
#include "canvas_fakes.h"
#include "panels/workspace/regions.h"
#include "sized_pdf.h"
#include "ui/harness.h"

namespace tavrel::desktop {
namespace {

using testing::blank_texture;
using testing::pages_of;
using testing::sized_pdf;

// The document area of tabs on the harness, the window its whole region.
struct Area {
  explicit Area(const std::vector<std::pair<float, float>>& sizes, ui::Vec2 window = {1000, 800}) : h(window) {
    add_tab(sizes);
  }
  // Gives the new tab's index and leaves `app.active` alone; tests name the tab to draw in
  // frame(). A document that fails to open throws, so no test goes on with a missing tab.
  std::size_t add_tab(const std::vector<std::pair<float, float>>& sizes) {
    const auto id = app.session.open("pages.pdf", std::nullopt, sized_pdf(sizes), std::nullopt);
    if (!id) throw std::runtime_error("the test document did not open");
    app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
    return app.tabs.size() - 1;
  }
  // Draws only the named tab, then handles the requests made while drawing. Page rectangles,
  // render requests and painted shapes describe this frame afterwards.
  void frame(std::size_t tab = 0) {
    h.frame([&](ui::Ui& ui) { canvas::document_area(app.canvas_area(), tab, ui); });
    app.requests.drain();
  }
  DocView& view(std::size_t tab = 0) { return app.tabs[tab]; }
  // Zoom 0.75: one PDF point is one point of the window.
  void actual_size(std::size_t tab = 0) {
    // With any other fit the next frame would replace the zoom set here.
    view(tab).fit = Fit::None;
    view(tab).zoom = 0.75f;
  }
  // Where the page was drawn in the last frame, if it was visible.
  std::optional<ui::Rect> rect_of(std::size_t page, std::size_t tab = 0) {
    // The area lists only visible pages here, so a page that is drawn just outside the window
    // gives no rectangle.
    for (const auto& [p, r] : view(tab).page_rects) {
      if (p == page) return r;
    }
    return std::nullopt;
  }
  // The last frame's requests of whole pages and of tiles.
  std::set<std::size_t> requested_pages() {
    // Looks at the first tab only. Text and tile requests are left out, and a set is enough
    // because the tests ask only whether a page was requested.
    std::set<std::size_t> out;
    for (const RenderRequest& r : view().render_requests) {
      if (!r.text && !r.tile) out.insert(static_cast<std::size_t>(r.page));
    }
    return out;
  }
  std::vector<RenderRequest> tile_requests() {
    std::vector<RenderRequest> out;
    for (const RenderRequest& r : view().render_requests) {
      if (r.tile) out.push_back(r);
    }
    return out;
  }
  // Keeps duplicates and painting order, so tests can count how many cards show the same
  // placeholder.
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const ui::PaintedShape& s : h.shapes()) {
      if (s.kind == ui::PaintedShape::Kind::Text) out.push_back(s.text);
    }
    return out;
  }
  // Page textures are painted as meshes. The copies stay valid when later frames replace the
  // harness's shapes.
  std::vector<ui::PaintedShape> meshes() {
    std::vector<ui::PaintedShape> out;
    for (const ui::PaintedShape& s : h.shapes()) {
      if (s.kind == ui::PaintedShape::Kind::Mesh) out.push_back(s);
    }
    return out;
  }
  // Scrolls so that the content's point `y` is at the top of the window.
  void scroll_content_to(float y) { view().dest_target = DestTarget{std::nullopt, 0.0f, 0, {0, 28 - y}}; }

  ui::Harness h;
  testing::PoolApp app;
};

void expect_rect(const ui::Rect& r, float x, float y, float w, float hgt) {
  EXPECT_NEAR(r.min.x, x, 1e-3);
  EXPECT_NEAR(r.min.y, y, 1e-3);
  EXPECT_NEAR(r.width(), w, 1e-3);
  EXPECT_NEAR(r.height(), hgt, 1e-3);
}

TEST(CanvasPlacement, LayoutsPlaceEveryPage) {
  // At zoom 0.75 one PDF point is one point of the window.
  auto view_of = [](PageLayout layout, std::size_t count) {
    // The view belongs to no open document: placing needs only the page sizes, the view's settings
    // and the window's width.
    DocView v(engine::DocId{1}, count);
    v.zoom = 0.75f;
    v.fit = Fit::None;
    v.layout = layout;
    return v;
  };
  {
    SCOPED_TRACE("continuous: stacked 14 apart from 28 down, centred");
    const auto pages = pages_of(3, 600, 800);
    const canvas::Placement p = canvas::place_pages(pages, view_of(PageLayout::Continuous, 3), 1000);
    expect_rect(p.layout_rects[0], 200, 28, 600, 800);
    // A page and its gap take 814 points, so the third page starts at 28 + 2 * 814 = 1656.
    expect_rect(p.layout_rects[2], 200, 28 + 2 * 814, 600, 800);
    EXPECT_EQ(p.page_order, (std::vector<std::size_t>{0, 1, 2}));
    // No wider than the window, since 600 points and the side margins fit in 1000; the height is
    // 2484.
    EXPECT_EQ(p.content_size, (ui::Vec2{1000, 28 + 3 * 800 + 2 * 14 + 28}));
    EXPECT_EQ(p.content_top, 0);
  }
  {
    SCOPED_TRACE("single: the shown page with 28 above and below");
    DocView v = view_of(PageLayout::Single, 3);
    v.page = 1;
    const canvas::Placement p = canvas::place_pages(pages_of(3, 600, 800), v, 1000);
    EXPECT_EQ(p.page_order, (std::vector<std::size_t>{1}));
    // The second page keeps its place in the column, 28 + 814 = 842, and the content's top moves
    // down to 28 above it. The content is then only that page and its two margins: 800 + 56 = 856.
    EXPECT_EQ(p.content_top, 842 - 28);
    EXPECT_EQ(p.content_size, (ui::Vec2{1000, 856}));
  }
  {
    SCOPED_TRACE("two-up with a cover and an even page count");
    DocView v = view_of(PageLayout::TwoUp, 4);
    v.two_up_cover = true;
    const canvas::Placement p = canvas::place_pages(pages_of(4, 600, 800), v, 1500);
    // The cover takes the right-hand column, 7 points past the centre at 757, because half of the
    // 14-point gap lies on each side of the centre.
    expect_rect(p.layout_rects[0], 1500 / 2 + 7, 28, 600, 800);
    // Two pages and the gap are 1214 wide, so the pair starts at 143 and its right-hand page at
    // 757, in line with the cover.
    expect_rect(p.layout_rects[1], (1500 - 1214) / 2, 842, 600, 800);
    expect_rect(p.layout_rects[2], (1500 - 1214) / 2 + 614, 842, 600, 800);
    // The last row holds one page, centred.
    expect_rect(p.layout_rects[3], 450, 842 + 814, 600, 800);
    EXPECT_EQ(p.content_size.y, 842 + 814 + 800 + 28);
  }
  {
    SCOPED_TRACE("two-up: a shorter page is centred in its row");
    auto pages = pages_of(2, 600, 800);
    pages[1].height = 400;
    const canvas::Placement p = canvas::place_pages(pages, view_of(PageLayout::TwoUp, 2), 1500);
    expect_rect(p.layout_rects[0], 143, 28, 600, 800);
    // The row is as high as its tallest page, so the short one moves down by (800 - 400) / 2 to
    // 228.
    expect_rect(p.layout_rects[1], 757, 228, 600, 400);
    // The content ends below the last page itself.
    EXPECT_EQ(p.content_size.y, 228 + 400 + 28);
  }
  {
    SCOPED_TRACE("a page wider than the window");
    const canvas::Placement p = canvas::place_pages(pages_of(1, 2000, 500), view_of(PageLayout::Continuous, 1), 1000);
    // The side margins never fall below 70: 70 + 2000 + 70 gives a content 2140 wide, which then
    // scrolls sideways.
    expect_rect(p.layout_rects[0], 70, 28, 2000, 500);
    EXPECT_EQ(p.content_size.x, 2140);
  }
  {
    SCOPED_TRACE("a view turned a quarter swaps width and height");
    DocView v = view_of(PageLayout::Continuous, 1);
    v.rotation = 90;
    const canvas::Placement p = canvas::place_pages(pages_of(1, 600, 800), v, 1000);
    expect_rect(p.layout_rects[0], 100, 28, 800, 600);
  }
}

// Two-up pages of one column stand at one x, the cover with the right-hand
// pages, whatever the zoom and however narrow the window.
TEST(CanvasPlacement, TwoUpColumnsShareOneXAtEveryZoom) {
  const auto pages = pages_of(7, 612, 792);
  for (const bool cover : {true, false}) {
    for (const float zoom : {0.3f, 0.45f, 0.5f, 0.55f, 0.6f, 0.75f, 1.0f, 1.5f, 2.0f, 4.0f}) {
      for (const float window : {400.0f, 900.0f, 1000.0f, 1500.0f}) {
        SCOPED_TRACE(::testing::Message() << "cover " << cover << ", zoom " << zoom << ", window " << window);
        DocView v(engine::DocId{1}, pages.size());
        v.zoom = zoom;
        v.fit = Fit::None;
        v.layout = PageLayout::TwoUp;
        v.two_up_cover = cover;
        const canvas::Placement p = canvas::place_pages(pages, v, window);
        // The sets hold exact floats, so even the smallest rounding difference between rows would
        // add a second entry and fail the size checks.
        std::set<float> left;
        std::set<float> right;
        // The last page of an odd row count stands alone, centred.
        const std::size_t paired = cover ? pages.size() : pages.size() - 1;
        // With a cover the even indexes are the right-hand pages; without one the odd indexes are.
        for (std::size_t i = 0; i < paired; ++i) {
          ((i % 2 == 0) == cover ? right : left).insert(p.layout_rects[i].min.x);
        }
        EXPECT_EQ(right.size(), 1u);
        EXPECT_EQ(left.size(), 1u);
        // The size checks don't end the test when they fail, so this keeps begin() from being read
        // on an empty set.
        if (right.empty() || left.empty()) continue;
        const float page_width = 612 * zoom * 4 / 3;
        EXPECT_NEAR(*right.begin() - *left.begin(), page_width + 14, 1e-3);
        // The content is two pages and the margins wide, the gap taken out
        // of the margins: the cover stands 7 right of that centre, not 14.
        EXPECT_NEAR(p.content_size.x, std::max(window, 2 * page_width + 140), 1e-3);
        // In the tightest case the content is two pages and 140 wide. Its centre is then a page
        // width plus 70, the right column starts 7 past that, and the left column comes out at 63.
        EXPECT_GE(*left.begin(), 70 - 7);
        EXPECT_NEAR(*right.begin(), p.content_size.x / 2 + 7, 1e-3);
      }
    }
  }
}

TEST(CanvasPlacement, FitZoomFollowsTheWindow) {
  struct Case {
    const char* name;
    Fit fit;
    PageLayout layout;
    ui::Vec2 page;
    ui::Vec2 window;
    std::uint16_t rotation;
    std::optional<float> zoom;
  };
  // The expected zooms follow from the room left in the window: 1000 - 140 = 860 across and 800 -
  // 56 = 744 down. Two-up also loses the 14-point gap, so a width of 300 leaves 146. Windows
  // narrower than 240 count as 240, which leaves 86 for both 200 and 239.
  const float k = kPointsPerPdfPoint;
  // Fitting the page takes the smaller of the two zooms, so a Letter page is bound by its height
  // and the 1200 by 300 page by its width. The last rows reach the limits: 86 / (1224 * k) is
  // about 0.053 and is raised to 0.08, while a page of no size stops at 64.
  const Case cases[] = {
      {"width", Fit::Width, PageLayout::Continuous, {612, 792}, {1000, 800}, 0, 860 / (612 * k)},
      {"height", Fit::Height, PageLayout::Continuous, {612, 792}, {1000, 800}, 0, 744 / (792 * k)},
      {"page", Fit::Page, PageLayout::Continuous, {612, 792}, {1000, 800}, 0, 744 / (792 * k)},
      {"page of a wide page", Fit::Page, PageLayout::Continuous, {1200, 300}, {1000, 800}, 0, 860 / (1200 * k)},
      {"turned", Fit::Width, PageLayout::Continuous, {612, 792}, {1000, 800}, 90, 860 / (792 * k)},
      {"two-up width", Fit::Width, PageLayout::TwoUp, {30, 30}, {300, 800}, 0, 146 / (60 * k)},
      {"two-up width, narrow window", Fit::Width, PageLayout::TwoUp, {30, 30}, {200, 800}, 0, 86 / (60 * k)},
      {"two-up width, under 240", Fit::Width, PageLayout::TwoUp, {30, 30}, {239, 800}, 0, 86 / (60 * k)},
      {"two-up width stays at 0.08", Fit::Width, PageLayout::TwoUp, {612, 792}, {200, 800}, 0, 0.08f},
      {"single page of no size", Fit::Width, PageLayout::Single, {0, 0}, {1000, 800}, 0, 64.0f},
      {"none", Fit::None, PageLayout::Continuous, {612, 792}, {1000, 800}, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocView v(engine::DocId{1}, 1);
    v.fit = c.fit;
    v.layout = c.layout;
    v.rotation = c.rotation;
    const auto zoom = canvas::fit_zoom(pages_of(1, c.page.x, c.page.y), v, c.window);
    // Without a fit there is no zoom to give, and the view's own zoom stands.
    ASSERT_EQ(zoom.has_value(), c.zoom.has_value());
    if (zoom) {
      EXPECT_NEAR(*zoom, *c.zoom, 1e-5);
    }
  }
}

TEST(CanvasPlacement, PermissionsComeFromTheBitsOfAnEnforcedHandler) {
  using P = canvas::Permissions;
  // No permission value means nothing is enforced, so everything is allowed; that differs from the
  // value 0, which allows nothing.
  EXPECT_EQ(canvas::permissions_from(std::nullopt), (P{true, true, true, true}));
  EXPECT_EQ(canvas::permissions_from(0), (P{false, false, false, false}));
  // One bit at a time shows what each grants: 32 the first two permissions, 256 only the second, 8
  // the last two and 1024 only the fourth. A wider bit therefore implies a narrower one, but not
  // the other way round.
  EXPECT_EQ(canvas::permissions_from(32), (P{true, true, false, false}));
  EXPECT_EQ(canvas::permissions_from(256), (P{false, true, false, false}));
  EXPECT_EQ(canvas::permissions_from(8), (P{false, false, true, true}));
  EXPECT_EQ(canvas::permissions_from(1024), (P{false, false, false, true}));
  EXPECT_EQ(canvas::permissions_from(-1), (P{true, true, true, true}));
  Area area({{612, 792}});
  EXPECT_EQ(canvas::permissions_of(*area.app.session.get(area.view().doc_id)), (P{true, true, true, true}));
}

TEST(CanvasInput, CtrlWheelZoomsAboutThePointerWithoutScrolling) {
  Area area({{612, 792}, {612, 792}, {612, 792}});
  area.frame();
  // Read after the first frame, because that frame sets the zoom from the fit.
  const float before = area.view().zoom;
  const ui::Vec2 pointer{430, 600};
  area.h.move_pointer(pointer);
  area.frame();
  const ui::Rect r0 = *area.rect_of(0);
  // The point of the page under the pointer, as a share of its size. It must still be under the
  // pointer after the zoom, whatever the page's new size.
  const ui::Vec2 fraction{(pointer.x - r0.min.x) / r0.width(), (pointer.y - r0.min.y) / r0.height()};
  ui::Modifiers ctrl;
  ctrl.ctrl = true;
  ctrl.command = true;
  area.h.push(ui::event::Wheel{ui::WheelUnit::Point, {0, 40}, ctrl});
  area.frame();
  // The fit has to be dropped, or the next frame would fit the page again and undo the zoom.
  EXPECT_EQ(area.view().fit, Fit::None);
  // 40 wheel points give exp(40 / 200), a factor of about 1.22.
  EXPECT_NEAR(area.view().zoom, before * std::exp(0.2f), 1e-4);
  const ui::Rect r = *area.rect_of(0);
  EXPECT_NEAR(r.width(), r0.width() * std::exp(0.2f), 0.01);
  // Pages are drawn at whole points, so the anchored point may be up to half a point off.
  EXPECT_LE(std::abs(r.min.x + fraction.x * r.width() - pointer.x), 0.5f + 1e-3);
  EXPECT_LE(std::abs(r.min.y + fraction.y * r.height() - pointer.y), 0.5f + 1e-3);
  // Zooming must not start the hold that belongs to the view's own wheel scrolling.
  EXPECT_EQ(area.view().wheel_until, 0);
}

TEST(CanvasInput, WheelsScrollByPointsOrLeaveLinesToTheScrollArea) {
  Area area({{612, 792}, {612, 792}});
  area.view().fit = Fit::None;
  // At this zoom a page is 2448 by 3168 points, larger than the window both ways, so there is room
  // to scroll sideways and down.
  area.view().zoom = 3;
  area.h.move_pointer({500, 400});
  area.frame();
  // Starts away from the top, so that moves in either direction are not cut short. The jump is
  // made by the next frame.
  area.scroll_content_to(500);
  area.frame();
  const ui::Rect start = *area.rect_of(0);
  {
    SCOPED_TRACE("points with Shift: sideways by both components");
    ui::Modifiers shift;
    shift.shift = true;
    area.h.push(ui::event::Wheel{ui::WheelUnit::Point, {-3, -5}, shift});
    area.frame();
    const ui::Rect r = *area.rect_of(0);
    // The two components add up: -3 and -5 move the page 8 points to the left, and nothing moves
    // it up or down.
    EXPECT_EQ(r.min.x, start.min.x + -8);
    EXPECT_EQ(r.min.y, start.min.y);
    // The frame's time was one frame step before the harness's clock now.
    EXPECT_NEAR(area.view().wheel_until, area.h.time() - 1.0 / 60 + canvas::kWheelHold, 1e-6);
  }
  {
    SCOPED_TRACE("points: the view's own scrolling");
    area.h.push(ui::event::Wheel{ui::WheelUnit::Point, {0, -30}, {}});
    area.frame();
    // The checks in this test build on each other: the sideways move left the height alone, so the
    // starting height still serves.
    EXPECT_EQ(area.rect_of(0)->min.y, start.min.y - 30);
  }
  {
    SCOPED_TRACE("lines: the scroll area's, and the view's hold ends");
    area.h.push(ui::event::Wheel{ui::WheelUnit::Line, {0, -1}, {}});
    area.frame();
    // A line wheel clears the hold that the two point wheels above had set.
    EXPECT_EQ(area.view().wheel_until, 0);
    // The line step comes on top of the 30 points scrolled before, so both are taken off.
    EXPECT_EQ(area.rect_of(0)->min.y, start.min.y - 30 - area.h.ctx().line_scroll_points());
  }
}

TEST(CanvasRequests, JumpsBecomeOffsetsInTheirOrder) {
  Area area({{600, 800}, {600, 800}, {600, 800}});
  area.actual_size();
  area.frame();
  DocView& v = area.view();
  {
    SCOPED_TRACE("a zoom anchor wins; the scroll request waits a frame");
    // The anchor puts the point half across and a quarter down the second page at (500, 100). That
    // page is 800 high, so its top lands at 100 - 200 = -100.
    v.zoom_anchor = ZoomAnchor{1, {0.5f, 0.25f}, {500, 100}};
    v.scroll_to = ScrollTarget{2, 0};
    area.frame();
    const ui::Rect r1 = *area.rect_of(1);
    // The content is no wider than the window: no sideways scrolling.
    EXPECT_EQ(r1.min.x + 0.5f * r1.width(), 500);
    EXPECT_EQ(r1.min.y + 0.25f * r1.height(), 100);
    // The frame that used the anchor leaves this request untouched; the next one carries it out
    // and clears it.
    EXPECT_TRUE(v.scroll_to);
    area.frame();
    EXPECT_FALSE(v.scroll_to);
    // A scroll request leaves half the gap, 14 points, above the page.
    EXPECT_EQ(area.rect_of(2)->min.y, 14);
  }
  {
    SCOPED_TRACE("a destination overrides the axis it names");
    v.scroll_to = ScrollTarget{0, 0};
    // Only the vertical place is named: the middle of the second page goes to 100 from the
    // window's top. It beats the scroll request for the first page, and the page's top ends at
    // -300.
    v.dest_target = DestTarget{std::nullopt, 0.5f, 1, {0, 100}};
    area.frame();
    const ui::Rect r1 = *area.rect_of(1);
    EXPECT_EQ(r1.min.y + 400, 100);
  }
  {
    SCOPED_TRACE("a page past the end is the last page");
    // The document has three pages, so index 99 is taken as 2.
    v.scroll_to = ScrollTarget{99, 0};
    area.frame();
    EXPECT_EQ(area.rect_of(2)->min.y, 14);
  }
}

TEST(CanvasRequests, EachTabStartsAtTheTopLeftAndKeepsItsPlace) {
  Area area({{600, 800}, {600, 800}, {600, 800}});
  const std::size_t other = area.add_tab({{600, 800}, {600, 800}});
  area.actual_size(0);
  area.actual_size(other);
  area.frame(0);
  area.view(0).scroll_to = ScrollTarget{2, 0};
  area.frame(0);
  EXPECT_EQ(area.rect_of(2, 0)->min.y, 14);
  // The second tab has never been drawn, so it must start with its first page 28 down and not at
  // the first tab's scroll position.
  area.frame(other);
  EXPECT_EQ(area.rect_of(0, other)->min.y, 28);
  // Drawing the other tab in between must not disturb the place kept for this one.
  area.frame(0);
  EXPECT_EQ(area.rect_of(2, 0)->min.y, 14);
}

TEST(CanvasPagePass, PagesNearTheViewportAreDrawnAndVisibleOnesListed) {
  struct Case {
    float first_height;
    bool second_drawn;
    bool second_visible;
  };
  // The second page's top lies at 28 + height + 14 in a window 800 high.
  const Case cases[] = {{1158, true, false}, {1158.5f, false, false}, {758, true, true}, {757, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_height);
    Area area({{500, c.first_height}, {500, 300}});
    area.actual_size();
    area.frame();
    EXPECT_EQ(area.requested_pages().contains(1), c.second_drawn);
    // Each drawn page without a texture shows this text once, so the count is the number of cards
    // drawn.
    EXPECT_EQ(std::ranges::count(area.texts(), std::string("Rendering…")), c.second_drawn ? 2 : 1);
    EXPECT_EQ(area.view().visible_pages.contains(1), c.second_visible);
    EXPECT_EQ(area.rect_of(1).has_value(), c.second_visible);
  }
}

TEST(CanvasPagePass, TheMostVisiblePageBecomesCurrent) {
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> pages;
    float top;
    std::size_t current_before;
    std::size_t current_after;
  };
  const std::vector<std::pair<float, float>> even{{500, 600}, {500, 600}, {500, 600}};
  const std::vector<std::pair<float, float>> tall_then_short{{500, 700}, {500, 100}, {500, 100}};
  // In a window 900 high, a top of 185 shows 628 - 185 = 443 points of the first page and 1085 -
  // 642 = 443 of the second. A top of 300 shows 328 and 558. Unscrolled, the short second page at
  // 742 to 842 is fully shown and stays current, while the third, at 856 to 956, is cut off and
  // loses to the tall first page.
  const Case cases[] = {
      {"equal within half a point: the earlier", even, 185, 2, 0},
      {"the later shows more", even, 300, 0, 1},
      {"a fully shown current page stays", tall_then_short, 0, 1, 1},
      {"a partly shown one does not", tall_then_short, 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Area area(c.pages, {1000, 900});
    area.actual_size();
    area.frame();
    // Aligns the first page's top, which lies at 28 in the content, with 28 - top in the window.
    // The current page is set only after the first frame, since that frame may choose one itself.
    area.scroll_content_to(c.top);
    area.view().page = c.current_before;
    area.frame();
    EXPECT_EQ(area.view().page, c.current_after);
    // The page box counts from one, while the view counts from zero.
    EXPECT_EQ(area.view().page_input, std::to_string(c.current_after + 1));
  }
}

TEST(CanvasPagePass, TheSingleLayoutAndAFocusedPageBoxKeepTheirPage) {
  Area area({{500, 600}, {500, 600}, {500, 600}});
  area.actual_size();
  area.view().layout = PageLayout::Single;
  area.view().page = 2;
  // A text that doesn't match the page, so any rewriting of the box would show.
  area.view().page_input = "7";
  area.frame();
  EXPECT_EQ(area.view().page, 2u);
  EXPECT_EQ(area.view().page_input, "7");
  EXPECT_EQ(area.view().first_shown, 2u);
  // The single page and its margins are 656 high in a window of 800, so the view is at its top and
  // its bottom at once.
  EXPECT_EQ(area.view().at_top_bottom, (std::pair{true, true}));

  area.view().layout = PageLayout::Continuous;
  // While the box has the focus the current page still follows the view, but the text being typed
  // must not be overwritten. Once the focus is gone the box shows the page again.
  area.h.ctx().request_focus(canvas::page_input_id());
  area.frame();
  EXPECT_EQ(area.view().page, 0u);
  EXPECT_EQ(area.view().page_input, "7");
  area.h.ctx().surrender_focus(canvas::page_input_id());
  area.frame();
  EXPECT_EQ(area.view().page_input, "1");
}

TEST(CanvasPageCard, LargePagesAskForACappedImageAndTilesOfTheirVisiblePart) {
  // 600 × 10,000 points at 100 %: 800 × 13,334 pixels.
  Area area({{600, 10'000}, {600, 600}});
  area.view().fit = Fit::None;
  area.view().zoom = 1;
  area.frame();
  // Puts the middle of the page at the window's top, which is about pixel 6667 of the page's
  // 13,334.
  area.view().dest_target = DestTarget{std::nullopt, 0.5f, 0, {0, 0}};
  area.frame();
  // The longer side of a whole-page image is held to 2048 pixels, so this page is asked for at a
  // scale of 0.2048 and not 4/3.
  const float capped = 2048.0f / 10'000;
  // Refers into the view's request list, so it is read before another frame replaces the list. The
  // whole page comes first, ahead of its tiles.
  const RenderRequest& whole = area.view().render_requests.front();
  EXPECT_EQ(whole.page, 0u);
  EXPECT_FALSE(whole.tile);
  EXPECT_EQ(key_of(whole), render_key::of_scale(capped));
  EXPECT_FLOAT_EQ(whole.scale, capped);
  std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>> tiles;
  for (const RenderRequest& r : area.tile_requests()) {
    // The tiles have the full scale of the view, 4/3, to make up for the coarse whole-page image.
    EXPECT_EQ(key_of(r), render_key::of_scale(4.0 / 3));
    tiles.insert({r.tile->x, r.tile->y, r.tile->width, r.tile->height});
  }
  // The window shows pixels 6667 to 7467 or so, which touch the 1024-pixel rows starting at 6144
  // and 7168. The page is only 800 pixels wide, so one tile spans each row.
  EXPECT_EQ(tiles, (std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>>{
                       {0, 6144, 800, 1024}, {0, 7168, 800, 1024}}));

  {
    SCOPED_TRACE("a stale image gives the capped request, a sharper one repeats its own");
    area.view().page_textures[0] = PageTex{blank_texture(area.h.ctx(), 10, 10), render_key::kStale};
    area.frame();
    EXPECT_EQ(key_of(area.view().render_requests.front()), render_key::of_scale(capped));
    // A scale of 0.5 is finer than the capped 0.2048, so the request keeps that key and doesn't
    // replace a good image with a coarser one.
    const std::uint64_t sharper = render_key::of_scale(0.5);
    area.view().page_textures[0] = PageTex{blank_texture(area.h.ctx(), 10, 10), sharper};
    area.frame();
    EXPECT_EQ(key_of(area.view().render_requests.front()), sharper);
  }
}

TEST(CanvasPageCard, ALargePageNearButNotVisibleGetsNoTiles) {
  // The large page starts 200 points below the window.
  Area area({{500, 958}, {600, 10'000}});
  area.view().fit = Fit::None;
  area.view().zoom = 0.75f;
  area.frame();
  EXPECT_TRUE(area.requested_pages().contains(1));
  EXPECT_FALSE(area.view().visible_pages.contains(1));
  EXPECT_TRUE(area.tile_requests().empty());
}

TEST(CanvasPageCard, AnErrorIsShownInsteadOfTheImageAndAsksForNothing) {
  Area area({{600, 800}});
  area.actual_size();
  // The error is set before the first frame, so no request from an earlier frame can be mistaken
  // for this one's.
  area.view().page_errors[0] = "the page tree is broken";
  area.frame();
  EXPECT_TRUE(area.requested_pages().empty());
  const auto texts = area.texts();
  EXPECT_NE(std::ranges::find(texts, "This page couldn't be displayed.\nthe page tree is broken"), texts.end());
  EXPECT_EQ(std::ranges::count(texts, std::string("Rendering…")), 0);
}

TEST(CanvasPageCard, ThePlaceholderSaysWhenRenderingTakesLong) {
  Area area({{600, 800}});
  area.actual_size();
  area.frame();
  // The time at which the page was first drawn without an image; the wait is measured from here.
  const double first = area.view().waiting_since.at(0);
  const std::string longer = "Still rendering — this page is unusually complex…";
  EXPECT_EQ(std::ranges::count(area.texts(), std::string("Rendering…")), 1);
  // Each frame moves the harness's clock on by one frame step.
  area.h.advance_time(5.99 - 1.0 / 60);
  area.frame();
  // Drawing the placeholder again must not restart the wait, or the longer text would never
  // appear.
  EXPECT_EQ(area.view().waiting_since.at(0), first);
  EXPECT_EQ(std::ranges::count(area.texts(), std::string("Rendering…")), 1);
  // Brings the next frame to 6.01 seconds after the first, where the one before was at 5.99, so
  // the text has to change between the two.
  area.h.advance_time(0.02 - 1.0 / 60);
  area.frame();
  EXPECT_EQ(std::ranges::count(area.texts(), longer), 1);
}

TEST(CanvasPageCard, TexturesOfTheViewsKeyAreDrawnAtTheirOwnPixelSize) {
  struct Case {
    bool exact_key;
    ui::Vec2 drawn;
  };
  for (const Case& c : {Case{true, {601, 801}}, Case{false, {600, 800}}}) {
    SCOPED_TRACE(c.exact_key);
    Area area({{600, 800}});
    area.actual_size();
    area.frame();
    // At zoom 0.75 the view's own scale is 1.0, so only that key matches exactly. Such a texture
    // is drawn at its 601 by 801 pixels without being stretched; with any other key it is
    // stretched to the page's 600 by 800.
    const std::uint64_t key = c.exact_key ? render_key::of_scale(1.0) : render_key::of_scale(0.5);
    area.view().page_textures[0] = PageTex{blank_texture(area.h.ctx(), 601, 801), key};
    area.frame();
    const auto meshes = area.meshes();
    ASSERT_EQ(meshes.size(), 1u);
    const ui::Rect page = *area.rect_of(0);
    EXPECT_EQ(meshes[0].rect.min, page.min);
    // A whole-point corner keeps the texture's pixels in step with the screen's.
    EXPECT_EQ(meshes[0].rect.min.x, std::round(meshes[0].rect.min.x));
    EXPECT_EQ(meshes[0].rect.min.y, std::round(meshes[0].rect.min.y));
    EXPECT_EQ(meshes[0].rect.size(), c.drawn);
  }
}

TEST(CanvasPageCard, TheCardHasAShadowASheetAndABorderOutside) {
  Area area({{600, 800}});
  area.actual_size();
  area.frame();
  const ui::Rect page = *area.rect_of(0);
  const auto& shapes = area.h.shapes();
  // Gives the first painted shape of a kind, or end(); each result is asserted before it is read.
  auto find = [&](ui::PaintedShape::Kind kind) {
    return std::ranges::find_if(shapes, [&](const ui::PaintedShape& s) { return s.kind == kind; });
  };
  const auto shadow = find(ui::PaintedShape::Kind::Shadow);
  ASSERT_NE(shadow, shapes.end());
  // The shadow has the page's own size and is moved 3 points down.
  EXPECT_EQ(shadow->rect, (ui::Rect{page.min + ui::Vec2{0, 3}, page.max + ui::Vec2{0, 3}}));
  EXPECT_EQ(shadow->width, 14);
  EXPECT_EQ(shadow->color, (ui::Color32{0, 0, 0, 34}));
  const auto border = find(ui::PaintedShape::Kind::RectStroke);
  ASSERT_NE(border, shapes.end());
  // The line runs half a point outside the page, so a stroke one point wide would not cover the
  // sheet.
  EXPECT_EQ(border->rect, page.expand2({0.5f, 0.5f}));
  EXPECT_EQ(border->color, ui::scaled(ui::Tokens::light().border, 0.8f));
}

TEST(CanvasPageCard, ADocumentWithoutPagesSaysSo) {
  // A page tree without pages: the overview lists none.
  Area area({{600, 800}});
  // Changes the open document itself after the tab was made for one page, so the area has to go by
  // the document's page list and not by the view's.
  area.app.session.get(area.view().doc_id)->info.pages.clear();
  area.frame();
  // Comparing the whole list also shows that no placeholder or page text was drawn beside the
  // message.
  EXPECT_EQ(area.texts(), std::vector<std::string>{"This document has no pages."});
  EXPECT_TRUE(area.view().render_requests.empty());
}

}  // namespace
}  // namespace tavrel::desktop
