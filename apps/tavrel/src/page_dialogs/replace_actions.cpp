// Replace Pages and Duplicate Field: preparing their drafts, and carrying out
// the confirmed replacement as one undo step on the document it was chosen
// for.
#include <algorithm>

#include "app/tavrel_app.h"
#include "page_dialogs/page_drafts.h"
#include "page_dialogs/plug_in.h"
#include "ui/i18n.h"

namespace tavrel::desktop {

namespace i18n = ui::i18n;

void TavrelApp::replace_pages_dialog() {
  if (!active || *active >= tabs.size()) {
    notify(std::string(i18n::t("Open a document first")));
    return;
  }
  pick_files(FileUse::Replace, false);
}

void page_dialogs::start_replace(TavrelApp& app, std::string name, cos::SharedBuffer bytes) {
  if (!app.active || *app.active >= app.tabs.size()) return;
  auto pages = app.session.page_count_of(name, bytes);
  if (!pages) {
    app.notify(i18n::fmt(i18n::t("Couldn't use {name}: {e}"), {{"name", name}, {"e", pages.error().display()}}));
    return;
  }
  const DocView& view = app.tabs[*app.active];
  ReplaceDraft draft;
  draft.target.doc = view.doc_id;
  if (const engine::Document* doc = app.session.get(view.doc_id)) draft.target.revision = doc->revision;
  draft.name = std::move(name);
  draft.source = std::move(bytes);
  draft.source_pages = *pages;
  draft.first = (view.selected_pages.empty() ? view.page : *view.selected_pages.begin()) + 1;
  draft.last = (view.selected_pages.empty() ? view.page : *view.selected_pages.rbegin()) + 1;
  app.page_drafts->replace = std::move(draft);
  app.dialog = Dialog{Dialog::Kind::ReplacePages};
}

void TavrelApp::replace_with_draft() {
  std::optional<page_dialogs::ReplaceDraft> draft = std::exchange(page_drafts->replace, std::nullopt);
  if (!draft || draft->first == 0 || draft->last < draft->first || draft->source_first == 0) return;
  if (!still_pick_target(draft->target)) return;
  const std::size_t length = draft->last - draft->first + 1;
  engine::Pages pages;
  engine::Pages source_pages;
  for (std::size_t i = 0; i < length; ++i) {
    pages.push_back(draft->first - 1 + i);
    source_pages.push_back(draft->source_first - 1 + i);
  }
  apply_edit(engine::Edit::ReplacePages{std::move(pages), std::move(draft->name), std::move(source_pages),
                                        std::move(draft->source)});
}

}  // namespace tavrel::desktop
