// The mode bar on the headless harness: the mode tabs with Read mode's
// inspector bookkeeping, the document buttons, and the palette's field.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/tavrel_app.h"
#include "panels/workspace/regions.h"
#include "recording_app.h"

namespace tavrel::desktop {
namespace {

using testing::open_tab;
using testing::RecordingApp;
using testing::start_quickly;
using testing::widget;

// Order and duplicates in the queue do not matter, only whether the panel is in it.
bool queued(const TavrelApp& app, Panel panel) {
  return std::find(app.reveals.begin(), app.reveals.end(), panel) != app.reveals.end();
}

// The mode bar drawn alone in a 48-point strip (after the window's first
// frame installed the look), so that nothing else serves the reveals it
// queues.
struct Bar {
  ui::Harness h{{1400, 900}};
  RecordingApp app;
  Bar() { start_quickly(h, app); }
  void frame() {
    h.frame([&](ui::Ui& ui) {
      // The strip takes the full width at the top of the free area and ends 48 points below it.
      const ui::Rect all = ui.available_rect();
      ui.child(ui.make_id("bar"), {all.min, {all.max.x, all.min.y + 48}},
               [&](ui::Ui& bar) { chrome::mode_bar(app, bar); });
    });
  }
  void click(std::string_view label, ui::Role role) {
    // The frame before the lookup brings the tree up to date with whatever the test has just set
    // on `app`. Only one frame follows the click, the one that answers it, so the test reads the
    // state straight after.
    frame();
    const ui::AccessNode* n = widget(h, label, role);
    ASSERT_NE(n, nullptr) << label;
    h.access_request(ui::Id{n->id}, ui::AccessAction::Click);
    frame();
  }
};

TEST(ModeBar, ReadModeHidesTheInspectorPageAndLeavingItBringsItBack) {
  struct Case {
    std::string_view what;
    Mode mode;
    std::optional<RightPanel> shown, remembered;
    std::string_view tab;
    std::optional<RightPanel> shown_after, remembered_after;
    bool inspector_revealed;
  };
  // The remembered page comes back only when none is shown. With Pages shown and Bookmarks
  // remembered, leaving Read keeps Pages and drops Bookmarks. The inspector is revealed when Read
  // is left with a page to show, not on entering Read and not between two other modes.
  const Case cases[] = {
      {"entering Read remembers the page", Mode::AllTools, RightPanel::Comments, std::nullopt, "Read", std::nullopt,
       RightPanel::Comments, false},
      {"Read again keeps what was remembered", Mode::Read, std::nullopt, RightPanel::Comments, "Read", std::nullopt,
       RightPanel::Comments, false},
      {"leaving for Edit restores it", Mode::Read, std::nullopt, RightPanel::Bookmarks, "Edit", RightPanel::Bookmarks,
       std::nullopt, true},
      {"nothing remembered: stays hidden", Mode::Read, std::nullopt, std::nullopt, "All tools", std::nullopt,
       std::nullopt, false},
      {"a page shown meanwhile stays", Mode::Read, RightPanel::Pages, RightPanel::Bookmarks, "Convert",
       RightPanel::Pages, std::nullopt, true},
      {"between other modes nothing changes", Mode::Edit, RightPanel::Layers, std::nullopt, "E-Sign",
       RightPanel::Layers, std::nullopt, false},
  };
  for (const Case& c : cases) {
    Bar b;
    b.app.mode = c.mode;
    b.app.right_panel = c.shown;
    b.app.mode_right_panel = c.remembered;
    b.frame();
    // Emptied after the first frame, so that what is queued below was queued by the click.
    b.app.reveals.clear();
    b.click(c.tab, ui::Role::Tab);
    EXPECT_EQ(b.app.right_panel, c.shown_after) << c.what;
    EXPECT_EQ(b.app.mode_right_panel, c.remembered_after) << c.what;
    // Drawn frames serve the reveals; the queue is read before they do.
    EXPECT_EQ(queued(b.app, Panel::inspector), c.inspector_revealed) << c.what;
  }
}

TEST(ModeBar, EachTabShowsTheToolsPanelOnItsGroup) {
  struct Case {
    std::string_view tab;
    Mode mode;
    std::optional<std::string> tool;
  };
  const Case cases[] = {{"All tools", Mode::AllTools, std::nullopt},
                        {"Read", Mode::Read, std::nullopt},
                        {"Edit", Mode::Edit, "edit"},
                        {"Convert", Mode::Convert, "export"},
                        {"E-Sign", Mode::Sign, "fill_sign"}};
  for (const Case& c : cases) {
    Bar b;
    // The tab of the mode already chosen acts too.
    b.app.mode = c.mode;
    // Another tool and a closed left side are set first, so each tab has something to change. All
    // tools and Read are expected to clear the tool, not to keep "organize".
    b.app.selected_tool = LeftPanel{"organize"};
    b.app.docking_left_open = false;
    b.frame();
    b.app.reveals.clear();
    b.click(c.tab, ui::Role::Tab);
    EXPECT_EQ(b.app.mode, c.mode) << c.tab;
    EXPECT_EQ(b.app.selected_tool.tool, c.tool) << c.tab;
    EXPECT_TRUE(b.app.docking_left_open) << c.tab;
    EXPECT_TRUE(queued(b.app, Panel::tools)) << c.tab;
    // The selected tab is read from the tree, so a frame has to be drawn after the mode has
    // changed.
    b.frame();
    const ui::AccessNode* tab = widget(b.h, c.tab, ui::Role::Tab);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->selected, true) << c.tab;
  }
}

TEST(ModeBar, TheDocumentButtonsNeedADocument) {
  const std::string_view print = "Print (Ctrl+P)", save = "Save (Ctrl+S)", properties = "Document properties (Ctrl+D)";
  Bar b;
  b.frame();
  for (std::string_view label : {print, save, properties}) {
    const ui::AccessNode* n = widget(b.h, label, ui::Role::Button);
    ASSERT_TRUE(n) << label;
    EXPECT_TRUE(n->disabled) << label;
    // All three requests are made before the one frame that answers them; none may run a command
    // or open a dialog.
    b.h.access_request(ui::Id{n->id}, ui::AccessAction::Click);
  }
  b.frame();
  EXPECT_TRUE(b.app.commands_run.empty());
  EXPECT_FALSE(b.app.dialog);

  open_tab(b.app, "a.pdf");
  b.click(print, ui::Role::Button);
  b.click(save, ui::Role::Button);
  // Compared before the properties button is clicked, which is expected to open a dialog; the
  // order is that of the clicks.
  EXPECT_EQ(b.app.commands_run, (std::vector<std::string>{"print.dialog", "file.save"}));
  b.click(properties, ui::Role::Button);
  ASSERT_TRUE(b.app.dialog);
  EXPECT_EQ(dialog_name(*b.app.dialog), "Properties(Description)");
}

TEST(ModeBar, TheSearchFieldOpensThePaletteAndCutsALongPlaceholder) {
  // English goes first, where the placeholder fits, then the long language, where it has to be
  // cut.
  for (const bool long_text : {false, true}) {
    Bar b;
    // The long pseudo-language makes every text longer.
    if (long_text) ui::i18n::set_current(*ui::i18n::pseudo_locale("en-xa"));
    b.frame();
    const ui::AccessNode* field = nullptr;
    for (const ui::AccessNode& n : b.h.access_tree().nodes) {
      // The field is found by its width of 260, because its label changes with the language.
      if (n.role == ui::Role::Button && n.bounds && n.bounds->width() == 260) field = &n;
    }
    ASSERT_TRUE(field && field->label);
    const std::string placeholder = *field->label;
    const ui::Rect rect = *field->bounds;
    EXPECT_EQ(rect.height(), 32);
    b.h.move_pointer(rect.center());
    // The pointer rests on the field for four steps of half a second, 2 seconds in all, with a
    // frame after each, which gives the tooltip time to appear.
    for (int i = 0; i < 4; ++i) {
      b.h.advance_time(0.5);
      b.frame();
    }
    bool cut = false;
    bool whole = false;
    for (const ui::PaintedShape& s : b.h.shapes()) {
      if (s.kind != ui::PaintedShape::Kind::Text) continue;
      // Only text lying within the field's left and right edges counts as its placeholder, so an
      // ellipsis elsewhere does not pass for a cut one.
      if (s.text.ends_with("…") && s.rect.min.x >= rect.min.x && s.rect.max.x <= rect.max.x) cut = true;
      if (s.text == placeholder) whole = true;
    }
    EXPECT_EQ(cut, long_text) << placeholder;
    // Shown whole: in the field, or in the tooltip when it was cut.
    EXPECT_TRUE(whole) << placeholder;
    // The field is looked up by the text it had in this language, so the click must come before
    // the language is set back.
    b.click(placeholder, ui::Role::Button);
    // The current language is not part of `Bar` and would carry over to the next round and to
    // later tests.
    ui::i18n::set_current(ui::i18n::english());
    EXPECT_TRUE(b.app.palette_open);
  }
}

}  // namespace
}  // namespace tavrel::desktop
