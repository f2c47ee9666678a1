// The resize handle between two parts.
#include <gtest/gtest.h>

#include <limits>

#include "ui/harness.h"
#include "ui/resize.h"

namespace tavrel::ui {
namespace {

using resize::ResizeHandle;

// Three distinct colours let a test tell from the painted shape which state the handle was in.
constexpr Color32 kHover = Color32::rgb(1, 0, 0);
constexpr Color32 kDrag = Color32::rgb(0, 1, 0);
constexpr Color32 kFocus = Color32::rgb(0, 0, 1);

// A horizontal split places its parts side by side, so its bar is upright: 4 wide, from x 100 to
// 104. The value 200 in the range 50 to 600 leaves room for a delta of -150 to 400, which the
// clamping cases rely on.
ResizeHandle split_handle(SplitAxis axis = SplitAxis::Horizontal) {
  ResizeHandle h;
  h.value = 200;
  h.range = {50, 600};
  h.id = Id::from("split").with(1);
  h.label = "Resize panels";
  h.rect = axis == SplitAxis::Horizontal ? Rect{{100, 0}, {104, 300}} : Rect{{0, 100}, {300, 104}};
  h.hover_color = kHover;
  h.drag_color = kDrag;
  h.focus_color = kFocus;
  h.grab_margin = 3;
  h.step = 8;
  h.axis = axis;
  return h;
}

// Runs one handle in a harness and keeps the result of the latest frame. Nothing here adds the
// delta to the handle's value or moves its rectangle, so a test reads plain deltas against the
// starting layout.
struct HandleRun {
  Harness h;
  ResizeHandle handle = split_handle();
  ResizeHandle::Result last;
  FrameOutput frame() {
    return h.frame([&](Ui& ui) { last = handle.show(ui); });
  }
  // The request is queued and takes effect in the frame run here, so keys sent afterwards find the
  // handle focused.
  void focus() {
    h.access_request(handle.id, AccessAction::Focus);
    frame();
  }
};

TEST(ResizeHandle, FocusedHandleMovesOneStepPerFrameWhateverThePressCount) {
  struct Case {
    std::vector<Key> keys;
    // Arrow presses within a frame give a direction, not a count: three to the right move 8, not
    // 24, and left with right cancel out. The up and down arrows do nothing on this axis.
    float delta;
  } cases[] = {
      {{Key::ArrowRight}, 8},
      {{Key::ArrowRight, Key::ArrowRight, Key::ArrowRight}, 8},
      {{Key::ArrowLeft, Key::ArrowLeft}, -8},
      {{Key::ArrowLeft, Key::ArrowRight}, 0},
      {{Key::ArrowDown, Key::ArrowUp}, 0},
  };
  for (const Case& c : cases) {
    HandleRun r;
    r.focus();
    for (Key k : c.keys) r.h.key(k);
    r.frame();
    EXPECT_EQ(r.last.delta, c.delta) << c.keys.size();
    EXPECT_EQ(r.last.response.changed, c.delta != 0);
    EXPECT_TRUE(r.last.response.has_focus);
  }
  // Vertical handles take Up and Down instead.
  HandleRun v;
  v.handle = split_handle(SplitAxis::Vertical);
  v.focus();
  v.h.key(Key::ArrowDown);
  // The right arrow is ignored on this axis; if it counted as well, the delta would not be a
  // single step of 8.
  v.h.key(Key::ArrowRight);
  v.frame();
  EXPECT_EQ(v.last.delta, 8);
}

TEST(ResizeHandle, ADragGoesOnFrameAfterFrameWhileTheButtonIsDown) {
  HandleRun r;
  r.frame();
  r.h.move_pointer({102, 150});
  r.h.press();
  r.frame();
  for (float x : {110.0f, 125.0f, 130.0f, 150.0f, 151.0f}) {
    // Read before the next move, this is the pointer position of the previous frame. The delta is
    // therefore the movement since then, not since the press: 102 to 110 gives 8, then 110 to 125
    // gives 15.
    const float before = r.h.ctx().input().pointer_pos->x;
    r.h.move_pointer({x, 150});
    r.frame();
    EXPECT_TRUE(r.last.response.dragged) << x;
    EXPECT_EQ(r.last.delta, x - before) << x;
  }
  r.h.release();
  r.frame();
  EXPECT_FALSE(r.last.response.dragged);
}

TEST(ResizeHandle, UnfocusedHandleIgnoresArrows) {
  HandleRun r;
  r.frame();
  r.h.key(Key::ArrowRight);
  r.frame();
  EXPECT_EQ(r.last.delta, 0);
}

TEST(ResizeHandle, AssistiveRequestsStepAndSetClampedValues) {
  struct Case {
    std::vector<std::pair<AccessAction, std::optional<double>>> requests;
    // Unlike arrow presses, step requests add up, so two decrements give -16. Set values are
    // clamped first: 1e9 becomes 600, a delta of 400, and -5 becomes 50, a delta of -150.
    // Increment followed by a set value of 300 gives 100 and not 108, as the set value replaces
    // the step. NaN changes nothing.
    float delta;
  } cases[] = {
      {{{AccessAction::Increment, {}}}, 8},
      {{{AccessAction::Decrement, {}}, {AccessAction::Decrement, {}}}, -16},
      {{{AccessAction::SetValue, 1e9}}, 400},
      {{{AccessAction::SetValue, -5}}, -150},
      {{{AccessAction::SetValue, 250}}, 50},
      {{{AccessAction::Increment, {}}, {AccessAction::SetValue, 300}}, 100},
      {{{AccessAction::SetValue, std::numeric_limits<double>::quiet_NaN()}}, 0},
  };
  for (const Case& c : cases) {
    HandleRun r;
    r.frame();
    for (const auto& [action, value] : c.requests) r.h.access_request(r.handle.id, action, value);
    r.frame();
    EXPECT_EQ(r.last.delta, c.delta);
  }
}

TEST(ResizeHandle, HitAreaIsTheBarPlusTheGrabMarginAcrossIt) {
  struct Case {
    float x;
    bool hovered;
  } cases[] = {{96.9f, false}, {97.1f, true}, {102, true}, {106.9f, true}, {107.1f, false}};
  // The bar from 100 to 104 with a margin of 3 reacts from 97 to 107. The samples lie 0.1 to
  // either side of those edges, so the test doesn't settle what happens exactly on them.
  for (const Case& c : cases) {
    HandleRun r;
    r.frame();
    r.h.move_pointer({c.x, 150});
    const FrameOutput out = r.frame();
    EXPECT_EQ(r.last.response.hovered, c.hovered) << c.x;
    EXPECT_EQ(out.cursor == CursorIcon::ResizeHorizontal, c.hovered) << c.x;
  }
}

TEST(ResizeHandle, PaintsOnlyWhileHoveredDraggedOrFocusedAndExactlyTheBar) {
  HandleRun r;
  r.frame();
  EXPECT_TRUE(r.h.shapes().empty()) << "at rest the separator shows what lies behind";

  // At x 98 the pointer is in the grab margin but outside the bar: the handle counts as hovered,
  // yet the painted shape must keep the bar's own rectangle.
  r.h.move_pointer({98, 150});
  r.frame();
  ASSERT_EQ(r.h.shapes().size(), 1u);
  EXPECT_EQ(r.h.shapes()[0].color, kHover);
  EXPECT_EQ(r.h.shapes()[0].rect, r.handle.rect);

  r.h.press();
  r.frame();
  EXPECT_TRUE(r.last.response.drag_started);
  EXPECT_TRUE(r.h.ctx().has_focus(r.handle.id)) << "a drag takes the keyboard focus";
  r.h.move_pointer({110, 160});
  r.frame();
  // The pointer went from 98 to 110 across the bar; the 10 it moved along the bar doesn't count.
  EXPECT_EQ(r.last.delta, 12);
  EXPECT_EQ(r.h.shapes()[0].color, kDrag);
  r.h.release();
  // The jump to 300 arrives in the same frame as the release but after it, so it must not be added
  // to the drag.
  r.h.move_pointer({300, 160});
  r.frame();
  EXPECT_EQ(r.last.delta, 0) << "the release frame moves nothing once the drag ended";
  // By now the pointer is far away and the drag is over, but the focus the drag took remains, so
  // the focus colour is painted.
  r.frame();
  ASSERT_EQ(r.h.shapes().size(), 1u);
  EXPECT_EQ(r.h.shapes()[0].color, kFocus);
}

TEST(ResizeHandle, UnusableHandlesAreInert) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    // Lambdas without captures convert to this plain function pointer, which is why the cases
    // can't capture local values.
    void (*spoil)(ResizeHandle&);
  } cases[] = {
      {"step 0", [](ResizeHandle& h) { h.step = 0; }},
      {"grab margin above 4096", [](ResizeHandle& h) { h.grab_margin = 4097; }},
      {"negative grab margin", [](ResizeHandle& h) { h.grab_margin = -1; }},
      {"value not finite", [](ResizeHandle& h) { h.value = std::numeric_limits<float>::quiet_NaN(); }},
      {"range end not finite", [](ResizeHandle& h) { h.range.hi = std::numeric_limits<float>::infinity(); }},
      {"empty range",
       [](ResizeHandle& h) {
         h.range = {10, 5};
       }},
      {"inverted rectangle",
       [](ResizeHandle& h) {
         h.rect = {{104, 0}, {100, 300}};
       }},
      {"width not finite",
       [](ResizeHandle& h) {
         // Both edges are finite floats, but their distance of 6e38 exceeds the largest float,
         // about 3.4e38, and becomes infinite. Checking the corners alone would miss this.
         h.rect = {{-3e38f, 0}, {3e38f, 300}};
       }},
  };
  (void)nan;
  (void)inf;
  for (const Case& c : cases) {
    HandleRun r;
    c.spoil(r.handle);
    r.frame();
    r.h.move_pointer({102, 150});
    r.frame();
    // Focus, a step request, an arrow key and a press over the usual bar all arrive in one frame,
    // so any input path still open would show up below.
    r.h.access_request(r.handle.id, AccessAction::Focus);
    r.h.access_request(r.handle.id, AccessAction::Increment);
    r.h.key(Key::ArrowRight);
    r.h.press();
    const FrameOutput out = r.frame();
    EXPECT_EQ(r.last.delta, 0) << c.what;
    EXPECT_FALSE(r.last.response.hovered) << c.what;
    EXPECT_TRUE(r.h.shapes().empty()) << c.what;
    EXPECT_EQ(out.cursor, CursorIcon::Default) << c.what;
    // An unusable handle still appears in the accessibility tree under its label, but offers no
    // value and no actions.
    const AccessNode* node = r.h.node("Resize panels");
    ASSERT_NE(node, nullptr) << c.what;
    EXPECT_EQ(node->role, Role::Splitter);
    EXPECT_EQ(node->orientation, Orientation::Vertical);
    EXPECT_FALSE(node->numeric_value.has_value()) << c.what;
    EXPECT_TRUE(node->actions.empty()) << c.what;
  }
}

