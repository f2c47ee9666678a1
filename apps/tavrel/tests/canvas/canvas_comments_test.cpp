// The comment tools on the page on the harness: selecting, moving and
// resizing comments (a locked one stays), drawing with the pencil and the
// click-built shapes, and the overlays: outlines, handles, the drawing in
// progress and tooltips.
#include <gtest/gtest.h>

#include <any>
#include <cmath>

#include "canvas/area/canvas.h"
#include "canvas_fakes.h"
#include "comments/comment_prefs.h"
#include "comments/panel/comment_view.h"
#include "comments/tools/page_geometry.h"
#include "panels/workspace/regions.h"
#include "ui/harness.h"

namespace tavrel::desktop {
namespace {

using comments::CommentTool;
using Shape = ui::PaintedShape;

// The two colours differ only in alpha, 255 against 179 (about 70 %). count() compares colours
// exactly, so a selected outline is never counted as a hovered one or the other way round.
constexpr ui::Color32 kAccent{20, 115, 230, 255};
constexpr ui::Color32 kHover{20, 115, 230, 179};

// One blank 600 by 800 page shown at 100 %, its document area the whole
// window; comments are records of the overview the test writes.
struct CommentCanvas {
  CommentCanvas() {
    const auto id = app.session.open("doc.pdf", std::nullopt, testing::content_pdf(1, 600, 800), std::nullopt);
    if (!id) throw std::runtime_error("the test document did not open");
    app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
    view().fit = Fit::None;
    view().zoom = 1;
    app.comment_prefs = comments::CommentPrefs::make_default();
    app.comment_prefs.author = "Ada";
    // One frame has to run before a test asks for coordinates: cx() reads the page's transform
    // from pages_on_screen, and at(0) throws while that list is empty.
    frame();
  }
  void frame() {
    // The output is kept because a test reads the cursor from it after the frame has ended.
    out = h.frame([&](ui::Ui& ui) { canvas::document_area(app.canvas_area(), 0, ui); });
    app.requests.drain();
  }
  DocView& view() { return app.tabs[0]; }
  engine::Document& doc() { return *app.session.get(view().doc_id); }
  // Built anew on each call from the transform of the last frame. After a change to zoom or
  // rotation a frame() must run first, or the conversions still use the old layout.
  comments::PageCx cx() {
    comments::PageCx pc;
    pc.xform = view().pages_on_screen.at(0).second;
    pc.pages = doc().info.pages;
    return pc;
  }
  ui::Vec2 screen(UserPoint u) { return cx().to_screen(u); }
  // The reference points into a vector, so a later add() may leave it dangling; set extra fields
  // at once or take it again after the last add(). The caller chooses `index`; the tests keep it
  // equal to the position in the list.
  inspect::Annotation& add(std::string subtype, std::uint64_t index, inspect::Rect rect) {
    inspect::Annotation a;
    a.subtype = std::move(subtype);
    a.index = index;
    a.rect = rect;
    doc().info.annotations.push_back(std::move(a));
    return doc().info.annotations.back();
  }
  // A press at `from`, the pointer through `via` (one frame each), and the
  // release at the last.
  void drag(ui::Vec2 from, std::vector<ui::Vec2> via) {
    h.move_pointer(from);
    h.press();
    // The press gets a frame of its own before the pointer leaves `from`, so the comment or handle
    // under that point is the one grabbed.
    frame();
    for (const ui::Vec2 p : via) {
      h.move_pointer(p);
      frame();
    }
    h.release();
    frame();
    // A second passes after the release, so that the next press at the same place does not count
    // as the second half of a double click.
    h.advance_time(1);
  }
  void click(ui::Vec2 p) {
    h.move_pointer(p);
    h.press();
    frame();
    h.release();
    frame();
    h.advance_time(1);
  }
  std::size_t count(Shape::Kind kind, ui::Color32 colour) const {
    return static_cast<std::size_t>(
        std::ranges::count_if(h.shapes(), [&](const Shape& s) { return s.kind == kind && s.color == colour; }));
  }
  // The lines drawn for the page: those of the canvas's quick bar (the
  // frame's buttons lie on it) left out.
  std::vector<Shape> lines() const {
    // The bar is found as the smallest box around every button with bounds in the access tree.
    // With no button it stays empty and no line is left out.
    std::optional<ui::Rect> bar;
    for (const ui::AccessNode& n : h.access_tree().nodes) {
      if (n.role != ui::Role::Button || !n.bounds) continue;
      bar = bar ? ui::Rect{{std::min(bar->min.x, n.bounds->min.x), std::min(bar->min.y, n.bounds->min.y)},
                           {std::max(bar->max.x, n.bounds->max.x), std::max(bar->max.y, n.bounds->max.y)}}
                : *n.bounds;
    }
    std::vector<Shape> out;
    for (const Shape& s : h.shapes()) {
      // A line is dropped only if both corners of its box lie within the bar grown by 6 on each
      // side. For a bar from x 400 to 600 that means 394 to 606, so a line that merely crosses the
      // bar is kept.
      const bool on_bar = bar && bar->expand2({6, 6}).contains(s.rect.min) && bar->expand2({6, 6}).contains(s.rect.max);
      if (s.kind == Shape::Kind::Line && !on_bar) out.push_back(s);
    }
    return out;
  }
  // Gives null when fewer than i + 1 edits are queued, when that edit is of another kind, or when
  // it holds another type, since any_cast on a pointer does not throw. The result points into the
  // queue and dies when queued_edits is cleared.
  const annot::NewAnnotation* added(std::size_t i = 0) {
    if (view().queued_edits.size() <= i) return nullptr;
    const auto* add = view().queued_edits[i].as<engine::Edit::AddAnnotation>();
    return add ? std::any_cast<annot::NewAnnotation>(&add->annotation) : nullptr;
  }

