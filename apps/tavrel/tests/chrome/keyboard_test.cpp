// Keys in the frame loop: which shortcut runs (the ids reach execute), what
// wins over what, shortcuts held back by an uncommitted edit, the space bar's
// passing Hand tool, and keys injected through a plug-in as the control
// channel injects them.
#include <gtest/gtest.h>

#include <deque>

#include "combine/list/model.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

using testing::open_tab;
using testing::RecordingApp;
using testing::start;
using testing::start_quickly;
using ui::Key;

constexpr ui::Modifiers kCtrl{.ctrl = true, .command = true};
constexpr ui::Modifiers kCtrlShift{.ctrl = true, .shift = true, .command = true};
constexpr ui::Modifiers kAlt{.alt = true};

// A key pressed and let go, pressed and held, or let go.
struct Press {
  Key key;
  ui::Modifiers modifiers;
  enum { Tap, Down, Up } how = Tap;
};

void feed(ui::Harness& h, const std::vector<Press>& keys) {
  for (const Press& p : keys) {
    if (p.how != Press::Up) h.push(ui::event::Key{p.key, true, false, p.modifiers});
    if (p.how != Press::Down) h.push(ui::event::Key{p.key, false, false, p.modifiers});
  }
}

bool has_fullscreen_off(const ui::FrameOutput& out) {
  for (const auto& c : out.commands) {
    if (const auto* f = std::get_if<ui::viewport::Fullscreen>(&c); f && !f->fullscreen) return true;
  }
  return false;
}

struct Case {
  std::string_view name;
  // Runs after the window's first frames, with a document tab open and
  // active, unless it closes it.
  std::function<void(RecordingApp&, ui::Harness&)> setup;
  // The keys of each frame.
  std::vector<std::vector<Press>> frames;
  std::vector<std::string> executed;
  std::vector<CloseChoice> answers = {};
  // Anything else to see afterwards (the last frame's output at hand).
  std::function<void(const RecordingApp&, const ui::FrameOutput&)> check = {};
  // Between the first frame of keys and the next.
  std::function<void(RecordingApp&)> between = {};
};

// Closing the window waits for an answer about the document's changes.
void ask_to_quit(RecordingApp& app) {
  app.session.get(app.tabs.at(0).doc_id)->modified = true;
  app.pending_close = pending_close::Quit{};
}

