// The editing tests' canvas: one document in the only tab, shown at 100 %
// (4/3 screen points a page point) with a chosen tool, on the headless
// harness; each frame draws the document area and handles its requests.
#pragma once

#include <stdexcept>
#include <utility>

#include "canvas/area/canvas.h"
#include "canvas/canvas_fakes.h"
#include "canvas/view/doc_view.h"
#include "page_edit/gestures.h"

namespace tavrel::desktop::testing {

struct PageCanvas : Gestures {
  PageCanvas(cos::SharedBuffer pdf, CanvasTool tool) : Gestures({1200, 1200}) {
    const auto id = app.session.open("doc.pdf", std::nullopt, std::move(pdf), std::nullopt);
    if (!id) throw std::runtime_error("the test document did not open");
    app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
    app.active = 0;
    view().fit = Fit::None;
    view().zoom = 1;
    app.canvas_tool = tool;
  }
  void draw() {
    h.frame([&](ui::Ui& ui) { canvas::document_area(app.canvas_area(), 0, ui); });
    app.requests.drain();
  }
  void frame() override { draw(); }
  DocView& view() { return app.tabs[0]; }
  engine::Document& doc() { return *app.session.get(view().doc_id); }
  const PageXform& xform() { return view().pages_on_screen.at(0).second; }

  PoolApp app;
};

}  // namespace tavrel::desktop::testing
