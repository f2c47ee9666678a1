// An application object for frame tests on the headless harness: no
// desktop-theme thread unless given one, and the command runs, answers to
// the unsaved-changes prompt, commits, autosaves and files to open recorded
// instead of done (the palette's and panels' choices too).
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/tavrel_app.h"
#include "engine_fixture.h"
#include "ui/harness.h"
#include "ui/i18n.h"
#include "ui/theme.h"

namespace tavrel::desktop::testing {

class RecordingApp : public TavrelApp {
 public:
  explicit RecordingApp(platform::DesktopTheme watcher = {}) : TavrelApp(std::move(watcher)) {}

  CommandOutcome execute(std::string_view id) override {
    executed.emplace_back(id);
    return CommandOutcome::ran();
  }
  void run_command(std::string_view id) override { commands_run.emplace_back(id); }
  void resolve_close(CloseChoice choice) override { answers.push_back(choice); }
  bool process_pending_edits() override {
    if (commit_fails && !queued_shortcuts.empty()) {
      queued_shortcuts.clear();
      return false;
    }
    return TavrelApp::process_pending_edits();
  }
  void autosave_now() override { autosaves.push_back(ctx->input().time); }
  void open_path(std::string path) override {
    opened.push_back(path);
    if (really_open) TavrelApp::open_path(std::move(path));
  }

  std::vector<std::string> executed;
  std::vector<std::string> commands_run;
  std::vector<CloseChoice> answers;
  std::vector<double> autosaves;
  // The paths asked to open, in order; opened only with `really_open`.
  std::vector<std::string> opened;
  bool really_open = false;
  // Committing an in-place edit fails.
  bool commit_fails = false;
};

// Pickers that answer at once on the asking thread: each request is
// recorded, and the answers are taken in turn (none left: cancelled).
inline void answer_at_once(Pickers& pickers, std::deque<Paths>& answers, std::vector<Ask>& asked) {
  pickers.start = [](std::function<void()> body) {
    body();
    return true;
  };
  pickers.show = [&answers, &asked](const Ask& ask) {
    asked.push_back(ask);
    if (answers.empty()) return Paths{};
    Paths next = std::move(answers.front());
    answers.pop_front();
    return next;
  };
}

// Opens a document (a one-page one unless `bytes` are given) under `name`
// in a new tab and makes that tab active; its index.
inline std::size_t open_tab(TavrelApp& app, std::string name, cos::SharedBuffer bytes = nullptr,
                            std::optional<std::string> password = std::nullopt) {
  if (!bytes) bytes = engine::testing::make_pdf();
  const auto id = app.session.open(std::move(name), std::nullopt, std::move(bytes), std::move(password));
  if (!id) throw std::runtime_error("the test document did not open");
  app.tabs.emplace_back(*id, app.session.get(*id)->info.pages, app.view_defaults);
  app.active = app.tabs.size() - 1;
  return *app.active;
}

// The first widget of `role` labelled `label` in the last frame.
inline const ui::AccessNode* widget(const ui::Harness& h, std::string_view label, ui::Role role) {
  for (const ui::AccessNode& n : h.access_tree().nodes) {
    if (n.role == role && n.label == label) return &n;
  }
  return nullptr;
}

// Runs the first frame (fonts and look, nothing drawn) and one that draws.
inline void start(ui::Harness& h, TavrelApp& app) {
  h.frame(app);
  h.frame(app);
}

// One frame that draws, without installing the interface fonts first (their
// glyphs for every size take most of a window's start): the framework's own
// fonts draw, for tests where the faces do not matter.
inline ui::FrameOutput start_quickly(ui::Harness& h, TavrelApp& app) {
  app.fonts_installed = true;
  app.han_forms = ui::theme::han_forms(ui::i18n::frame_lang(app.language));
  return h.frame(app);
}

// A harness and an app past its first frame (the framework's own fonts), with
// the last frame's widgets found by label and used through their
// accessibility actions.
template <class App>
struct AppFrames {
  ui::Harness h;
  App app;
  AppFrames() { start_quickly(h, app); }
  // A screen of `size` points, for what a small screen cuts off.
  explicit AppFrames(ui::Vec2 size) : h(size) { start_quickly(h, app); }
  void frames(int n = 2) {
    for (int i = 0; i < n; ++i) h.frame(app);
  }
  // The last widget labelled `label`: the modals are drawn after the
  // window's bars, which hold labels of their own ("Open", "Keyboard
  // shortcuts").
  const ui::AccessNode* node(std::string_view label) const {
    const ui::AccessNode* found = nullptr;
    for (const ui::AccessNode& n : h.access_tree().nodes) {
      if (n.label == label) found = &n;
    }
    return found;
  }
  // The last frame drew this text.
  bool shows(std::string_view text) const {
    for (const ui::PaintedShape& s : h.shapes()) {
      if (s.kind == ui::PaintedShape::Kind::Text && s.text == text) return true;
    }
    return false;
  }
  // The widget labelled `label` is there and may be used.
  bool enabled(std::string_view label) const {
    const ui::AccessNode* n = node(label);
    return n != nullptr && !n->disabled;
  }
  // Asks the widget labelled `label` for `action`, then runs `n` frames.
  void act(std::string_view label, ui::AccessAction action, std::optional<double> value = {}, int n = 1) {
    const ui::AccessNode* found = node(label);
    ASSERT_NE(found, nullptr) << label;
    h.access_request(ui::Id{found->id}, action, value);
    frames(n);
  }
};

}  // namespace tavrel::desktop::testing
