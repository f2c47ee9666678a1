// The shapes the drawing tools make, new comments in the saved look, the box
// a typed text needs, and the eraser's requests.
#include <gtest/gtest.h>

#include <any>
#include <limits>

#include "comments/comment_prefs.h"
#include "comments/tools/drawing.h"

namespace tavrel::desktop::comments {
namespace {

using S = annot::Shape;
using T = CommentTool;

TEST(CommentDrawing, ShapesOfTheTools) {
  // Comparisons with a NaN are false, so a plain "smaller than the minimum" test would let such a
  // point through. The Circle row that uses it expects no shape.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    T tool;
    std::vector<UserPoint> points;
    std::optional<S> shape;
  };
  const std::vector<Case> cases = {
      {T::Line, {{0, 0}, {1.9, 0}}, std::nullopt},
      {T::Line, {{0, 0}, {2, 0}}, S{S::Line{annot::LineEnding::None, annot::LineEnding::None, {0, 0}, {2, 0}}}},
      {T::Arrow,
       {{0, 0}, {5, 5}, {10, 0}},
       S{S::Line{annot::LineEnding::None, annot::LineEnding::OpenArrow, {0, 0}, {10, 0}}}},
      {T::Square, {{0, 0}, {10, 1.5}}, std::nullopt},
      {T::Square, {{10, 10}, {0, 0}}, S{S::Rectangle{{0, 0, 10, 10}}}},
      {T::Circle, {{0, 0}, {2, 2}}, S{S::Oval{{0, 0, 2, 2}}}},
      {T::Circle, {{0, 0}, {nan, 5}}, std::nullopt},
      {T::Ink, {{1, 1}}, std::nullopt},
      {T::Ink, {{1, 1}, {2, 2}}, S{S::Ink{{{{1, 1}, {2, 2}}}}}},
      {T::Polygon, {{0, 0}, {10, 0}}, std::nullopt},
      {T::Cloud, {{0, 0}, {10, 0}, {5, 5}}, S{S::Polygon{true, {{0, 0}, {10, 0}, {5, 5}}}}},
      {T::PolyLine,
       {{0, 0}, {10, 0}},
       S{S::PolyLine{annot::LineEnding::None, annot::LineEnding::None, {{0, 0}, {10, 0}}}}},
      {T::Note, {{0, 0}, {10, 10}}, std::nullopt},
      {T::Line, {}, std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(drawn_shape(cases[i].tool, cases[i].points), cases[i].shape) << "case " << i;
  }
}

TEST(CommentDrawing, NewCommentsTakeTheSavedLookAndAuthor) {
  CommentPrefs prefs = CommentPrefs::make_default();
  prefs.author = "Ada";
  const engine::Edit edit = new_comment(2, prefs, T::Square, S{S::Rectangle{{0, 0, 10, 10}}}, "");
  const auto* add = edit.as<engine::Edit::AddAnnotation>();
  ASSERT_NE(add, nullptr);
  // Given a pointer, any_cast returns null when the edit holds another type, instead of throwing.
  // The ASSERT below depends on that.
  const auto* a = std::any_cast<annot::NewAnnotation>(&add->annotation);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->page, 2u);
  EXPECT_EQ(a->color, (annot::Rgb{0.89, 0.13, 0.13}));
  EXPECT_EQ(a->opacity, 1.0);
  EXPECT_EQ(a->width, 2.0);
  EXPECT_FALSE(a->fill);
  EXPECT_EQ(a->author, "Ada");
  EXPECT_EQ(edit.label(), "Add rectangle");
}

TEST(CommentDrawing, TextBoxes) {
  // A UserRect is left, bottom, right, top, with y growing upwards. Empty text still gets a box
  // one line high, 12 * 1.2 + 6 = 20.4, and 40 wide.
  const UserRect empty = text_box_rect({100, 500}, "", 12);
  EXPECT_DOUBLE_EQ(empty[2] - empty[0], 40);
  EXPECT_NEAR(empty[3] - empty[1], 20.4, 1e-9);
  EXPECT_EQ(empty[0], 100);
  EXPECT_EQ(empty[3], 500) << "it hangs down from the anchor";
  const UserRect long_line = text_box_rect({0, 0}, std::string(200, 'w'), 12);
  EXPECT_DOUBLE_EQ(long_line[2] - long_line[0], 300);
  EXPECT_GT(long_line[3] - long_line[1], 12 * 2 * 1.2 + 6) << "wrapped over several lines";
  // A carriage return with its line feed is one break, so there are two lines: 12 * 2 * 1.2 + 6 =
  // 34.8.
  const UserRect two = text_box_rect({0, 0}, "ab\r\ncd", 12);
  EXPECT_NEAR(two[3] - two[1], 12 * 2 * 1.2 + 6, 1e-9);
  // With the top at 0 the bottom is minus the height, here -20.4 for a single line.
  EXPECT_NEAR(text_box_rect({0, 0}, "ab\n", 12)[1], -(12 * 1.2 + 6), 1e-9) << "no line after a final line feed";
}

TEST(CommentDrawing, TheEraserErasesUnlockedDrawingsHighestFirst) {
  engine::PageInfo info;
  info.crop_box = {0, 0, 600, 800};
  info.width = 600;
  info.height = 800;
  const std::vector<engine::PageInfo> pages{info};
  const auto ink = [](std::uint64_t index, inspect::Rect r) {
    inspect::Annotation a;
    a.subtype = "Ink";
    a.index = index;
    a.rect = r;
    return a;
  };
  // The indexes are out of order on purpose. Drawing 9 lies at x 400 to 500, away from the path,
  // and the lines below make one entry locked (5), one a reply (8) and one a rectangle (10). That
  // leaves 3 and 7.
  std::vector<inspect::Annotation> list{ink(3, {100, 100, 200, 110}), ink(7, {100, 300, 200, 310}),
                                        ink(5, {100, 200, 200, 210}), ink(8, {100, 250, 200, 260}),
                                        ink(9, {400, 100, 500, 110}), ink(10, {100, 150, 200, 160})};
  list[2].locked = true;
  list[3].in_reply_to = "x";
  list[5].subtype = "Square";
  PageCx cx;
  cx.xform = PageXform{ui::Rect::from_min_size({0, 0}, {600, 800}), {600, 800}, 0};
  cx.pages = pages;
  cx.annotations = list;
  cx.can_comment = true;
  // One upright stroke at x = 150 from y 90 to 320. It crosses every entry except 9, so what is
  // left out of the batch is left out for its kind or state and not for its position.
  const std::vector<UserPoint> path{{150, 90}, {150, 320}};
  const auto edit = erase(cx, path);
  ASSERT_TRUE(edit);
  const auto* group = edit->as<engine::Edit::Batch>();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->label, "Erase");
  ASSERT_EQ(group->edits.size(), 2u) << "the locked one, the reply and the rectangle are left";
  const auto* first = group->edits[0].as<engine::Edit::EraseInk>();
  const auto* second = group->edits[1].as<engine::Edit::EraseInk>();
  ASSERT_TRUE(first && second);
  // Index 7 goes before 3: if an erased drawing drops out of the page's list, the lower indexes
  // yet to be handled still fit.
  EXPECT_EQ(first->annotation.index, 7u);
  EXPECT_EQ(second->annotation.index, 3u);
  EXPECT_EQ(first->path, (std::vector<std::array<double, 2>>{{150, 90}, {150, 320}}));
  EXPECT_DOUBLE_EQ(first->width, 6) << "6 screen points at 100 %";

  // At ten times the size the reach would be 0.6: it stays 1.
  cx.xform.rect = ui::Rect::from_min_size({0, 0}, {6000, 8000});
  EXPECT_DOUBLE_EQ(erase(cx, path)->as<engine::Edit::Batch>()->edits[0].as<engine::Edit::EraseInk>()->width, 1);
  // When nothing is hit there is no edit at all, not an empty batch. Hidden comments give the same
  // result below, even with the path that erased two before.
  EXPECT_FALSE(erase(cx, std::vector<UserPoint>{{550, 700}})) << "nothing under the path";
  cx.hide_comments = true;
  EXPECT_FALSE(erase(cx, path));
}

}  // namespace
}  // namespace tavrel::desktop::comments