  ui::Harness h{{1000, 1000}};
  ui::FrameOutput out;
  testing::PoolApp app;
};

TEST(CanvasComments, MovesOfTwoPointsOrMoreAndResizesOfFourByFour) {
  CommentCanvas c;
  c.add("Square", 0, {100, 500, 200, 600});
  const ui::Vec2 centre = c.screen({150, 550});
  const ui::Vec2 away = centre + ui::Vec2{30, 0};
  // The pointer first goes 30 away and then comes back, so the gesture is surely a drag and the
  // outcome rests on where it is released, not on how far it once went.
  c.drag(centre, {away, centre + ui::Vec2{1.9f, 0}});
  EXPECT_EQ(c.view().comments->selected, (CommentRef{0, 0})) << "a drag selects the comment";
  EXPECT_TRUE(c.view().queued_edits.empty()) << "1.9 points moves nothing";
  // Exactly 2 already counts as a move: the limit itself is included.
  c.drag(centre, {away, centre + ui::Vec2{2, 0}});
  ASSERT_EQ(c.view().queued_edits.size(), 1u);
  const auto* move = c.view().queued_edits[0].as<engine::Edit::MoveAnnotation>();
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->annotation, (engine::AnnotRef{0, 0}));
  // The drag is measured on the screen and the edit in page units, hence the division by the
  // scale: at a scale of 2 the same drag would move the comment by 1.
  EXPECT_NEAR(move->dx, 2 / c.cx().scale(), 0.01);
  EXPECT_NEAR(move->dy, 0, 0.01);
  c.view().queued_edits.clear();

