// Rectangles dragged on a page, on the harness: the Sign tool's rectangle
// (what the signing dialog is asked for) and the Snapshot and Marquee zoom
// band (the picture taken, the zoom), from a gap, past the page's edge, too
// small, and with the view turned.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "canvas/area/requests.h"
#include "canvas/area_canvas.h"

namespace tavrel::desktop {
namespace {

// Two Letter pages at 100 %; the signing dialog's requests are kept
// instead of answered.
struct BandCanvas : testing::AreaCanvas {
  explicit BandCanvas(CanvasTool tool, std::uint16_t rotation = 0)
      : AreaCanvas(tool, testing::content_pdf(2, 612, 792), rotation, {1400, 2400}) {
    app.requests.handle<asks::SignAt>([this](asks::SignAt& r) { signed_at.push_back(r); });
    frames(2);
  }
  std::vector<asks::SignAt> signed_at;
};

constexpr CanvasTool kSign{CanvasTool::Kind::Sign, 0};

TEST(CanvasBands, TheSignToolsRectangle) {
  struct Case {
    const char* what;
    ui::Vec2 from;  // from the page's top-left corner
    ui::Vec2 to;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"from the gap above the page", {100, -6}, {200, 100}, false},
      {"7.9 wide", {100, 100}, {107.9f, 120}, false},
      {"8 by 8", {100, 100}, {108, 108}, true},
      {"past the page's right edge", {700, 100}, {900, 300}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BandCanvas b(kSign);
    const ui::Rect p = b.page();
    ASSERT_NEAR(p.width(), 816, 0.5) << "612 points at 4/3";
    b.drag(p.min + c.from, p.min + c.to);
    ASSERT_EQ(b.signed_at.size(), c.kept ? 1u : 0u);
    EXPECT_FALSE(b.view().sign_drag);
    if (!c.kept) {
      EXPECT_EQ(b.app.canvas_tool.kind, CanvasTool::Kind::Sign) << "the tool stays";
      continue;
    }
    const asks::SignAt& at = b.signed_at[0];
    EXPECT_EQ(at.page, 0u);
    ASSERT_TRUE(at.rect);
    const auto [x0, y0, x1, y1] = *at.rect;
    // Screen points to page points: 3/4; y turns upward.
    EXPECT_NEAR(x0, c.from.x * 0.75, 0.05);
    EXPECT_NEAR(x1, std::min(c.to.x, 816.0f) * 0.75, 0.05) << "stops at the page's edge";
    EXPECT_NEAR(y1, 792 - c.from.y * 0.75, 0.05);
    EXPECT_NEAR(y0, 792 - c.to.y * 0.75, 0.05);
    EXPECT_EQ(b.app.canvas_tool.kind, CanvasTool::Kind::Select);
  }

  // The view turned a quarter: the band over the left half of the page
  // seen covers the lower half of the upright page.
  BandCanvas b(kSign, 90);
  const ui::Rect p = b.page();
  ASSERT_GT(p.width(), p.height());
  // From the lower edge up and past the left edge: the page's top-left
  // corner lies under the tool's bar, which takes a press there.
  b.drag({p.center().x, p.max.y - 1}, {p.min.x - 40, p.min.y + 1});
  ASSERT_EQ(b.signed_at.size(), 1u);
  const auto [x0, y0, x1, y1] = *b.signed_at[0].rect;
  EXPECT_NEAR(x0, 0.75, 0.05);
  EXPECT_NEAR(x1, 611.25, 0.05);
  EXPECT_NEAR(y0, 0, 0.05);
  EXPECT_NEAR(y1, 396, 0.05);
}

TEST(CanvasBands, TheMarqueeGivesTheDisplayedRectangle) {
  {
    // Past the page's lower right corner the band stops there: the
    // snapshot is of the corner only (without a window, 2 pixels a page
    // point).
    BandCanvas b({CanvasTool::Kind::Snapshot, 0});
    const ui::Rect p = b.page();
    b.drag(p.max - ui::Vec2{200, 100}, p.max + ui::Vec2{100, 100});
    ASSERT_TRUE(b.app.last_snapshot);
    EXPECT_NEAR(b.app.last_snapshot->width, 2 * 150, 1);
    EXPECT_NEAR(b.app.last_snapshot->height, 2 * 75, 1);
    EXPECT_FALSE(b.view().marquee);
  }
  {
    // The view turned a quarter: the band's screen width is the displayed
    // page's height.
    BandCanvas b({CanvasTool::Kind::Snapshot, 0}, 90);
    const ui::Rect p = b.page();
    b.drag(p.min + ui::Vec2{40, 40}, p.min + ui::Vec2{240, 100});
    ASSERT_TRUE(b.app.last_snapshot);
    EXPECT_NEAR(b.app.last_snapshot->width, 2 * 45, 1);
    EXPECT_NEAR(b.app.last_snapshot->height, 2 * 150, 1);
  }
  {
    // A drag from the gap between the pages starts nothing.
    BandCanvas b({CanvasTool::Kind::Snapshot, 0});
    const ui::Rect gap{{b.page(0).min.x, b.page(0).max.y}, {b.page(0).max.x, b.page(1).min.y}};
    ASSERT_GT(gap.height(), 2);
    b.drag({gap.center().x, gap.center().y}, b.page(1).min + ui::Vec2{200, 200});
    EXPECT_FALSE(b.app.last_snapshot);
    EXPECT_FALSE(b.view().marquee);
  }
  {
    // A plain click with Marquee zoom zooms in around it.
    BandCanvas b({CanvasTool::Kind::MarqueeZoom, 0});
    b.click(b.page().center());
    b.frame();
    EXPECT_FLOAT_EQ(b.view().zoom, 1.5f);
  }
}

// Each tool's pointer: the tools that drag a rectangle (and the Link tool,
// which draws one) show the crosshair over a page, and only over a page; the
// Hand shows its open hand over the pages and between them; the Select tool
// leaves the pointer as the page's steps set it.
TEST(CanvasBands, TheBandToolsShowTheCrosshairOverAPage) {
  struct Case {
    const char* what;
    CanvasTool tool;
    // Over a page; none: not the crosshair.
    std::optional<ui::CursorIcon> on_page;
    bool between_pages;
  };
  const std::vector<Case> cases = {
      {"marquee zoom", {CanvasTool::Kind::MarqueeZoom, 0}, ui::CursorIcon::Crosshair, false},
      {"snapshot", {CanvasTool::Kind::Snapshot, 0}, ui::CursorIcon::Crosshair, false},
      {"sign", kSign, ui::CursorIcon::Crosshair, false},
      {"link", {CanvasTool::Kind::Link, 0}, ui::CursorIcon::Crosshair, false},
      {"hand", {CanvasTool::Kind::Hand, 0}, ui::CursorIcon::Grab, true},
      {"select", {CanvasTool::Kind::Select, 0}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BandCanvas b(c.tool);
    b.h.move_pointer(b.page().min + ui::Vec2{300, 300});
    b.frame();
    const ui::CursorIcon shown = c.on_page.value_or(ui::CursorIcon::Crosshair);
    EXPECT_EQ(b.out.cursor == shown, c.on_page.has_value());
    const ui::Rect gap{{b.page(0).min.x, b.page(0).max.y}, {b.page(0).max.x, b.page(1).min.y}};
    b.h.move_pointer(gap.center());
    b.frame();
    EXPECT_EQ(b.out.cursor == shown, c.between_pages) << "between the pages";
  }
}

}  // namespace
}  // namespace tavrel::desktop
