// The Crop tool and the area marks on the page, on the harness: the
// smallest rectangles taken, clamping to the page, a turned page, the
// double click that asks for Set Page Boxes, and presses on text.
#include <gtest/gtest.h>

#include "canvas/area_canvas.h"
#include "comments/comment_prefs.h"
#include "page_dialogs/page_drafts.h"
#include "panels/workspace/regions.h"
#include "text_layer.h"
#include "ui/harness.h"

namespace tavrel::desktop {
namespace {

using comments::CommentTool;

// One blank 600 by 800 page at 100 %, the document area the whole window.
struct CropCanvas : testing::AreaCanvas {
  explicit CropCanvas(CanvasTool tool) : AreaCanvas(tool, testing::content_pdf(1, 600, 800), 0, {1000, 1000}) {
    frame();
  }
  const PageXform& xform() { return view().pages_on_screen.at(0).second; }
  ui::Rect page() { return xform().rect; }
  const engine::Edit::SetPageBox* crop() {
    if (view().queued_edits.size() != 1) return nullptr;
    return view().queued_edits[0].as<engine::Edit::SetPageBox>();
  }
};

TEST(CropTool, TakesFourPointsAndStaysOnThePage) {
  {
    CropCanvas c({CanvasTool::Kind::Crop, 0});
    const ui::Vec2 at = c.page().min + ui::Vec2{100, 100};
    c.drag(at, at + ui::Vec2{50, 3.9f});
    EXPECT_TRUE(c.view().queued_edits.empty()) << "3.9 points high";
    c.drag(at, at + ui::Vec2{50, 4.0f});
    ASSERT_NE(c.crop(), nullptr) << "4 points high";
    EXPECT_EQ(c.crop()->box, 1);
    EXPECT_EQ(c.crop()->pages, (engine::Pages{0}));
    EXPECT_EQ(c.view().queued_edits[0].label(), "Crop page");
  }
  {
    // Past the top-left corner the rectangle stops at the page's edges.
    CropCanvas c({CanvasTool::Kind::Crop, 0});
    const ui::Rect p = c.page();
    c.drag(p.center(), p.min - ui::Vec2{80, 80});
    ASSERT_NE(c.crop(), nullptr);
    const auto& v = c.crop()->geometry.values;
    EXPECT_EQ(c.crop()->geometry.kind, engine::Edit::BoxGeometry::Kind::Rect);
    const double s = p.width() / 600.0;
    EXPECT_NEAR(v[0], 0, 0.01);
    EXPECT_NEAR(v[1], 400, 1 / s);
    EXPECT_NEAR(v[2], 300, 1 / s);
    EXPECT_NEAR(v[3], 800, 0.01);
  }
  {
    // A page turned a quarter: the rectangle seen, in the page's own space.
    CropCanvas c({CanvasTool::Kind::Crop, 0});
    ASSERT_TRUE(c.app.apply_edit(engine::Edit::RotatePages{{0}, 90}));
    c.frame();
    const ui::Rect p = c.page();
    ASSERT_GT(p.width(), p.height()) << "shown landscape";
    // From the lower edge up: the page's top-left corner lies under the
    // comment bar, which takes a press there.
    c.drag({p.center().x, p.max.y}, p.min);
    ASSERT_NE(c.crop(), nullptr);
    const auto& v = c.crop()->geometry.values;
    // The left half seen is the lower half of the upright page.
    EXPECT_NEAR(v[0], 0, 1);
    EXPECT_NEAR(v[1], 0, 1);
    EXPECT_NEAR(v[2], 600, 1);
    EXPECT_NEAR(v[3], 400, 1);
  }
}

TEST(CropTool, ADoubleClickAsksForThePageBoxesOfThatPage) {
  CropCanvas c({CanvasTool::Kind::Crop, 0});
  c.app.page_drafts->boxes.choice = BoxesDraft::Choice::All;
  const ui::Vec2 at = c.page().center();
  for (int i = 0; i < 2; ++i) {
    c.h.move_pointer(at);
    c.h.press();
    c.frame();
    c.h.release();
    c.frame();
  }
  ASSERT_TRUE(c.app.dialog);
  EXPECT_EQ(c.app.dialog->kind, Dialog::Kind::PageBoxes);
  EXPECT_EQ(c.app.page_drafts->boxes.choice, BoxesDraft::Choice::Current);
  EXPECT_TRUE(c.view().queued_edits.empty());
}

TEST(AreaMarks, RectanglesAwayFromTextBecomeOneQuadrilateral) {
  CropCanvas c({CanvasTool::Kind::Redact, 0});
  const ui::Vec2 at = c.page().min + ui::Vec2{300, 400};
  c.drag(at, at + ui::Vec2{2, 40});
  EXPECT_FALSE(c.view().text_mark) << "2 points wide";
  c.drag(at, at + ui::Vec2{40, 30});
  ASSERT_FALSE(c.view().queued_edits.empty()) << "the mark became a redaction mark";
  const auto* add = c.view().queued_edits.back().as<engine::Edit::AddAnnotation>();
  ASSERT_NE(add, nullptr);
  const auto* mark = std::any_cast<annot::NewAnnotation>(&add->annotation);
  ASSERT_NE(mark, nullptr);
  const auto* redact = std::get_if<annot::Shape::Redact>(&mark->shape.value);
  ASSERT_NE(redact, nullptr);
  ASSERT_EQ(redact->quads.size(), 1u);
  const auto& q = redact->quads[0];
  // The upper edge first: (x0, y1), (x1, y1), then (x0, y0), (x1, y0).
  EXPECT_LT(q[0], q[2]);
  EXPECT_DOUBLE_EQ(q[1], q[3]);
  EXPECT_GT(q[1], q[5]);
  EXPECT_DOUBLE_EQ(q[4], q[0]);
  EXPECT_NEAR(q[2] - q[0], 40 * 600 / c.page().width(), 0.01);
}

TEST(AreaMarks, APressOnTextIsLeftToTextSelection) {
  CropCanvas c({CanvasTool::Kind::Comment, static_cast<std::uint32_t>(CommentTool::Highlight)});
  c.view().text_layers[0] = testing::one_line("Word");
  const ui::Vec2 on_word = c.xform().view_to_screen({55, 106});
  c.h.move_pointer(on_word);
  c.h.press();
  c.frame();
  c.h.move_pointer(on_word + ui::Vec2{60, 60});
  c.frame();
  EXPECT_FALSE(c.view().area_drag) << "a press on a character box";
  c.h.release();
  c.frame();

  const ui::Vec2 beside = c.xform().view_to_screen({300, 300});
  c.h.move_pointer(beside);
  c.h.press();
  c.frame();
  c.h.move_pointer(beside + ui::Vec2{60, 60});
  c.frame();
  EXPECT_TRUE(c.view().area_drag);
  c.h.release();
  c.frame();
  EXPECT_FALSE(c.view().area_drag);
}

}  // namespace
}  // namespace tavrel::desktop