  // The right handle: to 3 points wide nothing, to 50 wider a new box.
  const ui::Rect shown = c.cx().rect_to_screen({100, 500, 200, 600});
  // The pair picks the handle by side: 1 is the right edge and 0 the middle of the height.
  const ui::Vec2 right = comments::handle_point(shown, {1, 0});
  // The release lies 3 to the right of the left edge, which would leave a box 3 wide, under the
  // least width of four.
  c.drag(right, {right + ui::Vec2{-40, 0}, {shown.min.x + 3, right.y}});
  EXPECT_TRUE(c.view().queued_edits.empty());
  c.drag(right, {right + ui::Vec2{50, 0}});
  ASSERT_EQ(c.view().queued_edits.size(), 1u);
  const auto* resize = c.view().queued_edits[0].as<engine::Edit::ResizeAnnotation>();
  ASSERT_NE(resize, nullptr);
  // Only the dragged edge may change: the left (0) and the top (3) keep their values while the
  // right (2) grows, to 250 at a scale of 1.
  EXPECT_NEAR(resize->rect[0], 100, 0.01);
  EXPECT_NEAR(resize->rect[2], 200 + 50 / c.cx().scale(), 0.01);
  EXPECT_NEAR(resize->rect[3], 600, 0.01);
}

TEST(CanvasComments, ALockedCommentIsSelectedButNeitherMovedNorResized) {
  CommentCanvas c;
  c.add("Square", 0, {100, 500, 200, 600}).locked = true;
  const ui::Vec2 centre = c.screen({150, 550});
  c.h.move_pointer(centre);
  c.frame();
  // The hand shows that a locked comment still answers a click, though a drag will not take it
  // along.
  EXPECT_EQ(c.out.cursor, ui::CursorIcon::PointingHand);
  c.drag(centre, {centre + ui::Vec2{30, 0}, centre + ui::Vec2{40, 10}});
  EXPECT_EQ(c.view().comments->selected, (CommentRef{0, 0}));
  EXPECT_TRUE(c.view().queued_edits.empty());
  EXPECT_EQ(c.app.status.value_or(""), "the comment is locked");
  const ui::Rect shown = c.cx().rect_to_screen({100, 500, 200, 600});
  // The drag above left the comment selected, so an unlocked one would offer its corner handle at
  // this very point.
  const ui::Vec2 corner = shown.max;
  c.drag(corner, {corner + ui::Vec2{40, 40}});
  EXPECT_TRUE(c.view().queued_edits.empty()) << "no handle to grab";
  EXPECT_EQ(c.count(Shape::Kind::Circle, kAccent), 0u) << "no handles drawn";
}

TEST(CanvasComments, PencilPointsAreAtLeastOneAndAHalfApart) {
  CommentCanvas c;
  c.app.canvas_tool = {CanvasTool::Kind::Comment, static_cast<std::uint32_t>(CommentTool::Ink)};
  const ui::Vec2 start = c.screen({100, 400});
  std::vector<ui::Vec2> via;
  // Twenty moves of one screen point each, finer than the least spacing, so some of them have to
  // be skipped.
  for (int i = 1; i <= 20; ++i) via.push_back(start + ui::Vec2{static_cast<float>(i), 0});
  c.drag(start, via);
  const annot::NewAnnotation* a = c.added();
  ASSERT_NE(a, nullptr);
  const auto* ink = std::get_if<annot::Shape::Ink>(&a->shape.value);
  ASSERT_NE(ink, nullptr);
  const std::vector<annot::Point>& points = ink->strokes.at(0);
  // With steps of 1 and a spacing of 1.5, every second position is kept: 0, 2, 4 and so on to 20,
  // about 11 points. The bounds leave room for how the two ends are treated.
  EXPECT_LT(points.size(), 20u);
  EXPECT_GE(points.size(), 6u);
  for (std::size_t i = 1; i < points.size(); ++i) {
    // The spacing holds on the screen, not in page units, so the points are converted back first.
    // The small tolerance absorbs the float rounding of going there and back.
    const ui::Vec2 d = c.screen(points[i]) - c.screen(points[i - 1]);
    EXPECT_GE(std::hypot(d.x, d.y), 1.5f - 1e-3f);
  }
  EXPECT_EQ(a->author, "Ada");
  EXPECT_EQ(a->color, (annot::Rgb{0.0, 0.4, 0.87}));

  // A click draws nothing.
  c.view().queued_edits.clear();
  c.click(start);
  EXPECT_TRUE(c.view().queued_edits.empty());
}

TEST(CanvasComments, PolygonsCloseNearTheirFirstVertexConnectedLinesEndWithEnter) {
  CommentCanvas c;
  c.app.canvas_tool = {CanvasTool::Kind::Comment, static_cast<std::uint32_t>(CommentTool::Polygon)};
  const ui::Vec2 a = c.screen({100, 400});
  c.click(a);
  // Only 4 away from the first vertex, near enough to close a finished shape. With a single vertex
  // so far it has to become the second one instead.
  c.click(a + ui::Vec2{4, 0});
  EXPECT_TRUE(c.view().queued_edits.empty()) << "two vertices do not close";
  c.click(a + ui::Vec2{100, 0});
  c.click(a + ui::Vec2{50, 80});
  // About 4.2 from the first vertex (3 and 3 along the axes). With four vertices present this
  // closes the polygon; counted as a vertex it would make five.
  c.click(a + ui::Vec2{3, 3});
  const annot::NewAnnotation* polygon = c.added();
  ASSERT_NE(polygon, nullptr);
  const auto* shape = std::get_if<annot::Shape::Polygon>(&polygon->shape.value);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->points.size(), 4u) << "the closing click adds no vertex";
  EXPECT_FALSE(shape->cloud);
  // Closing ends the gesture as well, so the next click starts a new shape rather than adding to
  // this one.
  EXPECT_FALSE(c.view().comment_gesture);

