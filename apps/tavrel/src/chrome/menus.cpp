/*
 * Draws the application's popup menu and its submenus afresh in each frame and acts on the entry
 * clicked in it. Rows from the engine's command table are filtered by group, labelled, enabled and
 * run through the application's execute. The view entries also change the active view's zoom, fit
 * and rotation directly, without a command. Clicks made inside a list are mostly collected in a
 * local value and acted on after the list is drawn, so state stays steady while it is being read.
 */
#include "chrome/menus.h"

#include <array>
#include <string>
#include <utility>

#include "app/tavrel_app.h"
#include "canvas/view/zoom_steps.h"
#include "dialogs/command_labels.h"
#include "engine/enablement.h"
#include "ui/i18n.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop {
namespace {

namespace i18n = ui::i18n;
namespace widgets = ui::widgets;
using engine::commands::CommandSpec;
using engine::commands::Shortcut;

// A menu entry that runs nothing when greyed: its response, clicked only
// when enabled.
ui::Response entry(ui::Ui& ui, bool enabled, std::string_view label, std::string_view shortcut) {
  // The callback hands its response out by reference, so callers can test clicked without checking
  // the enabled state a second time.
  ui::Response r;
  ui.add_enabled(enabled, [&](ui::Ui& inner) { r = widgets::menu_item(inner, label, shortcut); });
  return r;
}

std::string shortcut_text(const std::optional<Shortcut>& shortcut) {
  return shortcut ? commands::shortcut_label(*shortcut) : std::string();
}

// "Open Recent": greyed without recent files, else a submenu of them ending
// in "Clear Recent Files". What was chosen is done after the submenu is
// drawn, so that the list is not changed while it is walked.
void recent_files(TavrelApp& app, ui::Ui& ui, const std::string& label) {
  if (app.recent.empty()) {
    entry(ui, false, label, {});
    return;
  }
  // Holds its own copy of the path, not a reference into app.recent, so it stays valid even if
  // opening the file reorders or replaces that list.
  std::optional<std::string> chosen;
  bool clear = false;
  ui.submenu(label, label, [&](ui::Ui& sub) {
    for (const RecentFile& file : app.recent) {
      const ui::Response r = sub.menu_button(file.name, file.name);
      sub.hover_text(r, file.path);
      if (r.clicked) chosen = file.path;
    }
    sub.separator();
    const std::string_view clear_label = i18n::t("Clear Recent Files");
    if (sub.menu_button(clear_label, clear_label).clicked) clear = true;
    if (chosen || clear) sub.close_menu();
  });
  if (chosen) app.open_recent(*chosen);
  if (clear) (void)app.execute("file.clear_recent");
}

// Takes the English text, which doubles as the translation key; passing text that is already
// translated would look it up twice.
void caption(ui::Ui& ui, std::string_view english, ui::Color32 colour) {
  ui.label_in(i18n::t(english), ui.ctx().style().text_style(ui::TextStyle::Small), colour);
}

// The View menu's own bindings, shown beside its entries; the keys
// themselves belong to the canvas and the command table.
constexpr Shortcut kActualSize{"1", true};
constexpr Shortcut kPageLevel{"0", true};
constexpr Shortcut kFitWidth{"2", true};
constexpr Shortcut kZoomIn{"+", true};
// The key is the typographic minus sign U+2212, not the ASCII hyphen. That suits a label, and
// these constants are used here only to produce label text, never to match key presses.
constexpr Shortcut kZoomOut{"\u2212", true};
constexpr Shortcut kRotateCw{"+", true, true};
constexpr Shortcut kRotateCcw{"\u2212", true, true};
constexpr Shortcut kBack{"[", true};
constexpr Shortcut kForward{"]", true};

// The entries that act on the active view. False when "Fit visible" ran:
// nothing more of the menu is drawn in that frame.
bool view_entries(TavrelApp& app, ui::Ui& ui, DocView& view, ui::Color32 colour) {
  caption(ui, "Zoom", colour);
  if (widgets::menu_item(ui, i18n::t("Actual size"), commands::shortcut_label(kActualSize)).clicked) {
    view.set_zoom(1.0f);
  }
  if (widgets::menu_item(ui, i18n::t("Zoom to page level"), commands::shortcut_label(kPageLevel)).clicked) {
    // Only the fit mode is stored here; no zoom factor is worked out in this function, unlike the
    // entries that call set_zoom with a number.
    view.fit = Fit::Page;
  }
  if (widgets::menu_item(ui, i18n::t("Fit to width"), commands::shortcut_label(kFitWidth)).clicked) {
    view.fit = Fit::Width;
  }
  if (widgets::menu_item(ui, i18n::t("Fit to height"), {}).clicked) {
    view.fit = Fit::Height;
    view.scroll_to_current();
  }
  // The shortcut is read from the table so that the label follows the command's real binding. If
  // the id is not found, the entry is still drawn, with an empty shortcut. The engine namespace is
  // spelled out because a plain "commands" means the desktop's own namespace here.
  const CommandSpec* fit_visible = engine::commands::command("view.fit_visible");
  if (widgets::menu_item(ui, i18n::t("Fit visible"), fit_visible ? shortcut_text(fit_visible->shortcut) : "").clicked) {
    ui.close_menu();
    (void)app.execute("view.fit_visible");
    return false;
  }
  if (widgets::menu_item(ui, i18n::t("Zoom in"), commands::shortcut_label(kZoomIn)).clicked) {
    // The step is optional: when there is none beyond the current zoom, the click changes nothing,
    // although the entry is not greyed.
    if (const auto step = zoom_step_up(view.zoom)) view.set_zoom(*step);
  }
  if (widgets::menu_item(ui, i18n::t("Zoom out"), commands::shortcut_label(kZoomOut)).clicked) {
    if (const auto step = zoom_step_down(view.zoom)) view.set_zoom(*step);
  }
  if (widgets::menu_item(ui, i18n::t("Rotate view clockwise"), commands::shortcut_label(kRotateCw)).clicked) {
    // The sum is computed as int and wrapped before the cast, so a quarter turn from 270 gives 360
    // % 360 = 0.
    view.rotation = static_cast<std::uint16_t>((view.rotation + 90) % 360);
    view.scroll_to_current();
  }
  if (widgets::menu_item(ui, i18n::t("Rotate view counterclockwise"), commands::shortcut_label(kRotateCcw)).clicked) {
    // Adding 270 turns back by 90 without going below zero: from 0 it gives 270, and from 90 it
    // gives 360 % 360 = 0.
    view.rotation = static_cast<std::uint16_t>((view.rotation + 270) % 360);
    view.scroll_to_current();
  }
  ui.separator();
  caption(ui, "Page navigation", colour);
  if (entry(ui, !view.back_history.empty(), i18n::t("Previous view"), commands::shortcut_label(kBack)).clicked) {
    (void)view.view_history(false);
  }
  if (entry(ui, !view.forward_history.empty(), i18n::t("Next view"), commands::shortcut_label(kForward)).clicked) {
    (void)view.view_history(true);
  }
  ui.separator();
  // The view is passed as const and only an id comes back, so the layout change itself is left to
  // the command.
  if (const auto id = chrome::page_display_menu(ui, view)) (void)app.execute(*id);
  ui.separator();
  return true;
}

}  // namespace

