#include "panels/regions.h"

#include "app/tavrel_app.h"
#include "engine/catalog.h"
#include "home/home.h"
#include "panels/panel_widgets.h"
#include "panels/tools_panel.h"
#include "ui/i18n.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop {

namespace panels {
void left_panel(TavrelApp& app, ui::Ui& ui, const ui::Tokens& t) { tools_panel(app, ui, t); }
}  // namespace panels

namespace home {
void show(TavrelApp& app, ui::Ui& ui) { page(app.room(), app.recent, ui); }
}  // namespace home

}  // namespace tavrel::desktop
