// The drag-and-drop slot: one typed payload, taken by the target it is
// released over, dropped when released anywhere else; the source's cursors
// and its lifted copy.
#include <gtest/gtest.h>

#include <string>

#include "ui/drag_drop.h"
#include "ui/harness.h"

namespace tavrel::ui {
namespace {

struct Board {
  Harness h{{600, 400}};
  const Rect source{{20, 20}, {60, 60}};
  const Rect number_target{{200, 20}, {260, 80}};
  const Rect text_target{{300, 20}, {360, 80}};
  std::vector<Rect> painted;
  drag_drop::Drop<int> number;
  drag_drop::Drop<std::string> text;
  FrameOutput frame() {
    painted.clear();
    return h.frame([&](Ui& ui) {
      (void)drag_drop::source<int>(ui, Id::from("card"), source, 7,
                                   [&](Ui&, Rect at, const Response&) { painted.push_back(at); });
      number = drag_drop::accept<int>(ui.ctx(), number_target);
      text = drag_drop::accept<std::string>(ui.ctx(), text_target);
    });
  }
  // Presses on the source and moves to `to`, frame by frame.
  void drag_to(Vec2 to) {
    h.move_pointer(source.center());
    frame();
    h.press();
    frame();
    h.move_pointer({(source.center().x + to.x) / 2, to.y});
    frame();
    h.move_pointer(to);
    frame();
  }
};

TEST(DragDrop, OnePayloadIsTakenWhereItIsReleasedAndDroppedElsewhere) {
  Board b;
  b.frame();
  b.drag_to(b.text_target.center());
  EXPECT_NE(drag_drop::peek<int>(b.h.ctx()), nullptr);
  // A target of another type neither sees nor takes it.
  EXPECT_EQ(b.text.hovering, nullptr);
  b.h.release();
  b.frame();
  EXPECT_FALSE(b.text.dropped);
  b.frame();
  EXPECT_FALSE(drag_drop::active(b.h.ctx()));

  b.drag_to(b.number_target.center());
  ASSERT_NE(b.number.hovering, nullptr);
  EXPECT_EQ(*b.number.hovering, 7);
  b.h.release();
  b.frame();
  EXPECT_EQ(b.number.dropped, 7);
  EXPECT_FALSE(drag_drop::active(b.h.ctx()));

  // Released over nothing: gone by the next frame, nothing dropped.
  b.drag_to({500, 300});
  b.h.release();
  b.frame();
  b.frame();
  EXPECT_FALSE(b.number.dropped);
  EXPECT_FALSE(drag_drop::active(b.h.ctx()));

  // A later drag puts its own payload in place of one still held.
  drag_drop::set<std::string>(b.h.ctx(), "page");
  EXPECT_EQ(drag_drop::peek<int>(b.h.ctx()), nullptr);
  EXPECT_EQ(drag_drop::take<std::string>(b.h.ctx()), "page");
}

TEST(DragDrop, TheSourceShowsAHandAndALiftedCopyFollowingThePointer) {
  Board b;
  b.frame();
  b.h.move_pointer(b.source.center());
  EXPECT_EQ(b.frame().cursor, CursorIcon::Grab);
  EXPECT_EQ(b.painted.size(), 1u);
  b.h.press();
  b.frame();
  b.h.move_pointer({b.source.center().x + 100, b.source.center().y + 30});
  EXPECT_EQ(b.frame().cursor, CursorIcon::Grabbing);
  ASSERT_EQ(b.painted.size(), 2u);
  EXPECT_EQ(b.painted[0], b.source);
  EXPECT_EQ(b.painted[1].min.x, b.source.min.x + 100);
  EXPECT_EQ(b.painted[1].min.y, b.source.min.y + 30);
  b.h.release();
  b.frame();
  EXPECT_EQ(b.frame().cursor, CursorIcon::Default);
}

}  // namespace
}  // namespace tavrel::ui
