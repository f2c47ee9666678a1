/*
 * Carries out the request that the camera bar left in a view's `page_command`. `plug_in` connects
 * the request handler and the steps of corners.cpp, and `run` then takes one pending request from
 * the tab's view and dispatches it. `straighten` passes the marked corners to the session and
 * moves the view to its enhanced phase, while `close_view` ends either phase. Requests of other
 * kinds stay in the view untouched.
 */
#include "camera/page_actions.h"

#include <algorithm>

#include "app/room_context.h"
#include "camera/corners.h"
#include "canvas/area/canvas_tool.h"
#include "canvas/area/page_steps.h"
#include "canvas/area/requests.h"
#include "canvas/view/doc_view.h"
#include "engine/commands.h"
#include "engine/session.h"
#include "ui/i18n.h"

namespace tavrel::desktop::camera {

namespace {

namespace i18n = ui::i18n;

constexpr std::uint8_t kNoPageCommand = 255;

// Clears both phases, but resets the tool only while it is still Straighten, so a tool chosen in
// the meantime is kept.
void close_view(DocView& view, CanvasTool& tool) {
  view.camera_edit.state = CameraEdit::kNoCorners;
  view.camera_enhanced.reset();
  if (tool.kind == CanvasTool::Kind::Straighten) tool = CanvasTool::select();
}

void straighten(const RoomContext& room, DocView& view) {
  if (view.camera_edit.state == CameraEdit::kNoCorners) return;
  const engine::Document* doc = room.session.get(view.doc_id);
  const std::size_t page = view.camera_edit.page;
  // The corners may outlast their page, so the document and the page index are checked again
  // before use.
  if (doc == nullptr || page >= doc->info.pages.size()) return;
  // Converted before the edit, while the page's figures still match what the corners were placed
  // on.
  const auto corners = page_corners(doc->info.pages[page], view.camera_edit.corners);
  auto done = room.session.enhance_camera_page(view.doc_id, page, corners);
  if (!done) {
    room.notify(i18n::fmt(i18n::t("{label} failed: {e}"),
                          {{"label", i18n::action_label("Enhance camera image")}, {"e", done.error().display()}}));
    // The corners are left in place after a failure, so the user can adjust them and try again.
    return;
  }
  // The document is looked up again rather than read through `doc`, which was fetched before the
  // edit.
  if (const engine::Document* changed = room.session.get(view.doc_id)) view.document_changed(changed->info.pages);
  view.camera_edit.state = CameraEdit::kNoCorners;
  // Holding the page here switches the bar to its rotate and done buttons and keeps `corner_step`
  // from placing new corners. Page 0 counts too, as the checks ask whether a value is present.
  view.camera_enhanced = page;
}

void run(const RoomContext& room, const asks::CameraAction& action) {
  if (action.tab >= room.tabs.size() || action.tool == nullptr) return;
  DocView& view = room.tabs[action.tab];
  const auto is = [&](PageCommand c) { return view.page_command == static_cast<std::uint8_t>(c); };
  // The slot is shared with other page commands, so anything else is returned from before the slot
  // is cleared.
  if (!is(PageCommand::EnhanceCameraPage) && !is(PageCommand::LeaveCamera) && !is(PageCommand::RotateCameraPage) &&
      !is(PageCommand::RunCommand)) {
    return;
  }
  const auto command = static_cast<PageCommand>(view.page_command);
  const std::size_t arg = view.page_command_arg;
  // Taken before it runs, so that it never runs twice.
  view.page_command = kNoPageCommand;
  view.page_command_flag = false;
  switch (command) {
    case PageCommand::EnhanceCameraPage: straighten(room, view); break;
    case PageCommand::LeaveCamera: close_view(view, *action.tool); break;
    case PageCommand::RotateCameraPage:
      if (view.camera_enhanced) {
        // The bar sends 1 for clockwise and 2 for counterclockwise, so an odd argument gives 90
        // and an even one -90.
        room.host.apply_edit(engine::Edit::RotatePages{{*view.camera_enhanced}, arg % 2 == 1 ? 90 : -90});
      }
      break;
    case PageCommand::RunCommand: {
      // Closing first lets the command start without the Straighten tool or leftover corners. The
      // view closes even when the index is out of range and nothing runs.
      close_view(view, *action.tool);
      const auto table = engine::commands::table();
      if (arg < table.size()) room.host.execute(table[arg].id);
      break;
    }
    default: break;
  }
}

}  // namespace

std::array<std::array<double, 2>, 4> page_corners(const engine::PageInfo& page,
                                                  const std::array<ui::Vec2, 4>& corners) {
  // The one mapping of displayed points into the page, which the console's
  // camera tool uses too.
  std::array<std::array<double, 2>, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto [x, y] = page.view_to_user(corners[i].x, corners[i].y);
    out[i] = {x, y};
  }
  return out;
}

void plug_in(RoomContext room) {
  // The handler runs after `plug_in` has returned, so it captures its own copy of `room`.
  room.requests.handle<asks::CameraAction>([room](asks::CameraAction& action) { run(room, action); });
  canvas::plug_page_step("camera page corners", corner_step);
  canvas::plug_page_step("camera quadrilateral", quadrilateral_step);
  canvas::plug_area_step("camera bar", camera_bar);
}

}  // namespace tavrel::desktop::camera
