// The camera tool on the headless canvas: where the corners start, which
// one a press takes and how far it goes, a document that may not be
// changed, the bar before and after straightening, the surround's shade and
// the handles in a turned view; and a photographed sheet straightened on
// the engine, saved and undone.
#include "camera/corners.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "camera/photo_page.h"
#include "canvas/area/canvas.h"
#include "canvas/canvas_fakes.h"
#include "chrome/camera_command.h"
#include "engine/commands.h"
#include "page_edit/gestures.h"
#include "peer_tools.h"
#include "recording_app.h"
#include "test_files.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using Corners = std::array<ui::Vec2, 4>;

// Two Letter pages at 50 % (2/3 of a screen point a page point) with the
// camera tool.
struct CameraCanvas : testing::Gestures {
  // Fit stays None so that the zoom of 0.5 holds instead of being worked out from the window. At
  // 2/3 of a screen point a page point, a Letter page takes 408 by 528 screen points, so both
  // pages of the two-up row fit in the 1400 by 1000 window.
  explicit CameraCanvas(cos::SharedBuffer pdf = engine::testing::make_pdf(2),
                        std::optional<std::string> password = std::nullopt, std::uint16_t rotation = 0)
      : Gestures({1400, 1000}) {
    testing::open_tab(app, "doc.pdf", std::move(pdf), std::move(password));
    view().fit = Fit::None;
    view().zoom = 0.5f;
    view().layout = PageLayout::TwoUp;
    view().rotation = rotation;
    app.canvas_tool = CanvasTool{CanvasTool::Kind::Straighten, 0};
  }
  // The requests are drained after the frame has been drawn, so a test that reads the view after
  // this call sees the state with them handled.
  void frame() override {
    last = h.frame([&](ui::Ui& ui) { canvas::document_area(app.canvas_area(), 0, ui); });
    app.requests.drain();
  }
  DocView& view() { return app.tabs[0]; }
  engine::Document& doc() { return *app.session.get(view().doc_id); }
  CameraEdit& edit() { return view().camera_edit; }
  // Reads the places recorded by the last drawn frame, so frame() must have run first; a page that
  // was not on screen throws rather than giving a stale place.
  const PageXform& xform(std::size_t page) {
    for (const auto& [p, x] : view().pages_on_screen) {
      if (p == page) return x;
    }
    throw std::runtime_error("the page is not on screen");
  }
  ui::Vec2 size(std::size_t page) { return {doc().info.pages[page].width, doc().info.pages[page].height}; }
  ui::Vec2 screen(std::size_t page, ui::Vec2 corner) { return camera::to_screen(xform(page), size(page), corner); }
  // Finds the button among the last frame's accessibility nodes and queues a click. The click
  // takes effect in the next frame, so two calls before one frame reach the bar together.
  void press_button(std::string_view label) {
    const ui::AccessNode* node = h.node(label);
    if (node == nullptr) throw std::runtime_error("no button " + std::string(label));
    h.access_request(ui::Id{node->id}, ui::AccessAction::Click, {});
  }
  // The handles are told from other circles by their exact fill colour. They come back in painting
  // order, which the turned-view test relies on when it takes the first one for the top-left
  // corner.
  std::vector<ui::Vec2> handles() const {
    std::vector<ui::Vec2> out;
    for (const ui::PaintedShape& s : h.shapes()) {
      if (s.kind == ui::PaintedShape::Kind::Circle && s.color == ui::Color32{20, 115, 230, 255}) {
        out.push_back(s.rect.center());
      }
    }
    return out;
  }
  // The shade is the mesh whose first vertex has alpha 70; null means the surround was not shaded.
  // The result points into the harness's shapes, so read it before drawing another frame.
  const ui::PaintedShape* shade() const {
    for (const ui::PaintedShape& s : h.shapes()) {
      if (s.kind == ui::PaintedShape::Kind::Mesh && !s.vertices.empty() && s.vertices[0].color.a == 70) return &s;
    }
    return nullptr;
  }

  testing::PoolApp app;
  ui::FrameOutput last;
};