  c.view().queued_edits.clear();
  c.app.canvas_tool = {CanvasTool::Kind::Comment, static_cast<std::uint32_t>(CommentTool::PolyLine)};
  c.click(a);
  c.click(a + ui::Vec2{100, 0});
  c.click(a + ui::Vec2{50, 80});
  // The same offset that closed the polygon; here it is an ordinary fourth vertex.
  c.click(a + ui::Vec2{3, 3});
  EXPECT_TRUE(c.view().queued_edits.empty()) << "connected lines are never closed by a click";
  // The key is only queued here; the frame that follows handles it and queues the edit.
  c.h.key(ui::Key::Enter);
  c.frame();
  const annot::NewAnnotation* lines = c.added();
  ASSERT_NE(lines, nullptr);
  const auto* poly = std::get_if<annot::Shape::PolyLine>(&lines->shape.value);
  ASSERT_NE(poly, nullptr);
  EXPECT_EQ(poly->points.size(), 4u) << "the click near the first vertex added one";
}

TEST(CanvasComments, OutlinesHandlesAndTooltips) {
  CommentCanvas c;
  c.add("Square", 0, {100, 500, 200, 600}).contents = "text";
  c.add("Circle", 1, {300, 500, 400, 600}).author = "ann";
  // One comment is selected and the pointer rests on the other, so both outlines are due in the
  // same frame, each in its own colour.
  c.view().comments->selected = CommentRef{0, 0};
  c.h.move_pointer(c.screen({350, 550}));
  c.frame();
  EXPECT_EQ(c.count(Shape::Kind::RectStroke, kAccent), 1u) << "the selected comment";
  EXPECT_EQ(c.count(Shape::Kind::RectStroke, kHover), 1u) << "the hovered one";
  EXPECT_EQ(c.count(Shape::Kind::Circle, ui::Color32::white()), 8u) << "eight handles";
  // The tooltip's label.
  const auto tip = [&](const std::string& text) { return c.h.node(text) != nullptr; };
  EXPECT_TRUE(tip("ann"));
  c.h.move_pointer(c.screen({150, 550}));
  c.frame();
  EXPECT_EQ(c.count(Shape::Kind::RectStroke, kHover), 0u) << "hovering the selected comment";
  EXPECT_TRUE(tip("Square\ntext")) << "no author: the subtype";
  EXPECT_FALSE(tip("ann"));

  // Fill & Sign outlines only its own marks.
  c.app.canvas_tool = {CanvasTool::Kind::FillSign, 0};
  // A selected comment gets no hover outline, so the selection is cleared to let the counts below
  // speak of the tool alone.
  c.view().comments->selected.reset();
  c.h.move_pointer(c.screen({350, 550}));
  c.frame();
  EXPECT_EQ(c.count(Shape::Kind::RectStroke, kHover), 0u);
  c.doc().info.annotations[1].fill_sign_mark = true;
  // The pointer has not moved: the outline appears only because the comment is now a mark of this
  // tool.
  c.frame();
  EXPECT_EQ(c.count(Shape::Kind::RectStroke, kHover), 1u);
  c.app.canvas_tool = CanvasTool::select();
  c.view().comments->selected = CommentRef{0, 0};

  // Comments hidden: no outline, no handles.
  c.doc().render_config.hide_comments = true;
  c.frame();
  EXPECT_EQ(c.count(Shape::Kind::RectStroke, kAccent), 0u);
  EXPECT_EQ(c.count(Shape::Kind::Circle, ui::Color32::white()), 0u);
}

