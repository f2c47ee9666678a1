// One document drawn by the document area on the harness, its pages
// rendered by a scripted pool: the tool, the view's zoom (100 %) and turn,
// frames, clicks and drags.
#pragma once

#include <stdexcept>

#include "canvas/area/canvas.h"
#include "canvas/canvas_fakes.h"
#include "ui/harness.h"

namespace tavrel::desktop::testing {

struct AreaCanvas {
  AreaCanvas(CanvasTool tool, const cos::SharedBuffer& pdf, std::uint16_t rotation = 0, ui::Vec2 size = {1000, 2400})
      : h(size) {
    const auto id = app.session.open("doc.pdf", std::nullopt, pdf, std::nullopt);
    if (!id) throw std::runtime_error("the test document did not open");
    app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
    app.active = 0;
    view().fit = Fit::None;
    view().zoom = 1;
    view().rotation = rotation;
    app.canvas_tool = tool;
    app.use_clipboard = false;
  }
  void frame() {
    out = h.frame([&](ui::Ui& ui) { canvas::document_area(app.canvas_area(), 0, ui); });
    app.requests.drain();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  DocView& view() { return app.tabs[0]; }
  const engine::Document& doc() { return *app.session.get(view().doc_id); }
  // The page's place on screen; it must be on screen.
  ui::Rect page(std::size_t p = 0) {
    for (const auto& [n, xform] : view().pages_on_screen) {
      if (n == p) return xform.rect;
    }
    throw std::runtime_error("the page is not on screen");
  }
  void click(ui::Vec2 at) {
    h.move_pointer(at);
    h.press();
    frame();
    h.release();
    frame();
    h.advance_time(1);
  }
  // A press at `from`, the pointer at `to` for a frame, the release there.
  void drag(ui::Vec2 from, ui::Vec2 to) {
    h.move_pointer(from);
    h.press();
    frame();
    h.move_pointer(from + (to - from) * 0.5f + ui::Vec2{0, 0.01f});
    frame();
    h.move_pointer(to);
    frame();
    h.release();
    frame();
    h.advance_time(1);
  }

  ui::Harness h;
  PoolApp app;
  // The last frame's output.
  ui::FrameOutput out;
};

}  // namespace tavrel::desktop::testing