// The tolerance is in page points on each axis. Callers widen it where corners come from picture
// pixels or from pointer moves on screen.
void expect_corners(const Corners& got, const Corners& want, float within = 0.01f) {
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, within) << "corner " << i;
    EXPECT_NEAR(got[i].y, want[i].y, within) << "corner " << i;
  }
}

TEST(CameraCorners, PlacedPressedDraggedAndRefused) {
  // The inset corners lie 5 % in from each edge: for a Letter page the top-left one is at (30.6,
  // 39.6) and the bottom-right one at (581.4, 752.4).
  const Corners letter = camera::inset_corners({612, 792});
  // Each case gets a canvas of its own from `make`, so corners, page and tool state can't leak
  // from one case into the next.
  struct Case {
    const char* name;
    std::function<std::unique_ptr<CameraCanvas>()> make;
    std::function<void(CameraCanvas&)> act;
    std::function<void(CameraCanvas&)> check;
  };
  const auto two_pages = [] { return std::make_unique<CameraCanvas>(); };
  const std::vector<Case> cases = {
      {"opened by its command: the corners found on the photo",
       [] { return std::make_unique<CameraCanvas>(testing::photo_pdf()); },
       [](CameraCanvas& t) {
         chrome::enhance_camera(t.app);
         t.frame();
       },
       [](CameraCanvas& t) {
         EXPECT_EQ(t.edit().state, 0);
         // Six page points are three pixels of the photo, which shows two points a pixel.
         expect_corners(t.edit().corners, testing::kSheet, 6);
       }},
      {"opened on the second page: its inset corners at once", two_pages,
       [](CameraCanvas& t) {
         // Set before the first frame, because that frame places the corners on the view's current
         // page. The second page is fully shown, so it stays current.
         t.view().page = 1;
         t.frame();
       },
       [&](CameraCanvas& t) {
         EXPECT_EQ(t.edit().state, 0);
         EXPECT_EQ(t.edit().page, 1u);
         expect_corners(t.edit().corners, letter);
         EXPECT_EQ(t.handles().size(), 4u);
       }},
      {"a press on another page moves them there", two_pages,
       [](CameraCanvas& t) {
         t.frame();
         // One corner is moved off its inset place first, so the check can tell corners placed
         // afresh on the second page from ones carried over.
         t.edit().corners[0] = {300, 300};
         t.click(t.xform(1).rect.center());
       },
       [&](CameraCanvas& t) {
         EXPECT_EQ(t.edit().page, 1u);
         expect_corners(t.edit().corners, letter);
       }},
      {"12.5 points from every corner: no drag", two_pages,
       [](CameraCanvas& t) {
         t.frame();
         // The press lies to the right of the top-left corner and far from the other three, so no
         // corner is within reach and the drag must leave all four where they were.
         const ui::Vec2 from = t.screen(0, t.edit().corners[0]) + ui::Vec2{12.5f, 0};
         t.drag(from, from + ui::Vec2{40, 40});
       },
       [&](CameraCanvas& t) {
         EXPECT_EQ(t.edit().state, 0);
         expect_corners(t.edit().corners, letter);
       }},
      {"two corners as near: the earlier one", two_pages,
       [](CameraCanvas& t) {
         t.frame();
         t.edit().corners[1] = {300, 300};
         t.edit().corners[2] = {300, 312};
         t.frame();
         // The corners are 12 page points apart, so the midpoint is 6 page points, or 4 screen
         // points, from both: well within reach and an exact tie.
         const ui::Vec2 between = t.screen(0, {300, 306});
         t.drag(between, between + ui::Vec2{-20, 0});
       },
       [](CameraCanvas& t) {
         EXPECT_EQ(t.edit().state, 0) << "idle again";
         // 20 screen points to the left are 30 page points at this zoom, so the corner goes from
         // 300 to 270 while the other stays.
         EXPECT_NEAR(t.edit().corners[1].x, 300 - 20 * 1.5f, 0.01f);
         EXPECT_NEAR(t.edit().corners[2].x, 300, 0.01f);
       }},
      {"a corner dragged off the page stops at its edge", two_pages,
       [](CameraCanvas& t) {
         t.frame();
         const ui::Vec2 from = t.screen(0, t.edit().corners[1]);
         // Both steps already lie beyond the page: the first adds (60, -60) page points to (581.4,
         // 39.6), giving (641.4, -20.4). Each axis is held at its own edge, so the corner ends at
         // (612, 0).
         t.drag(from, {from + ui::Vec2{40, -40}, from + ui::Vec2{200, -300}});
       },
       [](CameraCanvas& t) {
         EXPECT_FLOAT_EQ(t.edit().corners[1].x, 612);
         EXPECT_FLOAT_EQ(t.edit().corners[1].y, 0);
       }},
      {"a document that may not be changed",
       [] { return std::make_unique<CameraCanvas>(engine::testing::encrypted_pdf(-1 & ~8), "user"); },
       [](CameraCanvas& t) {
         // The permission value is -1 & ~8 = -9, every bit set but 8, and the user password opens
         // the document with those limits in force.
         t.frame();
         t.h.move_pointer(t.xform(0).rect.center());
         t.frame();
       },
       [](CameraCanvas& t) {
         EXPECT_EQ(t.last.cursor, ui::CursorIcon::NotAllowed);
         EXPECT_EQ(t.edit().state, CameraEdit::kNoCorners) << "no corners placed";
         ASSERT_TRUE(t.h.node("Enhance page"));
         EXPECT_TRUE(t.h.node("Enhance page")->disabled);
         // Holds the index of the straightened page, so 0 is the first page and not "none".
         // Setting it brings up the follow-up row without running the engine.
         t.view().camera_enhanced = 0;
         t.frame();
         t.frame();
         ASSERT_TRUE(t.h.node("Rotate clockwise"));
         EXPECT_TRUE(t.h.node("Rotate clockwise")->disabled);
         EXPECT_TRUE(t.h.node("Rotate counterclockwise")->disabled);
       }},
      {"after straightening: the follow-up row, no corners", two_pages,
       [](CameraCanvas& t) {
         t.frame();
         // The state that a successful straightening leaves behind: no corners, and the page's
         // index in `camera_enhanced`.
         t.edit().state = CameraEdit::kNoCorners;
         t.view().camera_enhanced = 0;
         t.frame();
         t.frame();
       },
       [](CameraCanvas& t) {
         for (const char* label :
              {"Rotate counterclockwise", "Rotate clockwise", "Crop pages", "Organize pages", "Done"}) {
           ASSERT_TRUE(t.h.node(label)) << label;
           EXPECT_FALSE(t.h.node(label)->disabled) << label;
         }
         EXPECT_FALSE(t.h.node("Enhance page"));
         EXPECT_TRUE(t.handles().empty());
         EXPECT_EQ(t.edit().state, CameraEdit::kNoCorners);
         // Two buttons in one frame: the later of the row wins.
         t.press_button("Organize pages");
         t.press_button("Crop pages");
         t.frame();
         // Nothing has processed the pending edits yet, so the command is still waiting in the
         // view. Organize wins although Crop was pressed last, so the row's order decides and not
         // the order of the presses. The argument is an index into the command table.
         EXPECT_EQ(t.view().page_command, static_cast<std::uint8_t>(PageCommand::RunCommand));
         EXPECT_EQ(engine::commands::table()[t.view().page_command_arg].id, "page.organize");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = c.make();
    c.act(*t);
    c.check(*t);
  }
}

// Twice the area of the mesh's triangles.
double mesh_area(const ui::PaintedShape& mesh) {
  // Each cross product is twice a triangle's area, so half the sum is the area of the mesh. The
  // absolute value makes the winding irrelevant; triangles that overlap would be counted twice.
  double sum = 0;
  for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
    const ui::Vec2 a = mesh.vertices[mesh.indices[i]].pos;
    const ui::Vec2 b = mesh.vertices[mesh.indices[i + 1]].pos;
    const ui::Vec2 c = mesh.vertices[mesh.indices[i + 2]].pos;
    sum += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
  }
  return sum / 2;
}

TEST(CameraCorners, TheSurroundIsShadedAndTheHandlesSitOnTheCornersShown) {
  // The whole page: nothing shaded, handles on the page's corners.
  CameraCanvas whole;
  whole.frame();
  // Set after the first frame, which places the inset corners; the next frame draws these instead.
  whole.edit().corners = {ui::Vec2{0, 0}, {612, 0}, {612, 792}, {0, 792}};
  whole.frame();
  EXPECT_EQ(whole.shade(), nullptr);
  const ui::Rect page = whole.xform(0).rect;
  const std::vector<ui::Vec2> at = whole.handles();
  ASSERT_EQ(at.size(), 4u);
  for (const ui::Vec2 want : {page.min, ui::Vec2{page.max.x, page.min.y}, page.max, ui::Vec2{page.min.x, page.max.y}}) {
    // Any handle may match, since only the four places matter here and not their order.
    EXPECT_TRUE(std::ranges::any_of(at, [&](ui::Vec2 a) { return std::hypot(a.x - want.x, a.y - want.y) < 0.5f; }))
        << want.x << ", " << want.y;
  }

  // Turned clockwise: the displayed top-left corner stands at the top right,
  // and the shade covers the page less the quadrilateral.
  CameraCanvas turned(engine::testing::make_pdf(2), std::nullopt, 90);
  turned.frame();
  turned.frame();
  const ui::Rect r = turned.xform(0).rect;
  // Screen points a page point: the turned page is 792 page points wide on screen.
  const float k = r.width() / 792;
  const std::vector<ui::Vec2> shown = turned.handles();
  ASSERT_EQ(shown.size(), 4u);
  // A quarter turn clockwise makes the distance from the page's top the distance from the right
  // edge: 39.6 page points, or 26.4 on screen, with 20.4 down from the top.
  EXPECT_NEAR(shown[0].x, r.max.x - 0.05f * 792 * k, 0.5f);
  EXPECT_NEAR(shown[0].y, r.min.y + 0.05f * 612 * k, 0.5f);
  const ui::PaintedShape* shade = turned.shade();
  ASSERT_NE(shade, nullptr);
  // The inset quadrilateral is 0.9 of the page each way and covers 0.81 of it, which leaves 0.19
  // for the shade.
  EXPECT_NEAR(mesh_area(*shade), r.width() * r.height() * (1 - 0.9 * 0.9), 1.0);
}

TEST(CameraCorners, APhotographedSheetIsStraightenedSavedAndUndone) {
  CameraCanvas t(testing::photo_pdf());
  t.view().layout = PageLayout::Single;
  t.view().zoom = 1;
  t.frame();
  t.frame();
  // Each handle dragged onto the sheet's corner.
  for (std::size_t i = 0; i < 4; ++i) {
    // Both lists run top-left, top-right, bottom-right, bottom-left, so equal indexes belong
    // together.
    const ui::Vec2 from = t.screen(0, t.edit().corners[i]);
    const ui::Vec2 to = t.screen(0, testing::kSheet[i]);
    t.drag(from, {from + (to - from) * 0.5f, to});
  }
  expect_corners(t.edit().corners, testing::kSheet, 0.5f);
  t.press_button("Enhance page");
  // The frame turns the queued click into a page command, and only process_pending_edits() then
  // straightens the page. Both steps are needed, in this order.
  t.frame();
  t.app.process_pending_edits();
  ASSERT_EQ(t.view().camera_enhanced, 0u) << t.app.status.value_or("");

  const testing::TempDir dir;
  const fs::path out = dir / "straightened.pdf";
  ASSERT_TRUE(t.app.save_doc_to(t.view().doc_id, out.string())) << t.app.status.value_or("");
  const auto sizes = testing::pdfinfo_page_sizes(out);
  ASSERT_EQ(sizes.size(), 1u);
  // Only the shape of the page is checked, not its size: the sheet is 180 by 260, a ratio of about
  // 0.692, and 2 % either way is allowed.
  EXPECT_NEAR(sizes[0].first / sizes[0].second, 180.0 / 260.0, 0.02 * 180.0 / 260.0);

  // A single undo must bring back both the page size and the original picture.
  t.app.undo();
  EXPECT_FLOAT_EQ(t.doc().info.pages[0].width, 300);
  EXPECT_FLOAT_EQ(t.doc().info.pages[0].height, 400);
  ASSERT_EQ(t.doc().page_images(0).size(), 1u);
  EXPECT_EQ(t.doc().page_images(0)[0].width, 150u) << "the photo again";
}

}  // namespace
}  // namespace tavrel::desktop
