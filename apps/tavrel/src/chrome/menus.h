// The window's one menu (File, Edit, Pages, View, Help) behind the mode
// bar's Menu button: the command table's rows of each group with their
// current labels, shortcuts and enablement, the recent files, and the View
// menu's own zoom, fit, rotation, history, page display, theme and
// side-panel entries. Nothing here keeps state between frames: every entry
// is worked out anew from the application each time it is drawn.
#pragma once

#include <optional>
#include <string_view>

#include "ui/context.h"
#include "ui/types.h"

namespace tavrel::desktop {

class TavrelApp;
struct DocView;

namespace commands {
// The command table's rows of `group` in table order: each a menu item with
// its current label, its shortcut and its enabled state
// (`TavrelApp::command_enabled`); a chosen one runs through
// `TavrelApp::execute` and closes the menu. "file.open_recent" becomes the
// recent-files submenu (greyed without recent files).
void registry_menu(TavrelApp& app, ui::Ui& ui, std::string_view group);
}  // namespace commands

namespace chrome {
// The Menu button and its popup of the five submenus; `caption` colours the
// View menu's small captions.
void main_menu(TavrelApp& app, ui::Ui& ui, ui::Color32 caption);
// The View submenu: the active view's zoom, fit, rotation, history and page
// display entries (only with a document tab), then the table's "View" rows
// and the theme and side-panel submenus.
void view_menu(TavrelApp& app, ui::Ui& ui, ui::Color32 caption);
// The side-panel submenu: one radio entry per inspector page, each choosing
// its page (also the one already checked) and revealing the inspector.
void side_panels_menu(TavrelApp& app, ui::Ui& ui);
// The display-theme submenu: the three theme commands and the appearance
// settings.
void theme_menu(TavrelApp& app, ui::Ui& ui);
// The page layout block (three radio entries and the cover-page box, which
// only two-up layout enables): the command of the entry chosen in this
// frame, also when it was already selected; the enclosing menu closes then.
std::optional<std::string_view> page_display_menu(ui::Ui& ui, const DocView& view);
}  // namespace chrome

}  // namespace tavrel::desktop
