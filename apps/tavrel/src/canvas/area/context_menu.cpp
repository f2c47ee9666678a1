/*
 * Fills the pages' context menu from the parts listed in the pass.
 */
#include "canvas/area/context_menu.h"

namespace tavrel::desktop::canvas {

void page_menu_rows(ui::Ui& menu, PagePass& pass) {
  for (const PageMenu part : pass.menus) {
    // A null part is skipped; one returning true keeps later parts out.
    if (part != nullptr && part(menu, pass)) return;
  }
}

void page_context_menu(ui::Ui& ui, const ui::Response& pages, PagePass& pass) {
  ui.context_menu(pages, [&](ui::Ui& menu) { page_menu_rows(menu, pass); });
}

}  // namespace tavrel::desktop::canvas
