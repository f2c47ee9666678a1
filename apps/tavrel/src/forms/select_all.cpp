// Ctrl+A while preparing a form: every widget of the current page.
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

}  // namespace tavrel::desktop::prepare