const Case kCases[] = {
    {"Ctrl+Shift+S runs Save as only", {}, {{{Key::S, kCtrlShift}}}, {"file.save_as"}},
    {"Ctrl+Shift+Z runs Redo only", {}, {{{Key::Z, kCtrlShift}}}, {"edit.redo"}},
    {"Ctrl+Alt+S still saves", {}, {{{Key::S, {.alt = true, .ctrl = true, .command = true}}}}, {"file.save"}},
    {"two shortcuts in one frame both run", {}, {{{Key::K, kCtrl}, {Key::S, kCtrl}}}, {"file.save", "view.palette"}},
    {"a shortcut without a document",
     [](RecordingApp& a, ui::Harness&) { a.active.reset(); },
     {{{Key::O, kCtrl}}},
     {"file.open"}},
    {"a plain S runs nothing", {}, {{{Key::S, {}}}}, {}},
    {"with a text field focused Ctrl+Z is the field's and Ctrl+S still saves",
     [](RecordingApp& a, ui::Harness& h) {
       a.palette_open = true;
       for (int i = 0; i < 3; ++i) h.frame(a);
       ASSERT_TRUE(h.ctx().text_field_focused());
     },
     {{{Key::Z, kCtrl}, {Key::Z, kCtrlShift}, {Key::S, kCtrl}}},
     {"file.save"}},
    {"a pending close: Enter saves",
     [](RecordingApp& a, ui::Harness&) { ask_to_quit(a); },
     {{{Key::Enter, {}}, {Key::S, kCtrl}}},
     {},
     {CloseChoice::Save}},
    {"a pending close: Escape cancels",
     [](RecordingApp& a, ui::Harness&) { ask_to_quit(a); },
     {{{Key::Escape, {}}}},
     {},
     {CloseChoice::Cancel}},
    {"a pending close: Alt+N does not save",
     [](RecordingApp& a, ui::Harness&) { a.pending_close = pending_close::Tab{a.tabs[0].doc_id}; },
     {{{Key::N, kAlt}}},
     {},
     {CloseChoice::DontSave}},
    {"a pending close: Ctrl+D and Alt+D do not save, one answer a frame",
     [](RecordingApp& a, ui::Harness&) { ask_to_quit(a); },
     {{{Key::D, kCtrl}, {Key::D, kAlt}}},
     {},
     {CloseChoice::DontSave}},
    {"a pending close: Ctrl+S runs nothing",
     [](RecordingApp& a, ui::Harness&) { ask_to_quit(a); },
     {{{Key::S, kCtrl}, {Key::V, {}}}},
     {},
     {},
     [](const RecordingApp& a, const ui::FrameOutput&) { EXPECT_EQ(a.canvas_tool, CanvasTool::hand()); }},
    {"a dialog: no shortcut, V, H or Ctrl+A",
     [](RecordingApp& a, ui::Harness&) {
       a.dialog = Dialog{Dialog::Kind::Print};
       a.tabs[0].organize = true;
     },
     {{{Key::S, kCtrl}, {Key::V, {}}, {Key::A, kCtrl}}},
     {},
     {},
     [](const RecordingApp& a, const ui::FrameOutput&) {
       EXPECT_EQ(a.canvas_tool, CanvasTool::hand());
       EXPECT_TRUE(a.tabs[0].selected_pages.empty());
     }},
    {"a password prompt: no shortcut",
     [](RecordingApp& a, ui::Harness&) { a.password_prompt = PasswordPrompt{}; },
     {{{Key::S, kCtrl}}},
     {}},
    {"V chooses Select and Ctrl+A selects every page of the organiser",
     [](RecordingApp& a, ui::Harness&) { a.tabs[0].organize = true; },
     {{{Key::V, {}}}, {{Key::A, kCtrl}}},
     {},
     {},
     [](const RecordingApp& a, const ui::FrameOutput&) {
       EXPECT_EQ(a.canvas_tool, CanvasTool::select());
       EXPECT_EQ(a.tabs[0].selected_pages, (std::set<std::size_t>{0, 1, 2}));
     }},
    {"V with a modifier held does nothing",
     {},
     {{{Key::V, kAlt}}},
     {},
     {},
     [](const RecordingApp& a, const ui::FrameOutput&) { EXPECT_EQ(a.canvas_tool, CanvasTool::hand()); }},
    {"Escape stops the autoscroll and nothing else",
     [](RecordingApp& a, ui::Harness&) {
       a.full_screen = true;
       a.tabs[0].auto_scroll.dragging = true;
     },
     {{{Key::Escape, {}}, {Key::S, kCtrl}}},
     {},
     {},
     [](const RecordingApp& a, const ui::FrameOutput& out) {
       EXPECT_FALSE(a.tabs[0].auto_scroll.dragging);
       EXPECT_TRUE(a.full_screen);
       EXPECT_FALSE(has_fullscreen_off(out));
     }},
    {"Escape leaves full screen",
     [](RecordingApp& a, ui::Harness&) { a.full_screen = true; },
     {{{Key::Escape, {}}}},
     {},
     {},
     [](const RecordingApp& a, const ui::FrameOutput& out) {
       EXPECT_FALSE(a.full_screen);
       EXPECT_TRUE(has_fullscreen_off(out));
     }},
    {"Escape keeps full screen while the combine page previews a page",
     [](RecordingApp& a, ui::Harness&) {
       a.full_screen = true;
       a.combine->preview = combine_ui::Preview{};
     },
     {{{Key::Escape, {}}}},
     {},
     {},
     [](const RecordingApp& a, const ui::FrameOutput&) { EXPECT_TRUE(a.full_screen); }},
    {"a shortcut during a pending edit runs in the next frame, after the commit",
     [](RecordingApp& a, ui::Harness&) { a.tabs[0].pending_edit = PendingEdit{}; },
     {{{Key::S, kCtrl}}, {}},
     {"file.save"},
     {},
     [](const RecordingApp& a, const ui::FrameOutput&) { EXPECT_FALSE(a.tabs[0].pending_edit); }},
    {"a shortcut during a pending edit is dropped when the commit fails",
     [](RecordingApp& a, ui::Harness&) {
       a.tabs[0].pending_edit = PendingEdit{};
       a.commit_fails = true;
     },
     {{{Key::S, kCtrl}}, {}},
     {}},
    {"a shortcut during a pending edit is dropped when the tab changes",
     [](RecordingApp& a, ui::Harness&) {
       open_tab(a, "other.pdf");
       a.active = 0;
       a.tabs[0].pending_edit = PendingEdit{};
     },
     {{{Key::S, kCtrl}}, {}},
     {},
     {},
     {},
     [](RecordingApp& a) { a.active = 1; }},
    {"the space bar holds the Hand tool until it is let go",
     [](RecordingApp& a, ui::Harness&) { a.canvas_tool = CanvasTool::select(); },
     {{{Key::Space, {}, Press::Down}}, {}, {{Key::Space, {}, Press::Up}}},
     {},
     {},
     [](const RecordingApp& a, const ui::FrameOutput&) {
       EXPECT_EQ(a.canvas_tool, CanvasTool::select());
       EXPECT_FALSE(a.tool_before_pan);
     },
     [](RecordingApp& a) {
       EXPECT_EQ(a.canvas_tool, CanvasTool::hand());
       EXPECT_EQ(a.tool_before_pan, CanvasTool::select());
     }},
    {"H while the space bar is held keeps the Hand tool",
     [](RecordingApp& a, ui::Harness&) { a.canvas_tool = CanvasTool::select(); },
     {{{Key::Space, {}, Press::Down}}, {{Key::H, {}}}, {{Key::Space, {}, Press::Up}}},
     {},
     {},
     [](const RecordingApp& a, const ui::FrameOutput&) { EXPECT_EQ(a.canvas_tool, CanvasTool::hand()); }},
};