TEST(CanvasComments, DrawingsInProgress) {
  CommentCanvas c;
  // Puts a finished list of points straight into the gesture and returns the lines painted for it.
  // No clicks are replayed, so only the drawing of the overlay is tested.
  const auto draw = [&](CommentTool tool, std::vector<UserPoint> points) {
    c.app.canvas_tool = {CanvasTool::Kind::Comment, static_cast<std::uint32_t>(tool)};
    c.view().comment_gesture = CommentGesture{0, std::move(points), CommentGesture::Kind::Draw, tool};
    // The overlay alone: the gesture's input waits.
    c.view().comment_input_suspended = true;
    c.h.move_pointer({5, 5});
    c.frame();
    return c.lines();
  };
  EXPECT_TRUE(draw(CommentTool::Line, {{100, 400}}).empty()) << "a line of one point";
  const std::vector<Shape> polyline = draw(CommentTool::PolyLine, {{100, 400}, {200, 400}, {150, 300}});
  // Three vertices give two segments, and a third runs from the last vertex to the pointer.
  EXPECT_EQ(polyline.size(), 3u) << "three vertices and the pointer";
  EXPECT_TRUE(std::ranges::none_of(polyline, [](const Shape& s) { return s.color == kAccent; })) << "no ring";
  const std::vector<Shape> polygon = draw(CommentTool::Polygon, {{100, 400}, {200, 400}, {150, 300}});
  // The ring is painted as many short lines in the accent colour, while the connected lines above
  // have none in it; more than eight tells it from a stray segment.
  EXPECT_GT(std::ranges::count_if(polygon, [](const Shape& s) { return s.color == kAccent; }), 8) << "the ring";

  const std::vector<Shape> arrow = draw(CommentTool::Arrow, {{100, 400}, {200, 400}});
  // The shaft comes first, then the two strokes of the head; the loop below relies on this order.
  ASSERT_EQ(arrow.size(), 3u);
  const ui::Vec2 tip = c.screen({200, 400});
  const float scale = c.cx().scale();
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(arrow[i].rect.min, tip);
    const ui::Vec2 d = arrow[i].rect.max - tip;
    // The length is 12 times the scale, so the head grows with the zoom.
    EXPECT_NEAR(std::hypot(d.x, d.y), scale * (2 * 3 + 6), 0.01);
    // The shaft points back along -x: each head turns from it by 0.52.
    EXPECT_NEAR(std::abs(std::atan2(d.y, -d.x)), 0.52, 1e-4);
  }
  EXPECT_EQ(arrow[0].color, (ui::Color32{227, 33, 33, 255})) << "the tool's colour, opaque";
}

// On a crowded page the dragged comment stays the selected one, wherever it
// is dropped: onto another comment, beside one, or between several.
TEST(CanvasComments, TheDraggedCommentStaysSelectedWhereItIsDropped) {
  CommentCanvas c;
  c.add("Square", 0, {100, 500, 200, 600});
  c.add("Square", 1, {210, 500, 310, 600});
  c.add("Circle", 2, {100, 390, 200, 490});
  c.add("Text", 3, {205, 480, 225, 500});
  const ui::Vec2 start = c.screen({150, 550});
  // The drops are the middle of the second square, a point inside the small text comment, that
  // comment's left edge in the gap between the boxes, and the middle of the circle.
  const UserPoint drops[] = {{260, 550}, {215, 495}, {205, 495}, {150, 440}};
  for (const UserPoint& to : drops) {
    SCOPED_TRACE(std::to_string(to[0]) + ", " + std::to_string(to[1]));
    inspect::Annotation& moved = c.doc().info.annotations[0];
    // Each round starts from the same box and with nothing selected, so the selection checked
    // below can only come from this drag.
    moved.rect = {100, 500, 200, 600};
    c.view().comments->selected.reset();
    const ui::Vec2 end = c.screen(to);
    c.drag(start, {start + ui::Vec2{10, 0}, end});
    EXPECT_EQ(c.view().comments->selected, (CommentRef{0, 0}));
    ASSERT_EQ(c.view().queued_edits.size(), 1u);
    // The move applied: the comment lies under the pointer, over the others.
    moved.rect = {static_cast<float>(to[0] - 50), static_cast<float>(to[1] - 50), static_cast<float>(to[0] + 50),
                  static_cast<float>(to[1] + 50)};
    c.view().queued_edits.clear();
    // Further frames with the pointer at rest on several comments at once: none of the others may
    // take over the selection.
    c.frame();
    c.frame();
    EXPECT_EQ(c.view().comments->selected, (CommentRef{0, 0}));
  }
}

