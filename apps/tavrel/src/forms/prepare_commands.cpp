// The commands of form preparation that work on the active tab's
// selection: Ctrl+A over the current page, and the field properties.
#include "app/tavrel_app.h"
#include "forms/prepare.h"
#include "panels/regions.h"

namespace tavrel::desktop::prepare {

void select_all(TavrelApp& app) {
  if (!app.active || *app.active >= app.tabs.size()) return;
  DocView& view = app.tabs[*app.active];
  const engine::Document* doc = app.session.get(view.doc_id);
  if (doc == nullptr || !doc->fields) return;
  select_all(view.prepare, *doc->fields, view.page);
}

void field_properties(TavrelApp& app) {
  if (!app.active || *app.active >= app.tabs.size()) return;
  // A copy: opening the properties may change the selection.
  const std::optional<FieldPick> primary = app.tabs[*app.active].prepare->primary;
  if (primary) app.requests.push(asks::FieldProps{primary->name, primary->widget});
}

}  // namespace tavrel::desktop::prepare