TEST(Keyboard, ShortcutsAndTheirPrecedence) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ui::Harness h;
    RecordingApp app;
    start_quickly(h, app);
    open_tab(app, "a.pdf");
    app.tabs[0].page_count = 3;
    app.canvas_tool = CanvasTool::hand();
    if (c.setup) c.setup(app, h);
    ui::FrameOutput out;
    for (std::size_t f = 0; f < c.frames.size(); ++f) {
      feed(h, c.frames[f]);
      out = h.frame(app);
      if (f == 0 && c.between) c.between(app);
    }
    EXPECT_EQ(app.executed, c.executed);
    EXPECT_EQ(app.answers, c.answers);
    if (c.check) c.check(app, out);
  }
}

// Injects one batch of events per pass after the window's own, as the
// control channel's plug-in does.
class Injector : public ui::Plugin {
 public:
  std::string_view debug_name() const override { return "injector"; }
  void input_hook(ui::Context& ctx, ui::RawInput& input) override {
    if (batches.empty()) return;
    for (ui::Event& e : batches.front()) input.events.push_back(std::move(e));
    batches.pop_front();
    if (!batches.empty()) ctx.request_repaint();
  }
  std::deque<std::vector<ui::Event>> batches;
};

TEST(Keyboard, InjectedKeysReachTheShortcutsAsRealKeysDo) {
  ui::Harness h;
  RecordingApp app;
  start_quickly(h, app);
  auto injector = std::make_shared<Injector>();
  h.ctx().add_plugin(injector);
  // "ui.key" K with the modifiers ["command"]: command and ctrl, a press in
  // one pass and the release in the next.
  const ui::Modifiers command{.ctrl = true, .command = true};
  injector->batches.push_back({ui::event::Key{Key::K, true, false, command}});
  injector->batches.push_back({ui::event::Key{Key::K, false, false, command}});
  for (int i = 0; i < 3; ++i) h.frame(app);
  EXPECT_EQ(app.executed, std::vector<std::string>{"view.palette"});
}

}  // namespace
}  // namespace tavrel::desktop