// Real input comes in batches: the press, the pointer's way and the release
// may reach the window in one frame, or the press in one and the rest in the
// next. However it is batched, the grabbed comment is moved and stays the
// selected one, also when it is dropped onto another.
TEST(CanvasComments, ADragBatchedIntoFewFramesMovesAndKeepsTheGrabbedComment) {
  struct Case {
    const char* what;
    // The frames that end after the press and after each step of the way.
    std::vector<bool> frame_after;
  };
  const std::vector<Case> cases = {
      {"all in one frame", {false, false, false, false}},
      {"the press alone, then the rest", {true, false, false, false}},
      {"the press and the first step, then the rest", {false, true, false, false}},
      {"each step a frame, the release with the last", {true, true, true, false}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CommentCanvas c;
    for (std::uint64_t i = 0; i < 9; ++i) {
      // A grid of three by three with a pitch of 24 and sides of 30, so neighbours overlap by 6.
      // Comment 4 gets x 124 and y 524, and its middle is {139, 539}.
      const float x = 100 + static_cast<float>(i % 3) * 24, y = 500 + static_cast<float>(i / 3) * 24;
      c.add("Square", i, {x, y, x + 30, y + 30});
    }
    c.frame();
    // From the middle of the first onto the fifth's.
    const ui::Vec2 from = c.screen({115, 515});
    const ui::Vec2 to = c.screen({139, 539});
    c.h.move_pointer(from);
    c.frame();
    c.h.press();
    for (int step = 1; step <= 4; ++step) {
      // Entry 0 ends a frame after the press, entries 1 to 3 after steps 1 to 3. The fourth step
      // and the release have no frame between them in any case.
      if (k.frame_after[static_cast<std::size_t>(step - 1)]) c.frame();
      c.h.move_pointer(from + (to - from) * (static_cast<float>(step) / 4));
    }
    c.h.release();
    // The first of these frames takes in whatever input is still waiting. The others check that
    // nothing is queued twice and that the comment now under the pointer does not become the
    // selected one.
    for (int i = 0; i < 4; ++i) c.frame();
    EXPECT_EQ(c.view().comments->selected, (CommentRef{0, 0}));
    ASSERT_EQ(c.view().queued_edits.size(), 1u);
    const auto* move = c.view().queued_edits[0].as<engine::Edit::MoveAnnotation>();
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->annotation, (engine::AnnotRef{0, 0}));
    // The whole way counts from the press, 139 - 115 = 24, even when the press and the release
    // arrive together. A move measured from the first frame that saw the pointer would come out
    // shorter.
    EXPECT_NEAR(move->dx, 24, 0.01);
    EXPECT_NEAR(move->dy, 24, 0.01);
  }
}