namespace commands {

void registry_menu(TavrelApp& app, ui::Ui& ui, std::string_view group) {
  const std::optional<engine::DocId> doc = app.active_doc();
  for (const CommandSpec& row : engine::commands::table()) {
    // Compared with the untranslated group name, so callers must pass the table's English spelling
    // and translate only the visible title.
    if (row.menu != group) continue;
    const std::string label =
        i18n::menu_label(row.id, engine::commands::current_label(row, app.session.documents(), doc));
    // Skips the ordinary entry below, since the submenu runs its own actions and closes the menu
    // itself.
    if (row.id == "file.open_recent") {
      recent_files(app, ui, label);
      continue;
    }
    if (entry(ui, app.command_enabled(row), label, shortcut_text(row.shortcut)).clicked) {
      (void)app.execute(row.id);
      ui.close_menu();
    }
  }
}

}  // namespace commands

namespace chrome {

void main_menu(TavrelApp& app, ui::Ui& ui, ui::Color32 caption_colour) {
  const ui::Response button = widgets::ghost_button_sized(ui, "panel-left", i18n::t("Menu"), 30);
  ui.menu_below(button, [&](ui::Ui& menu) {
    // The popup is at least 230 points wide.
    menu.allocate_exact_size({230, 0});
    for (const std::string_view group : {"File", "Edit", "Pages"}) {
      menu.submenu(i18n::t(group), i18n::t(group), [&](ui::Ui& sub) { commands::registry_menu(app, sub, group); });
    }
    menu.submenu(i18n::t("View"), i18n::t("View"), [&](ui::Ui& sub) { view_menu(app, sub, caption_colour); });
    menu.submenu(i18n::t("Help"), i18n::t("Help"), [&](ui::Ui& sub) { commands::registry_menu(app, sub, "Help"); });
  });
}

void view_menu(TavrelApp& app, ui::Ui& ui, ui::Color32 caption_colour) {
  // The active index is dereferenced only after active_doc() has returned a value. Without a
  // document the view entries are skipped and the rest is still drawn; with one, a false result
  // ends the menu for this frame.
  if (app.active_doc() && !view_entries(app, ui, app.tabs[*app.active], caption_colour)) return;
  commands::registry_menu(app, ui, "View");
  ui.submenu(i18n::t("Display theme"), i18n::t("Display theme"), [&](ui::Ui& sub) { theme_menu(app, sub); });
  ui.submenu(i18n::t("Side panels"), i18n::t("Side panels"), [&](ui::Ui& sub) { side_panels_menu(app, sub); });
}

void side_panels_menu(TavrelApp& app, ui::Ui& ui) {
  // The array size is written out, so it must change with the rows: a count that is too large
  // would compile and add an entry with an empty label.
  static constexpr std::array<std::pair<std::string_view, RightPanel>, 10> kPages = {{
      {"Comments", RightPanel::Comments},
      {"Bookmarks", RightPanel::Bookmarks},
      {"Pages", RightPanel::Pages},
      {"Fields", RightPanel::Fields},
      {"Layers", RightPanel::Layers},
      {"Attachments", RightPanel::Attachments},
      {"Signatures", RightPanel::Signatures},
      {"Accessibility Checker", RightPanel::Accessibility},
      {"Search", RightPanel::Search},
      {"Compare", RightPanel::Compare},
  }};
  // Applied after the loop, so all the radios in one frame are compared with the same current
  // panel.
  std::optional<RightPanel> chosen;
  for (const auto& [label, page] : kPages) {
    if (ui.radio(app.right_panel == page, i18n::t(label)).clicked) chosen = page;
  }
  // The page that is already shown is chosen again too: a hidden inspector
  // comes back showing it.
  if (chosen) app.choose_right_panel(*chosen);
}

void theme_menu(TavrelApp& app, ui::Ui& ui) {
  // Each row ties the preference that decides the check mark to the command that applies it; the
  // two must agree, or the mark would show a different theme from the one chosen.
  static constexpr std::array<std::tuple<std::string_view, ui::ThemePreference, std::string_view>, 3> kThemes = {{
      {"Use system setting", ui::ThemePreference::System, "view.theme.system"},
      {"Light gray", ui::ThemePreference::Light, "view.theme.light"},
      {"Dark gray", ui::ThemePreference::Dark, "view.theme.dark"},
  }};
  for (const auto& [label, preference, id] : kThemes) {
    if (ui.radio(app.theme == preference, i18n::t(label)).clicked) {
      (void)app.execute(id);
      ui.close_menu();
      // Leaves at once, so the remaining themes and the appearance entry are not drawn in the
      // frame of the click.
      return;
    }
  }
  ui.separator();
  const std::string_view appearance = i18n::t("Appearance settings…");
  if (ui.menu_button(appearance, appearance).clicked) {
    // Set directly on the application rather than through a command, replacing whatever dialog
    // value was there.
    app.dialog = Dialog{Dialog::Kind::Preferences};
    ui.close_menu();
  }
}

// The returned id views a string literal, so it remains valid after this function and its local
// table are left.
std::optional<std::string_view> page_display_menu(ui::Ui& ui, const DocView& view) {
  caption(ui, "Page display", ui::Tokens::get(ui.ctx()).text_faint);
  static constexpr std::array<std::tuple<std::string_view, PageLayout::Value, std::string_view>, 3> kLayouts = {{
      {"Continuous scrolling", PageLayout::Continuous, "view.layout.continuous"},
      {"Single page", PageLayout::Single, "view.layout.single"},
      {"Two-page view", PageLayout::TwoUp, "view.layout.two_up"},
  }};
  std::optional<std::string_view> chosen;
  for (const auto& [label, layout, id] : kLayouts) {
    if (ui.radio(view.layout == layout, i18n::t(label)).clicked) chosen = id;
  }
  // The box shows the view's flag; the command changes it.
  ui.add_enabled(view.layout == PageLayout::TwoUp, [&](ui::Ui& inner) {
    // Reports the same command whether the box is being ticked or cleared; the new state is not
    // passed along.
    if (inner.checkbox(view.two_up_cover, i18n::t("Show cover page in two-page view")).clicked) {
      chosen = "view.layout.cover";
    }
  });
  // The menu is closed before the caller runs the returned command, so the caller need not close
  // it.
  if (chosen) ui.close_menu();
  return chosen;
}

}  // namespace chrome
}  // namespace tavrel::desktop
