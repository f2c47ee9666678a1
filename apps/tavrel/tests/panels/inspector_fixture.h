// The inspector drawn alone on the headless harness, over a document the
// test opens, with the recording application object.
#pragma once

#include <string>
#include <string_view>

#include "app/tavrel_app.h"
#include "engine_fixture.h"
#include "panels/inspector/inspector.h"
#include "panels/workspace/regions.h"
#include "recording_app.h"

namespace tavrel::desktop::testing {

struct InspectorHarness {
  ui::Harness h{{360, 900}};
  RecordingApp app;

  InspectorHarness() { start_quickly(h, app); }

  // Opens the bytes in a new, active tab showing `page`.
  engine::Document& open(const cos::SharedBuffer& bytes, RightPanel page,
                         std::optional<std::string> password = std::nullopt) {
    const auto id = app.session.open("doc.pdf", std::nullopt, bytes, std::move(password));
    if (!id) throw std::runtime_error("the test document did not open");
    app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
    app.active = app.tabs.size() - 1;
    app.right_panel = page;
    return *app.session.get(*id);
  }
  engine::Document& doc() { return *app.session.get(view().doc_id); }
  DocView& view() { return app.tabs[*app.active]; }
  void frame() {
    h.frame([&](ui::Ui& ui) { panels::right_panel(app.panel_context(), ui); });
    app.requests.drain();
  }
  const ui::AccessNode* node(std::string_view label, ui::Role role = ui::Role::Button) const {
    return widget(h, label, role);
  }
  std::size_t count(std::string_view label, ui::Role role = ui::Role::Button) const {
    std::size_t n = 0;
    for (const ui::AccessNode& a : h.access_tree().nodes) n += a.role == role && a.label == label;
    return n;
  }
  // An accessibility click, carried out in the next frame.
  void click(std::string_view label, ui::Role role = ui::Role::Button) {
    const ui::AccessNode* n = node(label, role);
    if (n == nullptr) throw std::runtime_error("no widget " + std::string(label));
    h.access_request(ui::Id{n->id}, ui::AccessAction::Click);
    frame();
  }
  // Opens the context menu of what lies at `at`.
  void menu_at(ui::Vec2 at) {
    h.move_pointer(at);
    frame();
    h.press(ui::PointerButton::Secondary);
    frame();
    h.release(ui::PointerButton::Secondary);
    frame();
    frame();
  }
  ui::Vec2 centre_of(std::string_view label) const {
    const ui::AccessNode* n = node(label);
    if (n == nullptr || !n->bounds) throw std::runtime_error("no widget " + std::string(label));
    return n->bounds->center();
  }
};

}  // namespace tavrel::desktop::testing