TEST(CanvasComments, FillAndSignGrabsOnlyItsOwnMarks) {
  CommentCanvas c;
  c.add("Square", 0, {100, 500, 200, 600});
  c.add("Ink", 1, {300, 500, 400, 550}).fill_sign_mark = true;
  c.app.canvas_tool = {CanvasTool::Kind::FillSign, 0};
  const ui::Vec2 plain = c.screen({150, 550});
  c.drag(plain, {plain + ui::Vec2{30, 0}});
  EXPECT_FALSE(c.view().comments->selected) << "an ordinary comment is not grabbed";
  EXPECT_TRUE(c.view().queued_edits.empty());

  const ui::Vec2 mark = c.screen({350, 525});
  c.drag(mark, {mark + ui::Vec2{15, 0}, mark + ui::Vec2{20, 0}});
  EXPECT_EQ(c.view().comments->selected, (CommentRef{0, 1}));
  ASSERT_EQ(c.view().queued_edits.size(), 1u);
  ASSERT_NE(c.view().queued_edits[0].as<engine::Edit::MoveAnnotation>(), nullptr);
  c.view().queued_edits.clear();

  // Its corner keeps the drawing's proportions, 2 by 1.
  const ui::Rect shown = c.cx().rect_to_screen({300, 500, 400, 550});
  // The pointer goes sideways only. A free resize at a scale of 1 would give 140 by 50, a ratio of
  // 2.8, so a ratio of 2 shows that the height followed.
  c.drag(shown.max, {shown.max + ui::Vec2{40, 0}});
  ASSERT_EQ(c.view().queued_edits.size(), 1u);
  const auto* resize = c.view().queued_edits[0].as<engine::Edit::ResizeAnnotation>();
  ASSERT_NE(resize, nullptr);
  EXPECT_NEAR((resize->rect[2] - resize->rect[0]) / (resize->rect[3] - resize->rect[1]), 2, 0.01);

  // Hidden comments are never grabbed.
  c.view().queued_edits.clear();
  c.view().comments->selected.reset();
  c.doc().render_config.hide_comments = true;
  // The queued edits were never applied, so the mark still lies under this point and only the
  // hiding keeps it from being grabbed.
  c.drag(mark, {mark + ui::Vec2{30, 0}});
  EXPECT_FALSE(c.view().comments->selected);
  EXPECT_TRUE(c.view().queued_edits.empty());
}

TEST(CanvasComments, ASignaturePictureIsResizedInItsShownProportions) {
  for (const std::uint16_t rotation : {0, 90}) {
    CommentCanvas c;
    c.view().rotation = rotation;
    // The new rotation reaches cx() only through a drawn frame; without it the corner would be
    // computed for the unrotated page.
    c.frame();
    c.add("Stamp", 0, {100, 500, 200, 600});
    c.view().comments->selected = CommentRef{0, 0};
    SignatureDrag& sig = c.view().signature_drag;
    sig.signature_key = std::tuple{std::uint64_t{0}, std::size_t{0}, std::size_t{0}};
    sig.signature_layers.emplace();
    // The comment's own box is square, so a result of 4 to 1 can only come from this value and not
    // from the old box.
    sig.signature_aspect = 4;
    const ui::Rect shown = c.cx().rect_to_screen({100, 500, 200, 600});
    c.drag(shown.max, {shown.max + ui::Vec2{60, 0}});
    ASSERT_EQ(c.view().queued_edits.size(), 1u) << rotation;
    const auto* resize = c.view().queued_edits[0].as<engine::Edit::ResizeAnnotation>();
    ASSERT_NE(resize, nullptr);
    const ui::Rect after = c.cx().rect_to_screen({resize->rect[0], resize->rect[1], resize->rect[2], resize->rect[3]});
    // At 90 degrees the picture lies on its side: four wide by one high on the page appears as one
    // wide by four high, hence 0.25.
    EXPECT_NEAR(after.width() / after.height(), rotation == 0 ? 4 : 0.25, 0.01) << rotation;
  }
}

TEST(CanvasComments, ASecondaryClickAnchorsThePageMenuWhateverTheTool) {
  CommentCanvas c;
  c.add("Square", 0, {100, 500, 200, 600});
  const auto secondary = [&](ui::Vec2 at) {
    c.h.move_pointer(at);
    c.h.press(ui::PointerButton::Secondary);
    c.frame();
    c.h.release(ui::PointerButton::Secondary);
    c.frame();
  };
  for (const CanvasTool tool : {CanvasTool::select(), CanvasTool::hand(),
                                CanvasTool{CanvasTool::Kind::Comment, static_cast<std::uint32_t>(CommentTool::Ink)}}) {
    c.app.canvas_tool = tool;
    // Cleared for each tool, so an anchor left by the round before cannot satisfy the check.
    c.view().context_anchor.reset();
    secondary(c.screen({150, 550}));
    ASSERT_TRUE(c.view().context_anchor);
    EXPECT_EQ(c.view().context_anchor->page, 0u);
    EXPECT_NEAR(c.view().context_anchor->at[0], 150, 0.5);
    EXPECT_NEAR(c.view().context_anchor->at[1], 550, 0.5);
    EXPECT_EQ(c.view().comments->selected, (CommentRef{0, 0})) << "the comment under it";
    // The anchor is not cleared this time: going from 150 to 400 shows that a second click
    // replaces it.
    secondary(c.screen({400, 200}));
    EXPECT_NEAR(c.view().context_anchor->at[0], 400, 0.5);
    EXPECT_FALSE(c.view().comments->selected) << "empty page area clears the selection";
    // This matters most for the pencil, where a press with the secondary button must not start a
    // stroke.
    EXPECT_TRUE(c.view().queued_edits.empty());
  }
}

