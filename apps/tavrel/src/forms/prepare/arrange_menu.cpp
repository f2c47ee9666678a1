// The field menu of the page menu and its arrangement submenus.
#include <string>
#include <vector>

#include "forms/prepare/field_overlays.h"
#include "ui/i18n.h"

namespace tavrel::desktop::canvas {
namespace {

namespace i18n = ui::i18n;
using prepare::ArrangeOp;

// One entry of an arrangement submenu. The label is the English text that menu_row translates when
// drawing, so the tables can be constant; being a view, it must refer to text that lasts, as the
// literals below do.
struct Row {
  std::string_view label;
  ArrangeOp op;
};
// The rows as the menus list them: the vertical centre and the height
// come before their horizontal twins.
constexpr Row kAlign[] = {{"Left", ArrangeOp::Left},
                          {"Right", ArrangeOp::Right},
                          {"Top", ArrangeOp::Top},
                          {"Bottom", ArrangeOp::Bottom},
                          {"Center vertically", ArrangeOp::CentreVertically},
                          {"Center horizontally", ArrangeOp::CentreHorizontally}};
constexpr Row kDistribute[] = {{"Horizontally", ArrangeOp::DistributeHorizontally},
                               {"Vertically", ArrangeOp::DistributeVertically}};
constexpr Row kSameSize[] = {
    {"Height", ArrangeOp::SameHeight}, {"Width", ArrangeOp::SameWidth}, {"Both", ArrangeOp::SameSize}};

// The click is noted inside the callback and returned after it, which lets callers write each row
// as a plain condition.
bool menu_row(ui::Ui& menu, std::string_view label, bool enabled) {
  bool clicked = false;
  const std::string_view text = i18n::t(label);
  menu.add_enabled(enabled, [&](ui::Ui& row) { clicked = row.menu_button(text, text).clicked; });
  return clicked;
}

}  // namespace

void arrange_item(ui::Ui& menu, const FieldMenuCx& cx, const FieldPick& primary, std::span<const FieldPick> others,
                  ArrangeOp op, std::string_view label) {
  if (!menu_row(menu, label, cx.may_modify)) return;
  // The menu closes after the click whether or not prepare::arrange yields an edit; with none,
  // nothing is queued.
  if (auto edit = prepare::arrange(cx.fields, primary, others, op)) cx.edits.push_back(std::move(*edit));
  menu.close_menu();
}

void field_menu(ui::Ui& menu, const FieldMenuCx& cx) {
  // Without a primary field there is nothing to act on and no row is drawn.
  if (!cx.view.primary) return;
  // The submenus work on the selection as it stands while the menu is drawn.
  const FieldPick primary = *cx.view.primary;
  const std::vector<FieldPick> others = cx.view.others;
  const bool several = !others.empty();
  // Arranging needs at least one field besides the primary one, so a single selection starts
  // directly with Properties.
  if (several) {
    const auto submenu = [&](std::string_view title, std::span<const Row> rows) {
      const std::string_view text = i18n::t(title);
      menu.submenu(text, text, [&](ui::Ui& sub) {
        for (const Row& row : rows) arrange_item(sub, cx, primary, others, row.op, row.label);
      });
    };
    submenu("Align", kAlign);
    submenu("Distribute", kDistribute);
    submenu("Set Fields to Same Size", kSameSize);
    menu.separator();
  }
  if (menu_row(menu, "Properties…", true)) {
    // Properties and Duplicate only leave a request naming the primary field, even when several
    // are selected. Properties stays enabled without the permission to modify; Duplicate does not.
    cx.requests.field_request = FieldRequest{FieldRequest::Kind::Properties, primary.name};
    menu.close_menu();
  }
  if (menu_row(menu, "Duplicate…", cx.may_modify)) {
    cx.requests.field_request = FieldRequest{FieldRequest::Kind::Duplicate, primary.name};
    menu.close_menu();
  }
  menu.separator();
  if (menu_row(menu, several ? "Delete selected fields" : "Delete", cx.may_modify)) {
    // Works from the live selection in cx.view, so this one call serves both labels: the primary
    // field alone, or all the selected ones.
    if (auto edit = prepare::delete_selected(cx.view)) cx.edits.push_back(std::move(*edit));
    menu.close_menu();
  }
}

}  // namespace tavrel::desktop::canvas
