// The camera view's actions after the frame: the corners mapped into the
// page, the straightening and its failure, closing, turning the
// straightened page and leaving to run a command.
#include "camera/page_actions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "canvas/canvas_fakes.h"
#include "engine/commands.h"
#include "page_edit/page_edit_pdf.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

engine::PageInfo page_of(std::uint16_t rotation, float w, float h) {
  engine::PageInfo p;
  p.crop_box = {10, 20, 110, 220};
  p.width = w;
  p.height = h;
  p.rotation = rotation;
  return p;
}

TEST(CameraActions, CornersMapIntoTheCropBoxByTheRotation) {
  struct Case {
    std::uint16_t rotation;
    float w, h;
    ui::Vec2 corner;
    std::array<double, 2> at;
  };
  for (const Case& c : {Case{0, 100, 200, {0, 0}, {10, 220}}, Case{90, 200, 100, {0, 0}, {10, 20}},
                        Case{180, 100, 200, {0, 0}, {110, 20}}, Case{270, 200, 100, {0, 0}, {110, 220}},
                        Case{0, 100, 200, {100, 200}, {110, 20}}}) {
    const auto corners = camera::page_corners(page_of(c.rotation, c.w, c.h), {c.corner, c.corner, c.corner, c.corner});
    EXPECT_DOUBLE_EQ(corners[0][0], c.at[0]) << c.rotation;
    EXPECT_DOUBLE_EQ(corners[0][1], c.at[1]) << c.rotation;
  }
  // A page shown at no size counts as 0.001 wide and high: finite points.
  const auto flat = camera::page_corners(page_of(0, 0, 0), {ui::Vec2{0.0005f, 0.001f}, {}, {}, {}});
  EXPECT_DOUBLE_EQ(flat[0][0], 10 + 0.5f * 100);
  EXPECT_DOUBLE_EQ(flat[0][1], 220 - 200);
}

struct CameraTab {
  CameraTab() {
    const auto id = app.session.open("doc.pdf", std::nullopt, testing::paragraphs_pdf(), std::nullopt);
    if (!id) throw std::runtime_error("the test document did not open");
    app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
    app.active = 0;
  }
  DocView& view() { return app.tabs[0]; }
  engine::Document& doc() { return *app.session.get(view().doc_id); }
  void ask(PageCommand c, std::size_t arg = 0) {
    view().page_command = static_cast<std::uint8_t>(c);
    view().page_command_arg = arg;
    app.process_pending_edits();
    EXPECT_EQ(view().page_command, 255) << "taken";
  }
  void open_camera(std::size_t page, std::array<ui::Vec2, 4> corners) {
    app.canvas_tool = {CanvasTool::Kind::Straighten, 0};
    view().camera_edit.state = 0;
    view().camera_edit.page = page;
    view().camera_edit.corners = corners;
  }
  testing::PoolApp app;
};

TEST(CameraActions, TheViewsActionsRunAfterTheFrame) {
  const std::array<ui::Vec2, 4> sheet{ui::Vec2{40, 40}, {500, 60}, {520, 700}, {30, 720}};
  {
    // Another feature's page command stays for its own room.
    CameraTab t;
    t.view().page_command = static_cast<std::uint8_t>(PageCommand::SplitPages);
    EXPECT_TRUE(t.app.requests.call(asks::CameraAction{0, &t.app.canvas_tool}));
    EXPECT_EQ(t.view().page_command, static_cast<std::uint8_t>(PageCommand::SplitPages));
  }
  {
    // A page index at the page count does nothing.
    CameraTab t;
    t.open_camera(1, sheet);
    t.ask(PageCommand::EnhanceCameraPage);
    EXPECT_EQ(t.view().camera_edit.state, 0);
    EXPECT_FALSE(t.app.status);
    EXPECT_FALSE(t.doc().editor && !t.doc().editor->undo.empty());
  }
  {
    // Corners that make no sheet: the engine's refusal, the view open.
    CameraTab t;
    t.open_camera(0, {});
    t.ask(PageCommand::EnhanceCameraPage);
    ASSERT_TRUE(t.app.status);
    EXPECT_TRUE(t.app.status->starts_with("Enhance camera image failed: ")) << *t.app.status;
    EXPECT_EQ(t.view().camera_edit.state, 0);
    EXPECT_FALSE(t.view().camera_enhanced);
  }
  {
    // Straightened, turned by a quarter each way, then closed with the tool.
    CameraTab t;
    t.open_camera(0, sheet);
    t.ask(PageCommand::RotateCameraPage, 1);
    EXPECT_FALSE(t.doc().editor && !t.doc().editor->undo.empty()) << "no straightened page to turn";
    t.ask(PageCommand::EnhanceCameraPage);
    ASSERT_EQ(t.view().camera_enhanced, 0u) << t.app.status.value_or("");
    EXPECT_EQ(t.view().camera_edit.state, CameraEdit::kNoCorners);
    t.ask(PageCommand::RotateCameraPage, 1);
    EXPECT_EQ(t.doc().info.pages[0].rotation, 90);
    t.ask(PageCommand::RotateCameraPage, 2);
    EXPECT_EQ(t.doc().info.pages[0].rotation, 0);
    t.ask(PageCommand::LeaveCamera);
    EXPECT_FALSE(t.view().camera_enhanced);
    EXPECT_EQ(t.app.canvas_tool.kind, CanvasTool::Kind::Select);
  }
  {
    // Leaving to run a command: the view closes, then the command runs.
    CameraTab t;
    t.open_camera(0, sheet);
    const auto table = engine::commands::table();
    t.ask(PageCommand::RunCommand, 0);
    EXPECT_EQ(t.view().camera_edit.state, CameraEdit::kNoCorners);
    EXPECT_EQ(t.app.canvas_tool.kind, CanvasTool::Kind::Select);
    ASSERT_EQ(t.app.executed.size(), 1u);
    EXPECT_EQ(t.app.executed[0], table[0].id);
  }
}

}  // namespace
}  // namespace tavrel::desktop