TEST(CanvasComments, AnAreaMarkShowsTheSameRedBandForHighlightAndRedact) {
  constexpr ui::Color32 kBand{222, 33, 33, 31};
  constexpr ui::Color32 kBandEdge{227, 34, 34, 255};
  CommentCanvas c;
  const ui::Vec2 from = c.screen({100, 600});
  // The drag is set up by hand, as the page and its starting point on the screen, so the band is
  // painted without any earlier input.
  c.view().area_drag = std::pair{std::size_t{0}, from};
  c.view().comment_input_suspended = true;
  // The drag goes on while the button is held.
  c.h.move_pointer(from);
  c.h.press();
  for (const CanvasTool tool :
       {CanvasTool{CanvasTool::Kind::Comment, static_cast<std::uint32_t>(CommentTool::Highlight)},
        CanvasTool{CanvasTool::Kind::Redact, 0}}) {
    c.app.canvas_tool = tool;
    // Left and down from the start, so the band's corners have to be sorted: it spans -50 to 0
    // across and 0 to 30 down.
    c.h.move_pointer(from + ui::Vec2{-50, 30});
    c.frame();
    ASSERT_EQ(c.count(Shape::Kind::FilledRect, kBand), 1u);
    const auto band = std::ranges::find_if(c.h.shapes(), [&](const Shape& s) { return s.color == kBandEdge; });
    ASSERT_NE(band, c.h.shapes().end());
    EXPECT_EQ(band->rect, (ui::Rect{from + ui::Vec2{-50, 0}, from + ui::Vec2{0, 30}}));
    EXPECT_FLOAT_EQ(band->width, 1.5f);
  }
  c.app.canvas_tool = CanvasTool::select();
  // The button is still held, so the band vanishes because of the tool and not because of a
  // release.
  c.frame();
  EXPECT_EQ(c.count(Shape::Kind::FilledRect, kBand), 0u) << "not an area tool";
}

TEST(CanvasComments, ADoubleClickOpensTheComposerOnTheCommentsText) {
  CommentCanvas c;
  c.add("Square", 0, {100, 500, 200, 600});
  c.add("Circle", 1, {300, 500, 400, 600}).contents = "old";
  const ui::Vec2 at = c.screen({350, 550});
  c.h.move_pointer(at);
  // Written out instead of calling click(), which lets a second pass after each release, so two
  // calls would count as two single clicks.
  for (int i = 0; i < 2; ++i) {
    c.h.press();
    c.frame();
    c.h.release();
    c.frame();
  }
  ASSERT_TRUE(c.view().composer);
  EXPECT_EQ(c.view().composer->kind, ComposerDraft::Kind::EditComment);
  EXPECT_EQ(c.view().composer->text, "old");
  EXPECT_EQ(c.view().composer->comment, 1u);
  EXPECT_EQ(c.view().composer->anchor, (UserPoint{400, 600})) << "its top-right corner";
  EXPECT_EQ(c.view().comments->selected, (CommentRef{0, 1}));
  EXPECT_TRUE(c.view().queued_edits.empty()) << "nothing moved";

  // A single click opens nothing.
  c.view().composer.reset();
  // Without this pause the next click could join the two before it and be taken for part of a
  // multiple click.
  c.h.advance_time(1);
  c.click(at);
  EXPECT_FALSE(c.view().composer);
}

}  // namespace
}  // namespace tavrel::desktop
