// The Keyboard shortcuts dialog's rows and the About dialog's tab memory and
// links on the headless harness.
#include <gtest/gtest.h>

#include <algorithm>

#include "credits/about.h"
#include "dialogs/shortcuts.h"
#include "platform/version.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

using Kind = Dialog::Kind;

TEST(ShortcutRows, CommandsWithKeysThenTheGestures) {
  // The flag selects the Mac key names; with false the rows say Ctrl, as the gesture rows at the
  // end of this test show for both values.
  const auto commands = dialogs::command_shortcut_rows(engine::commands::table(), false);
  const auto all = dialogs::shortcut_rows(false);
  ASSERT_EQ(commands.size(), 19u);
  ASSERT_EQ(all.size(), 19u + 15u);
  // This form of std::equal reads as many rows from `all` as `commands` has, so the size checks
  // before it must stop the test on a mismatch.
  EXPECT_TRUE(std::equal(commands.begin(), commands.end(), all.begin()));
  for (const auto& [keys, action] : commands) EXPECT_FALSE(action.ends_with("\u2026")) << action;
  EXPECT_NE(std::find(commands.begin(), commands.end(), dialogs::ShortcutRow{"Ctrl+O", "Open"}), commands.end());

  // A row without a shortcut is left out; every trailing "…" goes.
  const engine::commands::CommandSpec table[] = {
      {std::nullopt, "a", "Export\u2026\u2026", "", engine::commands::Shortcut{"E", true, true, false},
       engine::commands::Enablement::Kind::Always},
      {std::nullopt, "b", "No key", "", std::nullopt, engine::commands::Enablement::Kind::Always},
  };
  EXPECT_EQ(dialogs::command_shortcut_rows(table, false),
            (std::vector<dialogs::ShortcutRow>{{"Ctrl+Shift+E", "Export"}}));

  const auto gestures = dialogs::gesture_rows(false);
  // The count is asserted because the lines below index up to row 14.
  ASSERT_EQ(gestures.size(), 15u);
  EXPECT_EQ(gestures[0], (dialogs::ShortcutRow{"Ctrl+G / Ctrl+Shift+G", "Next / previous match"}));
  EXPECT_EQ(gestures[7].second, "Zoom in / out (also pinch or Ctrl-scroll)");
  EXPECT_EQ(gestures[10].first, "\u2190 / \u2192, Ctrl+\u2190 / Ctrl+\u2192");
  EXPECT_EQ(gestures[14], (dialogs::ShortcutRow{"Ctrl+A", "Select all pages (Organize)"}));
  EXPECT_EQ(dialogs::gesture_rows(true)[7].second, "Zoom in / out (also pinch or \u2318-scroll)");
}

struct Window : testing::AppFrames<testing::RecordingApp> {
  // Setting the dialog draws nothing by itself; the frames must run before its texts and widgets
  // can be looked up.
  void open_about() {
    app.dialog = Dialog{Kind::About};
    frames();
  }
  // The text must equal that of one painted shape, so a part of a longer line does not count.
  bool shows_text(std::string_view text) const {
    return std::any_of(h.shapes().begin(), h.shapes().end(), [&](const ui::PaintedShape& s) {
      return s.kind == ui::PaintedShape::Kind::Text && s.text == text;
    });
  }
};

TEST(AboutDialog, KeepsItsTabForTheRunAndRunsALinkWhileOpen) {
  Window w;
  w.open_about();
  EXPECT_TRUE(w.shows_text("Version " + std::string(platform::kVersion)));
  EXPECT_TRUE(w.shows_text(credits::about_attribution()));
  w.act("Tavrel web page", ui::AccessAction::Click);
  EXPECT_EQ(w.app.executed, std::vector<std::string>{"help.app_page"});
  EXPECT_TRUE(w.app.dialog) << "a link leaves About open";

  w.act("Models", ui::AccessAction::Click);
  // Index 2 is the Models tab. The version line, which belongs to the first tab, must be gone
  // along with the change.
  EXPECT_EQ(credits::about_tab(w.h.ctx()), 2);
  EXPECT_FALSE(w.shows_text("Version " + std::string(platform::kVersion)));
  w.act("Close", ui::AccessAction::Click);
  EXPECT_FALSE(w.app.dialog);
  w.open_about();
  EXPECT_EQ(credits::about_tab(w.h.ctx()), 2) << "the tab lasts for the run";

  // A new run, even with the toolkit's memory carried over, opens on About.
  Window next;
  // The memory is restored before the dialog is first drawn. Index 0 afterwards shows that the
  // chosen tab is not part of what the toolkit carries over.
  next.h.ctx().restore_toolkit_memory(w.h.ctx().toolkit_memory());
  next.open_about();
  EXPECT_EQ(credits::about_tab(next.h.ctx()), 0);
}

TEST(ShortcutsDialog, TheListScrollsInsideItsArea) {
  Window w;
  w.app.dialog = Dialog{Kind::Shortcuts};
  w.frames();
  EXPECT_TRUE(w.shows_text("Open"));
  // Gestures follow the commands, so this is the last of the 34 rows. Rows outside the visible
  // area are not painted, which is why its absence proves that the list is clipped.
  EXPECT_FALSE(w.shows_text("Select all pages (Organize)")) << "the last row lies below the 460 points";
  EXPECT_NE(w.node("Close"), nullptr) << "the footer stays in place";
}

}  // namespace
}  // namespace tavrel::desktop
