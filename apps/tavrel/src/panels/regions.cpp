#include "panels/regions.h"

#include "app/tavrel_app.h"
#include "engine/catalog.h"
#include "panels/panel_widgets.h"
#include "panels/tools_panel.h"
#include "ui/i18n.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace tavrel::desktop {

namespace panels {
void left_panel(TavrelApp& app, ui::Ui& ui, const ui::Tokens& t) { tools_panel(app, ui, t); }
}  // namespace panels

namespace combine_ui {
void page(TavrelApp&, ui::Ui&) {}
}  // namespace combine_ui

namespace home {
void show(TavrelApp&, ui::Ui& ui) {
  const ui::Tokens t = ui::Tokens::get(ui.ctx());
  ui::FrameStyle margin;
  margin.inner_margin = ui::Margin::same(32);
  ui.frame(margin, std::nullopt, [&](ui::Ui& inner) {
    ui::widgets::tavrel_mark(inner, 40);
    inner.add_space(8);
    inner.label_in("Tavrel", ui::theme::semibold(17), t.text);
    inner.label_in(ui::i18n::t("Open a PDF file to start."), inner.ctx().style().text_style(ui::TextStyle::Body),
                   t.text_muted);
  });
}
}  // namespace home

namespace prepare {
void select_all(TavrelApp&) {}
}  // namespace prepare

}  // namespace tavrel::desktop
