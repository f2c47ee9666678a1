// A document of small pages on the harness for the measuring tools: pages
// of our own writing (with drawing, viewports or measurement annotations as
// a test asks), the document area and the measuring panel drawn frame by
// frame, and pointer input at user-space points of a page.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "../canvas/canvas_fakes.h"
#include "canvas/area/canvas.h"
#include "comments/comment_prefs.h"
#include "measure/measure_view.h"
#include "measure/panel.h"
#include "ui/harness.h"

namespace tavrel::desktop::testing {

// One page of a test document: its size, its content stream and further
// entries of its dictionary (/VP, /Annots, /Rotate).
struct TestPage {
  explicit TestPage(float w = 300, float h = 200, std::string drawn = "", std::string more = "")
      : width(w), height(h), content(std::move(drawn)), extra(std::move(more)) {}
  float width;
  float height;
  std::string content;
  std::string extra;
};

inline cos::SharedBuffer pages_pdf(const std::vector<TestPage>& pages) {
  std::vector<std::string> bodies{"<< /Type /Catalog /Pages 2 0 R >>"};
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  bodies.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const TestPage& p = pages[i];
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(p.width) + " " +
                     std::to_string(p.height) + "] /Contents " + std::to_string(4 + 2 * i) + " 0 R " + p.extra + " >>");
    bodies.push_back("<< /Length " + std::to_string(p.content.size()) + " >>\nstream\n" + p.content + "\nendstream");
  }
  return engine::testing::pdf_of(bodies, "/Root 1 0 R");
}

// A measure dictionary in feet, or one the program cannot read.
inline const std::string kFeet =
    "<< /Type /Measure /Subtype /RL /R (1 in = 1 ft) /X [<< /U (ft) /C 0.1 /D 100 >>] /D [<< /U (ft) /C 1 /D 100 >>] "
    "/A [<< /U (sq ft) /C 1 /D 100 >>] >>";
inline const std::string kFractional = "<< /Type /Measure /Subtype /RL /X [<< /U (ft) /C 1 /F /F >>] >>";

struct MeasureCanvas {
  explicit MeasureCanvas(std::vector<TestPage> pages = {TestPage{}}, float zoom = 1,
                         std::optional<std::string> password = std::nullopt, cos::SharedBuffer bytes = nullptr) {
    if (!bytes) bytes = pages_pdf(pages);
    const auto id = app.session.open("plan.pdf", std::nullopt, std::move(bytes), std::move(password));
    if (!id) throw std::runtime_error("the test document did not open");
    app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
    app.tabs.back().fit = Fit::None;
    app.tabs.back().zoom = zoom;
    app.active = 0;
    app.comment_prefs = comments::CommentPrefs::make_default();
    app.comment_prefs.author = "Ada";
    frames(2);
  }
  void frame() {
    h.frame([&](ui::Ui& ui) { canvas::document_area(app.canvas_area(), *app.active, ui); });
    app.requests.drain();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // One frame of the measuring panel alone.
  void panel() {
    h.frame([&](ui::Ui& ui) { measure_ui::panel_body(app.panel_context(), ui); });
    app.requests.drain();
  }
  DocView& view() { return app.tabs[*app.active]; }
  measure_ui::MeasureView& m() { return view().measure; }
  engine::Document& doc() { return *app.session.get(view().doc_id); }
  void arm(measure_ui::Tool tool) {
    app.canvas_tool = tool.canvas_tool();
    frame();
  }

  // Where a user-space point of a shown page is on screen.
  ui::Vec2 at(std::size_t page, double x, double y) {
    for (const auto& [p, xform] : view().pages_on_screen) {
      if (p == page) return xform.user_to_screen(doc().info.pages[page], {x, y});
    }
    throw std::runtime_error("the page is not shown");
  }
  void hover(ui::Vec2 pos) {
    h.move_pointer(pos);
    frame();
  }
  // A primary click, with `modifiers` held; the clock then moves on so
  // that the next click is not a double click.
  void click(ui::Vec2 pos, ui::Modifiers modifiers = {}, bool then_wait = true) {
    hover(pos);
    h.push(ui::event::PointerButton{pos, ui::PointerButton::Primary, true, modifiers});
    frame();
    h.push(ui::event::PointerButton{pos, ui::PointerButton::Primary, false, modifiers});
    frame();
    if (then_wait) h.advance_time(1);
  }
  void key(ui::Key k) {
    h.key(k);
    frame();
  }
  // The queued edits applied; what the document lists then.
  measure::Listing applied() {
    EXPECT_TRUE(app.process_pending_edits());
    auto listing = doc().measurements();
    EXPECT_TRUE(listing.has_value());
    return listing ? *listing : measure::Listing{};
  }

  // The panel's widgets by label and role, used as the control channel
  // does.
  const ui::AccessNode* node(std::string_view label, ui::Role role) const {
    for (const ui::AccessNode& n : h.access_tree().nodes) {
      if (n.role == role && n.label && *n.label == label) return &n;
    }
    return nullptr;
  }
  bool shows(std::string_view label) const {
    for (const ui::AccessNode& n : h.access_tree().nodes) {
      if (n.label && *n.label == label) return true;
    }
    return false;
  }
  void ask(std::string_view label, ui::Role role, ui::AccessAction action, std::optional<double> value = {}) {
    const ui::AccessNode* n = node(label, role);
    ASSERT_NE(n, nullptr) << label;
    h.access_request(ui::Id{n->id}, action, value);
    panel();
    panel();
  }

  ui::Harness h{{1000, 1000}};
  PoolApp app;
};

}  // namespace tavrel::desktop::testing
