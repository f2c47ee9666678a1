// A tab showing the page organiser on the headless harness, with the real
// engine and a scripted render pool: frames of the document area, then the
// application's hand-off of the queued edits and page command.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "canvas/area/canvas.h"
#include "canvas/canvas_fakes.h"
#include "panels/workspace/regions.h"
#include "sized_pdf.h"
#include "ui/harness.h"

namespace tavrel::desktop::testing {

struct Organiser {
  explicit Organiser(cos::SharedBuffer pdf, ui::Vec2 window = {1000, 800},
                     std::optional<std::string> password = std::nullopt)
      : h(window) {
    const auto id = app.session.open("pages.pdf", std::nullopt, std::move(pdf), std::move(password));
    if (!id) throw std::runtime_error("the test document did not open");
    app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
    app.active = 0;
    view().organize = true;
  }
  explicit Organiser(std::size_t pages, ui::Vec2 window = {1000, 800})
      : Organiser(sized_pdf(std::vector<std::pair<float, float>>(pages, {612, 792})), window) {}

  DocView& view() { return app.tabs[0]; }
  engine::Document& doc() { return *app.session.get(view().doc_id); }
  // One frame of the document area; `before` draws first in the frame.
  void frame(const std::function<void(ui::Ui&)>& before = {}) {
    h.frame([&](ui::Ui& ui) {
      if (before) before(ui);
      canvas::document_area(app.canvas_area(), 0, ui);
    });
    app.requests.drain();
  }
  // A frame, then what the application does after it.
  void frame_and_apply() {
    frame();
    (void)app.process_pending_edits();
  }
  std::optional<ui::Rect> rect(std::string_view label) const { return h.rect_of(label); }
  const ui::AccessNode* node(std::string_view label) const { return h.node(label); }
  bool enabled(std::string_view label) const {
    const ui::AccessNode* n = node(label);
    return n != nullptr && !n->disabled;
  }
  // A primary click at a point: pointer there, press, release.
  void click_at(ui::Vec2 at) {
    h.move_pointer(at);
    frame();
    h.press();
    frame();
    h.release();
    frame();
  }
  void click(std::string_view label) {
    const auto r = rect(label);
    if (!r) throw std::runtime_error("no widget " + std::string(label));
    click_at(r->center());
  }
  // Presses on `from`, moves in steps to `to`, and leaves the release to
  // the caller (`release`: release there too).
  void drag(ui::Vec2 from, ui::Vec2 to, bool release = true) {
    h.move_pointer(from);
    frame();
    h.press();
    frame();
    for (int i = 1; i <= 4; ++i) {
      h.move_pointer(from + (to - from) * (static_cast<float>(i) / 4));
      frame();
    }
    if (!release) return;
    h.release();
    frame();
  }
  // The cells laid out in the last frame, by their labels.
  std::vector<std::string> cells() const {
    std::vector<std::string> out;
    for (const ui::AccessNode& n : h.access_tree().nodes) {
      if (n.role == ui::Role::ListItem && n.label && n.label->starts_with("Page ")) out.push_back(*n.label);
    }
    return out;
  }
  ui::Rect cell(std::size_t page) const {
    const auto r = rect("Page " + std::to_string(page + 1));
    if (!r) throw std::runtime_error("page " + std::to_string(page + 1) + " is not laid out");
    return *r;
  }
  // A point in the left quarter of a cell: the gap before its page.
  ui::Vec2 gap_before(std::size_t page) const {
    const ui::Rect r = cell(page);
    return {r.min.x + r.width() / 4, r.center().y};
  }
  std::vector<engine::Edit> queued() const { return app.tabs[0].queued_edits; }

  ui::Harness h;
  PoolApp app;
};

}  // namespace tavrel::desktop::testing
