// A document tab on the harness for the form filling tests: one page at
// 100 % with the Select tool, clicks and typing, and what waits to be
// applied.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "canvas/area/canvas.h"
#include "canvas/canvas_fakes.h"
#include "forms/fill/form_view.h"
#include "panels/workspace/regions.h"
#include "ui/harness.h"

namespace tavrel::desktop::testing {

// One page at 100 % (600 by 800 unless the test gives a file) with the
// Select tool. Today is 5 December 2024.
struct FillCanvas {
  explicit FillCanvas(cos::SharedBuffer pdf = testing::content_pdf(1, 600, 800),
                      std::optional<std::string> password = std::nullopt) {
    const auto id = app.session.open("doc.pdf", std::nullopt, pdf, std::move(password));
    if (!id) throw std::runtime_error("the test document did not open");
    app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
    app.active = 0;
    view().fit = Fit::None;
    view().zoom = 1;
    app.canvas_tool = CanvasTool::select();
    app.session.set_clock([] { return std::int64_t{1733400000}; });
    frame();
  }
  void set_fields(std::vector<engine::FormField> fields) {
    doc().fields = std::make_shared<const std::vector<engine::FormField>>(std::move(fields));
  }
  void frame() {
    out = h.frame([&](ui::Ui& ui) { canvas::document_area(app.canvas_area(), 0, ui); });
    app.requests.drain();
    app.finish_render_frame(h.ctx());
  }
  DocView& view() { return app.tabs[0]; }
  forms_ui::FormView& form() { return view().form_view; }
  engine::Document& doc() { return *app.session.get(view().doc_id); }
  ui::Vec2 screen(UserPoint u) { return view().pages_on_screen.at(0).second.user_to_screen(doc().info.pages[0], u); }
  void click(ui::Vec2 p) {
    h.move_pointer(p);
    h.press();
    frame();
    h.release();
    frame();
    h.advance_time(1);
  }
  void click(UserPoint u) { click(screen(u)); }
  // A pop-up is measured in its first frame and drawn from the next.
  void frames_for_popup() {
    for (int i = 0; i < 3; ++i) frame();
  }
  // The screen point 5 points into a widget rectangle, halfway up.
  void click_into(const std::array<double, 4>& r) { click(UserPoint{r[0] + 5, (r[1] + r[3]) / 2}); }
  // The single queued "Fill in" value, if that is what waits.
  std::optional<engine::FieldValue> filled(std::string_view name) {
    if (view().queued_edits.size() != 1) return std::nullopt;
    const auto* fill = view().queued_edits[0].as<engine::Edit::FillField>();
    if (fill == nullptr || fill->name != name) return std::nullopt;
    return fill->value;
  }
  std::string notice() const { return app.status.value_or(""); }
  // The widget is hidden, as the document's annotation flags would say.
  void hide(std::size_t field, std::size_t widget) {
    forms_ui::FieldLooks& looks = form().looks;
    looks.of = doc().fields;
    looks.hidden.resize(doc().fields->size());
    for (std::size_t i = 0; i < looks.hidden.size(); ++i) looks.hidden[i].resize((*doc().fields)[i].widgets.size());
    looks.hidden[field][widget] = true;
  }

  ui::Harness h{{1000, 1000}};
  ui::FrameOutput out;
  testing::PoolApp app;
};

}  // namespace tavrel::desktop::testing