TEST(ResizeHandle, ReportsItselfAsASplitterWithItsRange) {
  HandleRun r;
  r.frame();
  const AccessNode* node = r.h.node("Resize panels");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role, Role::Splitter);
  // This is the orientation of the bar itself, which stands upright between parts laid out along
  // the horizontal axis.
  EXPECT_EQ(node->orientation, Orientation::Vertical);
  EXPECT_EQ(node->value, "200");
  EXPECT_EQ(node->numeric_value, 200);
  EXPECT_EQ(node->min_value, 50);
  EXPECT_EQ(node->max_value, 600);
  EXPECT_EQ(node->step, 8);
  EXPECT_TRUE(node->supports(AccessAction::SetValue));

  // In a disabled region the handle reports itself but does nothing.
  r.h.access_request(r.handle.id, AccessAction::Increment);
  r.h.move_pointer({102, 150});
  // The handle is shown through a disabled region here, so the result is stored by hand instead of
  // through the run's own frame method. The queued increment and the pointer over the bar must
  // both come to nothing.
  r.h.frame([&](Ui& ui) { ui.add_enabled(false, [&](Ui& inner) { r.last = r.handle.show(inner); }); });
  EXPECT_EQ(r.last.delta, 0);
  EXPECT_TRUE(r.h.shapes().empty());
  EXPECT_TRUE(r.h.node("Resize panels")->disabled);
  EXPECT_FALSE(r.h.node("Resize panels")->numeric_value.has_value());
}

}  // namespace
}  // namespace tavrel::ui
