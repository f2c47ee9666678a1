// The window's frame on the headless harness: the logic step (its order,
// language and fonts, look, interface scale, the open dialog's generation,
// the close button, the autosave timer, the wheel, the canvas hand-off) and
// the drawing step (first frame, bars, title, layouts).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "combine/list/model.h"
#include "recording_app.h"
#include "ui/i18n.h"
#include "ui/theme.h"
#include "updates/updates.h"

// fontconfig keeps a little of what it reads of its configuration for the
// life of the process; the interface fonts are looked up through it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace tavrel::desktop {
namespace {

using testing::open_tab;
using testing::RecordingApp;
using testing::start;
using testing::start_quickly;

// Counts by the type of the command and ignores its contents, so a test can tell "sent once" from
// "sent twice".
template <class Command>
int count_commands(const ui::FrameOutput& out) {
  int n = 0;
  for (const ui::ViewportCommand& c : out.commands) n += std::holds_alternative<Command>(c) ? 1 : 0;
  return n;
}

TEST(FrameLogic, StepsRunInTheirOrder) {
  // The whole list is compared, so adding, removing or moving a step fails here until the order
  // below is changed as well.
  const std::vector<std::string_view> expected = {
      "context",         "dialog generation", "language",          "fonts",        "look",
      "interface scale", "wheel speed",       "dropped files",     "hand-over",    "script output",
      "control channel", "window close",      "recovery autosave", "update check", "printer list",
      "print results",   "keyboard",          "canvas input",      "queued work",  "export progress",
      "background jobs", "file dialogs"};
  const auto names = TavrelApp::logic_step_names();
  EXPECT_EQ(std::vector<std::string_view>(names.begin(), names.end()), expected);

  // Later steps see what earlier ones did in the same frame: the close
  // button asks about the unsaved tab before the keyboard answers with Enter.
  ui::Harness h;
  RecordingApp app;
  start_quickly(h, app);
  app.session.get(app.tabs.at(open_tab(app, "a.pdf")).doc_id)->modified = true;
  // Both inputs arrive in one frame. Enter can only answer the question if the question already
  // exists, so the answer recorded below proves that "window close" runs before "keyboard".
  h.request_close();
  h.key(ui::Key::Enter);
  h.frame(app);
  EXPECT_TRUE(app.pending_close);
  EXPECT_EQ(app.answers, std::vector<CloseChoice>{CloseChoice::Save});
}

TEST(FrameLogic, ALanguageNeedingOtherFacesRebuildsTheFontsOnce) {
  struct Switch {
    std::string_view to;
    std::uint64_t rebuilds;
  };
  // Each row starts from the language of the row before. English, German and Japanese share one
  // set of faces, while the two Chinese variants each need their own, so moving between them costs
  // a rebuild, and so does going back to English. Repeating a language costs nothing.
  const Switch switches[] = {{"de", 0}, {"ja", 0}, {"zh-hans", 1}, {"zh-hans", 0}, {"zh-hant", 1}, {"en", 1}};
  ui::Harness h;
  RecordingApp app;
  app.language = "en";
  start(h, app);
  EXPECT_EQ(h.ctx().font_installs(), 1u) << "the first frame installs the fonts";
  std::string_view from = "en";
  for (const Switch& s : switches) {
    // The counter runs on over all rows, so only the difference across this one frame belongs to
    // the switch.
    const std::uint64_t before = h.ctx().font_installs();
    app.language = std::string(s.to);
    h.frame(app);
    EXPECT_EQ(h.ctx().font_installs() - before, s.rebuilds) << from << " to " << s.to;
    EXPECT_EQ(ui::i18n::current().code(), s.to);
    from = s.to;
  }
}

TEST(FrameLogic, TheWindowsDarkReportWinsOverALightWatcherAndNoReportKeepsTheLook) {
  {
    ui::Harness h;
    RecordingApp app(
        platform::DesktopTheme::start_with([] { return std::optional<bool>(false); }, std::chrono::milliseconds(5)));
    app.theme = ui::ThemePreference::System;
    // The watcher answers in its own time, so frames are run until its light answer (0) has
    // arrived, with 400 sleeps of 5 ms as the limit. The window's report is given for one frame
    // only and so is set again each time round.
    for (int i = 0; i < 400 && app.desktop_theme_dark != 0; ++i) {
      h.next_input().system_theme = ui::Theme::Dark;
      h.frame(app);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(app.desktop_theme_dark, 0) << "the watcher answered light";
    // Now both sources have spoken and disagree: the watcher says light, the window says dark, and
    // the window must win.
    h.next_input().system_theme = ui::Theme::Dark;
    h.frame(app);
    EXPECT_TRUE(app.dark);
    EXPECT_TRUE(ui::Tokens::get(h.ctx()).dark);
    // Without the window's report the watcher's light answer decides.
    h.frame(app);
    EXPECT_FALSE(app.dark);
    EXPECT_FALSE(ui::Tokens::get(h.ctx()).dark);
  }
  // With neither source reporting, following the system must leave the look as it was, so both
  // starting values are tried; one alone could pass by matching a default.
  for (const bool dark : {true, false}) {
    ui::Harness h;
    RecordingApp app;
    app.theme = ui::ThemePreference::System;
    app.dark = dark;
    start(h, app);
    h.frame(app);
    EXPECT_EQ(app.dark, dark);
    EXPECT_EQ(ui::Tokens::get(h.ctx()).dark, dark);
  }
}

TEST(FrameLogic, InterfaceScaleBecomesTheWindowsZoom) {
  struct Row {
    float native;
    std::optional<float> fixed;
    float automatic;
    float zoom;
  };
  // A fixed scale is divided by the native one: 1.5 / 1.5 leaves a zoom of 1, and 1 / 2 gives 0.5.
  // Without a fixed scale the automatic one counts: 2 is taken as it is, while 4 ends as 1. These
  // quotients are exact in floating point, so comparing with equality works.
  const Row rows[] = {
      {1.5f, 1.5f, 1.0f, 1.0f},         {1.0f, 1.5f, 1.0f, 1.5f}, {1.0f, std::nullopt, 4.0f, 1.0f},
      {1.0f, std::nullopt, 2.0f, 2.0f}, {2.0f, 1.0f, 1.0f, 0.5f},
  };
  for (const Row& row : rows) {
    ui::Harness h({800, 600}, row.native);
    RecordingApp app;
    app.ui_scale = row.fixed;
    app.auto_scale = row.automatic;
    h.frame(app);
    EXPECT_EQ(h.ctx().zoom_factor(), row.zoom) << row.native << " " << row.automatic;
    EXPECT_EQ(app.ui_scale_state, row.zoom);
  }
}

TEST(FrameLogic, DialogGenerationCountsChangesOfTheOpenDialog) {
  using engine::commands::MarkKind;
  using Kind = Dialog::Kind;
  struct Step {
    std::optional<Dialog> dialog;
    std::uint64_t generation;
  };
  // The steps run on one app, so each number builds on the last. Opening, closing and changing the
  // kind or a payload that the kind uses add one each; showing the same dialog again adds nothing.
  const Step steps[] = {
      {std::nullopt, 0},
      {Dialog::marks(MarkKind::Watermark), 1},
      {Dialog::marks(MarkKind::HeaderFooter), 2},  // the payload changed
      {Dialog::marks(MarkKind::HeaderFooter), 2},
      {std::nullopt, 3},  // closed, then opened again: twice
      {Dialog::marks(MarkKind::HeaderFooter), 4},
      {Dialog{Kind::About, 0}, 5},
      {Dialog{Kind::About, 9}, 5},  // a choice of a dialog without one means nothing
      {Dialog::properties(PropertiesTab::Security), 6},
      {Dialog::properties(PropertiesTab::Fonts), 7},
      {Dialog::export_of(ExportKind::Text), 8},
      {Dialog::export_of(ExportKind::AllImages), 9},
  };
  ui::Harness h;
  RecordingApp app;
  for (const Step& step : steps) {
    app.dialog = step.dialog;
    h.frame(app);
    EXPECT_EQ(app.dialog_generation, step.generation);
  }
}

TEST(FrameLogic, TheCloseButtonAsksOnlyWhileWorkIsUnsaved) {
  struct Row {
    std::string_view name;
    bool modified;
    bool typing;
    bool quitting;
    bool asks;
  };
  // A changed document and an edit not yet committed each suffice to raise the question. Once
  // quitting is under way it isn't raised again, or the program could not close.
  const Row rows[] = {
      {"changed document", true, false, false, true},
      {"uncommitted typing", false, true, false, true},
      {"nothing unsaved", false, false, false, false},
      {"already quitting", true, false, true, false},
  };
  for (const Row& row : rows) {
    ui::Harness h;
    RecordingApp app;
    start_quickly(h, app);
    open_tab(app, "saved.pdf");
    const std::size_t tab = open_tab(app, "b.pdf");
    app.session.get(app.tabs[tab].doc_id)->modified = row.modified;
    // An empty pending edit is enough: its presence counts, not what was typed.
    if (row.typing) app.tabs[tab].pending_edit = PendingEdit{};
    app.quitting = row.quitting;
    h.request_close();
    const ui::FrameOutput out = h.frame(app);
    // `CancelClose` keeps the window open while the question stands. Without it the close goes
    // ahead, so it must be sent exactly when the question is raised.
    EXPECT_EQ(count_commands<ui::viewport::CancelClose>(out), row.asks ? 1 : 0) << row.name;
    EXPECT_EQ(app.pending_close.has_value(), row.asks) << row.name;
    if (row.asks) {
      EXPECT_TRUE(std::holds_alternative<pending_close::Quit>(*app.pending_close));
    }
    // Asking or not, this frame closes no tab.
    EXPECT_EQ(app.tabs.size(), 2u);
  }
}

TEST(FrameLogic, RecoveryAutosavesEverySixtySecondsOfGuiTime) {
  ui::Harness h({800, 600}, 1, 0);
  RecordingApp app;
  // Moves the clock to an absolute second and runs one frame there. The step may be negative:
  // `at(0)` after `at(70)` turns the clock back.
  auto at = [&](double seconds) {
    h.advance_time(seconds - h.time());
    h.frame(app);
  };
  at(70);
  EXPECT_TRUE(app.autosaves.empty()) << "only while crash recovery is on";
  // The timer counts from this value, so it is set together with the store to give the times below
  // a known start at 0.
  app.last_autosave = 0;
  app.recovery_store.emplace("/tmp/tavrel-recovery-unused");
  at(0);
  at(59.9);
  EXPECT_TRUE(app.autosaves.empty());
  // Exactly 60 seconds is already due, 59.9 is not. The next one counts from the last autosave, so
  // 119.9 is still too early and 120 is due.
  at(60.0);
  EXPECT_EQ(app.autosaves, std::vector<double>{60.0});
  at(119.9);
  EXPECT_EQ(app.autosaves.size(), 1u);
  at(120.0);
  EXPECT_EQ(app.autosaves, (std::vector<double>{60.0, 120.0}));
}

TEST(FrameLogic, CtrlWheelLinesKeepTheStandardStepAtEverySpeed) {
  struct Row {
    ui::ScrollSpeed speed;
    ui::WheelUnit unit;
    bool ctrl;
    float arrives;
  };
  // Only lines with Ctrl are rescaled, to make up for the length of a line at the chosen speed:
  // one line arrives as 0.2 at Fast and 0.8 at Slow. Plain scrolling keeps its 1.0 and gets the
  // speed through the points per line; deltas in points are left alone even with Ctrl.
  const Row rows[] = {
      {ui::ScrollSpeed::Fast, ui::WheelUnit::Line, true, 0.2f},
      {ui::ScrollSpeed::Fast, ui::WheelUnit::Line, false, 1.0f},
      {ui::ScrollSpeed::Slow, ui::WheelUnit::Line, true, 0.8f},
      {ui::ScrollSpeed::Normal, ui::WheelUnit::Point, true, 1.0f},
  };
  for (const Row& row : rows) {
    ui::Harness h;
    RecordingApp app;
    app.scroll_speed = row.speed;
    h.push(ui::event::Wheel{row.unit, {0, 1}, {.ctrl = row.ctrl, .command = row.ctrl}});
    h.frame(app);
    // The events are read back after the frame, so the value seen is the one the logic step put in
    // place of the pushed 1.
    const auto& events = h.ctx().input().events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(std::get<ui::event::Wheel>(events[0]).delta.y, row.arrives);
    EXPECT_EQ(h.ctx().line_scroll_points(), ui::scroll_speed::points_per_line(row.speed));
  }
}

TEST(FrameLogic, OnlyTheActiveTabTakesInputWhileNothingModalHolds) {
  struct Row {
    std::string_view name;
    std::function<void(RecordingApp&, ui::Harness&)> hold;
    bool active_takes_input;
  };
  // One row for each thing that can hold the input, each set alone, so a condition left out of the
  // check shows up under its own name.
  const Row rows[] = {
      {"nothing", [](RecordingApp&, ui::Harness&) {}, true},
      {"dialog", [](RecordingApp& a, ui::Harness&) { a.dialog = Dialog{Dialog::Kind::About}; }, false},
      {"close pending", [](RecordingApp& a, ui::Harness&) { a.pending_close = pending_close::Quit{}; }, false},
      {"password", [](RecordingApp& a, ui::Harness&) { a.password_prompt = PasswordPrompt{}; }, false},
      {"link", [](RecordingApp& a, ui::Harness&) { a.pending_link = PendingLink{}; }, false},
      {"update window", [](RecordingApp& a, ui::Harness&) { a.updates->window_open = true; }, false},
      {"palette", [](RecordingApp& a, ui::Harness&) { a.palette_open = true; }, false},
      {"window unfocused", [](RecordingApp&, ui::Harness& h) { h.next_input().focused = false; }, false},
  };
  for (const Row& row : rows) {
    ui::Harness h;
    RecordingApp app;
    start_quickly(h, app);
    open_tab(app, "a.pdf");
    open_tab(app, "b.pdf");
    app.active = 0;
    // The active tab starts out suspended so that the "nothing" row proves the flag is cleared,
    // not merely never set. The other tab starts in the middle of a drag and a press, which must
    // be dropped so that they don't go on when it becomes active.
    app.tabs[0].input_suspended = true;
    app.tabs[1].auto_scroll.dragging = true;
    app.tabs[1].press_origin = ui::Vec2{3, 4};
    row.hold(app, h);
    h.frame(app);
    EXPECT_EQ(app.tabs[0].input_suspended, !row.active_takes_input) << row.name;
    EXPECT_TRUE(app.tabs[1].input_suspended);
    EXPECT_FALSE(app.tabs[1].auto_scroll.dragging);
    EXPECT_FALSE(app.tabs[1].press_origin);
  }
}

// --- The drawing step ---

const ui::PaintedShape* shape_at(const ui::Harness& h, ui::PaintedShape::Kind kind, ui::Rect rect) {
  // The rectangle has to match exactly. The first match in the harness's list is returned as a
  // pointer into that list, or null when nothing of that kind was painted there.
  for (const ui::PaintedShape& s : h.shapes()) {
    if (s.kind == kind && s.rect == rect) return &s;
  }
  return nullptr;
}

TEST(FrameDraw, TheFirstFrameDrawsNothingAndTheSecondLaysOutTheBars) {
  ui::Harness h({1000, 700});
  RecordingApp app;
  const ui::FrameOutput first = h.frame(app);
  EXPECT_TRUE(h.shapes().empty());
  // A delay of 0 asks for the next frame at once, so the empty first frame isn't left standing.
  EXPECT_EQ(first.repaint_after, 0.0);
  h.frame(app);
  const ui::Tokens t = ui::Tokens::light();
  using Kind = ui::PaintedShape::Kind;
  // From top to bottom: a strip 38 points high, a bar of 48 down to 86, and the central region
  // over the remaining 614 of the 700.
  const auto* strip = shape_at(h, Kind::FilledRect, {{0, 0}, {1000, 38}});
  const auto* bar = shape_at(h, Kind::FilledRect, {{0, 38}, {1000, 86}});
  const auto* outline = shape_at(h, Kind::RectStroke, {{0, 38}, {1000, 86}});
  const auto* central = shape_at(h, Kind::FilledRect, {{0, 86}, {1000, 700}});
  ASSERT_TRUE(strip && bar && outline && central);
  EXPECT_EQ(strip->color, t.bg);
  EXPECT_EQ(bar->color, t.panel);
  EXPECT_EQ(outline->color, t.divider);
  EXPECT_EQ(outline->width, 1);
  EXPECT_EQ(central->color, t.sunken);
  // The pointers lie in one list in painting order, so the smaller address was painted earlier:
  // the strip, then the bar, then the central region.
  EXPECT_LT(strip, bar);
  EXPECT_LT(bar, central);
  // The home page in the central region until documents open.
  EXPECT_TRUE(h.node("Tavrel"));
}

TEST(FrameDraw, TheTitleNamesTheActiveDocumentAndIsSentOnlyWhenItChanges) {
  struct Row {
    std::string_view name;
    std::function<void(RecordingApp&)> set;
    std::string title;
  };
  // The combine page gives the title only when it is both open and shown. In the last row the tab
  // is still there but its document has left the session, so the title falls back to the program's
  // name.
  const Row rows[] = {
      {"document", [](RecordingApp& a) { open_tab(a, "Report.pdf"); }, "Report.pdf — Tavrel"},
      {"combine page",
       [](RecordingApp& a) {
         a.combine->open = true;
         a.combine->shown = true;
       },
       "Combine files — Tavrel"},
      {"combine page open behind", [](RecordingApp& a) { a.combine->open = true; }, "Tavrel"},
      {"home", [](RecordingApp&) {}, "Tavrel"},
      {"document closed",
       [](RecordingApp& a) {
         open_tab(a, "Gone.pdf");
         a.session.close(a.tabs[0].doc_id);
       },
       "Tavrel"},
  };
  for (const Row& row : rows) {
    ui::Harness h;
    RecordingApp app;
    row.set(app);
    std::vector<std::string> sent;
    // Takes the title commands of two frames in order. A list of exactly one title proves that it
    // was sent and that the second frame, with nothing changed, did not send it again.
    for (const ui::FrameOutput& out : {start_quickly(h, app), h.frame(app)}) {
      for (const auto& c : out.commands) {
        if (const auto* t = std::get_if<ui::viewport::Title>(&c)) sent.push_back(t->title);
      }
    }
    EXPECT_EQ(sent, std::vector<std::string>{row.title}) << row.name;
    EXPECT_EQ(app.window_title, row.title);
  }
}

TEST(FrameDraw, FullScreenShowsOnlyTheDocumentAndWithoutOneTheNormalLayout) {
  using Kind = ui::PaintedShape::Kind;
  {
    ui::Harness h({1000, 700});
    RecordingApp app;
    // Without a document there is nothing to show in full screen, so the strip and the central
    // region must be where they normally are.
    app.full_screen = true;
    start_quickly(h, app);
    EXPECT_TRUE(shape_at(h, Kind::FilledRect, {{0, 0}, {1000, 38}}));
    EXPECT_TRUE(shape_at(h, Kind::FilledRect, {{0, 86}, {1000, 700}}));
  }
  for (const bool dark : {false, true}) {
    ui::Harness h({1000, 700});
    RecordingApp app;
    app.theme = dark ? ui::ThemePreference::Dark : ui::ThemePreference::Light;
    app.full_screen = true;
    // The palette is marked open on purpose, to show that full screen leaves it undrawn even then.
    app.palette_open = true;
    open_tab(app, "a.pdf");
    start_quickly(h, app);
    h.frame(app);
    const auto* whole = shape_at(h, Kind::FilledRect, {{0, 0}, {1000, 700}});
    ASSERT_TRUE(whole);
    // The dark theme uses its own sunken colour, while the light theme gets a fixed dark grey, not
    // its light background.
    EXPECT_EQ(whole->color, dark ? ui::Tokens::dark_tokens().sunken : ui::Color32::rgb(32, 32, 32));
    EXPECT_FALSE(shape_at(h, Kind::FilledRect, {{0, 0}, {1000, 38}}));
    EXPECT_FALSE(h.node("Search tools and commands…")) << "no palette in full screen";
  }
}

TEST(FrameDraw, TheRightRailAndTheReadModeInspectorNeedAnActiveDocument) {
  using Kind = ui::PaintedShape::Kind;
  struct Row {
    std::string_view name;
    bool tab;
    Mode mode;
    float central_right;
  };
  // The central region ends where the right side begins. With a document the rail takes 48 points,
  // so it starts at 952; read mode takes another 330 for the inspector and leaves 622. Without a
  // document neither is drawn, and the region keeps the full 1000.
  const Row rows[] = {
      {"read mode without a document", false, Mode::Read, 1000},
      {"read mode", true, Mode::Read, 1000 - 48 - 330},
      {"all tools", true, Mode::AllTools, 1000 - 48},
  };
  for (const Row& row : rows) {
    ui::Harness h({1000, 700});
    RecordingApp app;
    app.mode = row.mode;
    // Chosen in every row, so the first one also shows that a selected panel takes no room while
    // no document is active.
    app.right_panel = RightPanel::Bookmarks;
    if (row.tab) open_tab(app, "a.pdf");
    start_quickly(h, app);
    EXPECT_TRUE(shape_at(h, Kind::FilledRect, {{0, 86}, {row.central_right, 700}})) << row.name;
    if (row.tab) {
      const auto* rail = shape_at(h, Kind::RectStroke, {{952, 86}, {1000, 700}});
      ASSERT_TRUE(rail) << row.name;
      EXPECT_EQ(rail->color, ui::Tokens::light().divider);
    }
  }
}

}  // namespace
}  // namespace tavrel::desktop
