// Placing stamps with a click: the standard stamp's box on a page turned a
// quarter, a click between pages, the tool put back to Select, the colour
// and by-line of a dynamic stamp, and a custom stamp at the click.
#include <gtest/gtest.h>

#include <any>

#include "annot/kinds.h"
#include "bar_canvas.h"
#include "comments/comment_prefs.h"
#include "comments/panel/comment_view.h"
#include "comments/stamps/custom_stamp.h"
#include "comments/stamps/stamp_steps.h"

namespace tavrel::desktop {
namespace {

using comments::StampClick;

// The stamp kind's size is swapped for a quarter turn of the page itself, while turning only the
// view leaves the box in page coordinates as it was. All four combinations of the two turns are
// tried.
TEST(StampsPlacement, TheBoxIsCentredAndTurnsWithThePageOnly) {
  const annot::StampKind kind(static_cast<annot::StampKind::Value>(0));
  const auto [w, h] = kind.size();
  for (const std::uint16_t page_turn : {0, 90}) {
    for (const std::uint16_t view_turn : {0, 90}) {
      engine::PageInfo info;
      // The crop box keeps its unturned 600 by 800 in every case, whereas width and height below
      // are those of the turned page. That is why the expected centre stays (300, 400).
      info.crop_box = {0, 0, 600, 800};
      info.rotation = page_turn;
      info.width = page_turn == 90 ? 800 : 600;
      info.height = page_turn == 90 ? 600 : 800;
      // The view's turn swaps the sides once more: with both turns at 90, 800 by 600 is shown as
      // 600 by 800.
      const ui::Vec2 shown = view_turn == 90 ? ui::Vec2{info.height, info.width} : ui::Vec2{info.width, info.height};
      const PageXform x{ui::Rect::from_min_size({0, 0}, shown), {info.width, info.height}, view_turn};
      // The page's rectangle starts at (0, 0), so half its shown size is the centre on screen.
      const StampClick c = stamps_ui::standard_click(x, info, 0, 0, shown * 0.5f);
      const double bw = c.box[2] - c.box[0];
      const double bh = c.box[3] - c.box[1];
      EXPECT_NEAR(bw, page_turn == 90 ? h : w, 1e-3) << page_turn << " " << view_turn;
      EXPECT_NEAR(bh, page_turn == 90 ? w : h, 1e-3) << page_turn << " " << view_turn;
      EXPECT_NEAR((c.box[0] + c.box[2]) / 2, 300, 1e-3);
      EXPECT_NEAR((c.box[1] + c.box[3]) / 2, 400, 1e-3);
    }
  }
}

TEST(StampsPlacement, ColoursByKind) {
  EXPECT_EQ(stamps_ui::stamp_colour(0), (annot::Rgb{0.13, 0.55, 0.13}));
  EXPECT_EQ(stamps_ui::stamp_colour(2), (annot::Rgb{0.8, 0.1, 0.1}));
  EXPECT_EQ(stamps_ui::stamp_colour(13), (annot::Rgb{0.85, 0.35, 0.05}));
  EXPECT_EQ(stamps_ui::stamp_colour(21), (annot::Rgb{0.1, 0.3, 0.7}));
}

struct Placing : testing::BarCanvas {
  // Small enough for both pages and the gap between them to show.
  Placing() : BarCanvas(2) {
    view().zoom = 0.5;
    frames(2);
  }
  // Move, press and release each get a frame of their own, so that the canvas meets them as
  // separate steps of input. Time then moves on, which keeps successive clicks apart.
  void click_at(ui::Vec2 at) {
    h.move_pointer(at);
    frame();
    h.press();
    frame();
    h.release();
    frame();
    h.advance_time(1);
  }
  // Takes a page index counted from 0 and returns a copy, which tests go on using after later
  // frames; it holds only while zoom and scroll stay put.
  PageXform page(std::size_t i) {
    for (const auto& [p, x] : view().pages_on_screen) {
      if (p == i) return x;
    }
    throw std::runtime_error("page not on screen");
  }
};

TEST(StampsPlacement, AClickBetweenPagesPlacesNothingThenOnePlacesAndSelects) {
  Placing p;
  p.app.canvas_tool = CanvasTool{CanvasTool::Kind::Stamp, 21};
  p.frames(2);
  const PageXform first = p.page(0);
  const PageXform second = p.page(1);
  // Without a real gap the midpoint clicked next would fall on a page and the check would mean
  // nothing.
  ASSERT_LT(first.rect.max.y, second.rect.min.y);
  p.click_at({first.rect.center().x, (first.rect.max.y + second.rect.min.y) / 2});
  EXPECT_TRUE(p.view().queued_edits.empty());
  // The missed click leaves the tool armed, so the next click needs no new setup.
  EXPECT_EQ(p.app.canvas_tool.kind, CanvasTool::Kind::Stamp);

  p.click_at(first.rect.center());
  ASSERT_EQ(p.view().queued_edits.size(), 1u);
  const auto* add = p.view().queued_edits[0].as<engine::Edit::AddAnnotation>();
  ASSERT_NE(add, nullptr);
  // This refers into the queued edit, as does the stamp pointer below, so neither may be used once
  // the queue is cleared. A different stored type would make the cast throw.
  const auto& made = std::any_cast<const annot::NewAnnotation&>(add->annotation);
  const auto* stamp = std::get_if<annot::Shape::Stamp>(&made.shape.value);
  ASSERT_NE(stamp, nullptr);
  EXPECT_EQ(stamp->kind.value(), 21u);
  EXPECT_TRUE(stamp->by_line && stamp->by_line->find("Ada") != std::string::npos) << stamp->by_line.value_or("");
  // The same colour that stamp_colour gives for index 21.
  EXPECT_EQ(made.color, (annot::Rgb{0.1, 0.3, 0.7}));
  EXPECT_EQ(made.author, "Ada");
  EXPECT_EQ(p.app.canvas_tool.kind, CanvasTool::Kind::Select);
  // A second click places nothing more.
  p.view().queued_edits.clear();
  p.click_at(first.rect.center());
  EXPECT_TRUE(p.view().queued_edits.empty());
}

TEST(StampsPlacement, ACustomStampGoesAtTheClick) {
  Placing p;
  // Three 'x' bytes are not a picture, yet the edit is expected all the same: queuing it does not
  // depend on decoding them.
  p.app.custom_stamps = {{"Office", "Seal", "seal.png", std::make_shared<const std::vector<std::uint8_t>>(3, 'x'), 2}};
  p.app.canvas_tool = CanvasTool{CanvasTool::Kind::CustomStamp, 0};
  p.frames(2);
  const PageXform first = p.page(0);
  const engine::PageInfo& info = p.app.session.get(p.view().doc_id)->info.pages[0];
  // Starts from a point in page coordinates and clicks where it appears, so the queued rectangle
  // can be compared with (100, 600) directly.
  p.click_at(first.user_to_screen(info, {100, 600}));
  ASSERT_EQ(p.view().queued_edits.size(), 1u);
  const auto* add = p.view().queued_edits[0].as<engine::Edit::AddImageStamp>();
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->name, "Seal");
  EXPECT_EQ(add->file.name, "seal.png");
  EXPECT_EQ(add->file.page, 2u);
  EXPECT_EQ(add->author, "Ada");
  EXPECT_NEAR(add->rect[0], 100, 2);
  EXPECT_NEAR(add->rect[1], 600, 2);
  // Both corners coincide: the edit carries just the clicked point, not a size.
  EXPECT_EQ(add->rect[0], add->rect[2]);
  EXPECT_EQ(add->rect[1], add->rect[3]);
  EXPECT_EQ(p.app.canvas_tool, CanvasTool::select());
  // A stamp index past the list places nothing.
  p.view().queued_edits.clear();
  // The list holds one stamp, so 0 is the only valid index.
  p.app.canvas_tool = CanvasTool{CanvasTool::Kind::CustomStamp, 5};
  p.click_at(first.rect.center());
  EXPECT_TRUE(p.view().queued_edits.empty());
}

}  // namespace
}  // namespace tavrel::desktop
