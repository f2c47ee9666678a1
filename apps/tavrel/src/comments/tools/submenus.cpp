/*
 * Adds menu rows and submenus and hands a chosen change back as an Apply action, which the caller
 * has to carry out.
 */
#include "comments/tools/submenus.h"

#include "comments/panel/panel.h"
#include "comments/quick_bar/swatches.h"
#include "ui/i18n.h"

namespace tavrel::desktop::comments {

bool menu_entry(ui::Ui& menu, std::string_view text, bool enabled) {
  bool clicked = false;
  // The click is carried out of the callback by reference, so the result relies on add_enabled
  // running it before it returns.
  menu.add_enabled(enabled, [&](ui::Ui& row) { clicked = row.menu_button(text, text).clicked; });
  return clicked;
}

void status_colour_group(ui::Ui& menu, bool enabled, std::optional<CanvasAction>& action, std::size_t page,
                         std::size_t index, const std::string& author, const inspect::Annotation& comment) {
  const std::string_view status = ui::i18n::t("Set status");
  const std::string_view colour = ui::i18n::t("Colour");
  if (!enabled) {
    // A greyed row never opens its submenu.
    menu.add_enabled(false, [&](ui::Ui& rows) {
      rows.menu_button(status, status);
      rows.menu_button(colour, colour);
    });
    return;
  }
  menu.submenu(status, status, [&](ui::Ui& sub) {
    // `action` is written only when an entry was picked, so a result set by another row stays as
    // it is.
    if (auto edit = comments_panel::status_entries(sub, author, {page, index})) {
      action = CanvasAction{CanvasAction::Apply{std::move(*edit)}};
    }
  });
  menu.submenu(colour, colour, [&](ui::Ui& sub) {
    std::optional<Rgb> current;
    // A comment without a colour leaves this empty, and the grid gets no current colour.
    if (comment.color) current = Rgb{(*comment.color)[0], (*comment.color)[1], (*comment.color)[2]};
    if (const auto picked = swatch_grid(sub, current)) {
      // Only the colour and the target are filled in; the other fields keep their defaults.
      engine::Edit::SetAnnotationStyle style;
      style.colour = *picked;
      style.annotation = {page, index};
      action = CanvasAction{CanvasAction::Apply{std::move(style)}};
      sub.close_menu();
    }
  });
}

}  // namespace tavrel::desktop::comments
