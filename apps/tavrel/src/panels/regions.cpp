#include "panels/regions.h"

#include "app/tavrel_app.h"
#include "engine/catalog.h"
#include "home/home.h"
#include "panels/panel_widgets.h"
#include "ui/i18n.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop {

namespace panels {
void left_panel(TavrelApp& app, ui::Ui& ui, const ui::Tokens& t) {
  if (app.selected_tool.tool) {
    const engine::catalog::ToolGroup* group = engine::catalog::group(*app.selected_tool.tool);
    if (group == nullptr) {
      app.selected_tool = LeftPanel{};
      return;
    }
    const HeaderClicks clicks = panel_header(ui, t, group->title, true);
    if (clicks.back) {
      app.selected_tool = LeftPanel{};
      app.mode = Mode::AllTools;
    }
    if (clicks.close) app.docking_left_open = false;
    return;
  }
  if (panel_header(ui, t, "All tools", false).close) app.docking_left_open = false;
}
}  // namespace panels

namespace combine_ui {
void page(TavrelApp&, ui::Ui&) {}
}  // namespace combine_ui

namespace home {
void show(TavrelApp& app, ui::Ui& ui) { page(app, ui); }
}  // namespace home

namespace prepare {
void select_all(TavrelApp&) {}
}  // namespace prepare

}  // namespace tavrel::desktop
