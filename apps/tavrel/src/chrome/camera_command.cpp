/*
 * Arms the corner-dragging tool and, for the active tab's page, fills four handles from the
 * detected corners, each normalised against the crop box and then turned by the page's rotation.
 */
#include "chrome/camera_command.h"

#include <algorithm>

#include "app/tavrel_app.h"

namespace tavrel::desktop::chrome {

ui::Vec2 camera_corner_to_view(const inspect::PageInfo& page, double x, double y) {
  const inspect::Rect& box = page.crop_box;
  const float bw = std::max(box.x1 - box.x0, 0.001f);
  const float bh = std::max(box.y1 - box.y0, 0.001f);
  const float nx = (static_cast<float>(x) - box.x0) / bw;
  const float ny = (box.y1 - static_cast<float>(y)) / bh;
  const float w = page.width;
  const float h = page.height;
  switch (page.rotation) {
    // The width and height are those of the page as displayed: at 90 degrees the box's top left
    // corner (nx 0, ny 0) lands at (w, 0), the displayed top right.
    case 90: return {(1 - ny) * w, nx * h};
    case 180: return {(1 - nx) * w, (1 - ny) * h};
    case 270: return {ny * w, (1 - nx) * h};
    default: return {nx * w, ny * h};
  }
}

void enhance_camera(TavrelApp& app) {
  app.canvas_tool = {CanvasTool::Kind::Straighten, 0};
  if (const auto doc_id = app.active_doc()) {
    const engine::Document* doc = app.session.get(*doc_id);
    DocView& view = app.tabs[*app.active];
    if (doc != nullptr && view.page < doc->info.pages.size()) {
      const inspect::PageInfo page = doc->info.pages[view.page];
      // Set before detecting, so that a page without found corners does not keep the state of an
      // earlier run.
      view.camera_edit.state = CameraEdit::kNoCorners;
      view.camera_edit.corner = 0;
      if (const auto corners = app.session.detect_camera_corners(*doc_id, view.page)) {
        view.camera_edit.state = 0;
        view.camera_edit.page = view.page;
        for (std::size_t i = 0; i < 4; ++i) {
          view.camera_edit.corners[i] = camera_corner_to_view(page, (*corners)[i][0], (*corners)[i][1]);
        }
      }
    }
  }
  app.notify_tr("Drag the corners onto the document's edges, then choose Enhance page.");
}

}  // namespace tavrel::desktop::chrome
