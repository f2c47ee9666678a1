// The document area of one or more blank 600 by 800 pages on the harness,
// with helpers that find the frame's widgets by label and role and use
// them as the control channel does.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "../canvas/canvas_fakes.h"
#include "canvas/area/canvas.h"
#include "comments/comment_prefs.h"
#include "panels/workspace/regions.h"
#include "ui/harness.h"

namespace tavrel::desktop::testing {

struct BarCanvas {
  explicit BarCanvas(int pages = 1, int tabs = 1) {
    for (int t = 0; t < tabs; ++t) {
      const auto id = app.session.open("doc" + std::to_string(t) + ".pdf", std::nullopt, content_pdf(pages, 600, 800),
                                       std::nullopt);
      if (!id) throw std::runtime_error("the test document did not open");
      app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
      app.tabs.back().fit = Fit::None;
      app.tabs.back().zoom = 1;
    }
    app.active = 0;
    app.comment_prefs = comments::CommentPrefs::make_default();
    app.comment_prefs.author = "Ada";
    frames(2);
  }
  // One frame of the active tab; top-layer areas show from their second.
  void frame() {
    h.frame([&](ui::Ui& ui) { canvas::document_area(app.canvas_area(), *app.active, ui); });
    app.requests.drain();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  DocView& view() { return app.tabs[*app.active]; }

  // The frame's node of this label and role.
  const ui::AccessNode* node(std::string_view label, ui::Role role) const {
    for (const ui::AccessNode& n : h.access_tree().nodes) {
      if (n.role == role && n.label && *n.label == label) return &n;
    }
    return nullptr;
  }
  std::vector<std::string> labels(ui::Role role) const {
    std::vector<std::string> out;
    for (const ui::AccessNode& n : h.access_tree().nodes) {
      if (n.role == role && n.label) out.push_back(*n.label);
    }
    return out;
  }
  // Asks the widget for `action` as the control channel does, then shows
  // two frames.
  bool ask(std::string_view label, ui::Role role, ui::AccessAction action, std::optional<double> value = {}) {
    const ui::AccessNode* n = node(label, role);
    if (n == nullptr) return false;
    h.access_request(ui::Id{n->id}, action, value);
    frames(2);
    return true;
  }
  bool click(std::string_view label, ui::Role role = ui::Role::Button) {
    return ask(label, role, ui::AccessAction::Click);
  }
  // A pointer click with `button` at the middle of the widget.
  void pointer_click(std::string_view label, ui::PointerButton button, ui::Role role = ui::Role::Button) {
    const ui::AccessNode* n = node(label, role);
    ASSERT_NE(n, nullptr) << label;
    ASSERT_TRUE(n->bounds);
    h.move_pointer(n->bounds->center());
    frame();
    h.press(button);
    frame();
    h.release(button);
    frames(2);
    h.advance_time(1);
  }

  ui::Harness h{{1000, 1000}};
  PoolApp app;
};

}  // namespace tavrel::desktop::testing
