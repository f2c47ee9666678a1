// Replace Pages: preparing its draft, and carrying out the confirmed
// replacement as one undo step on the document it was chosen for.
#include <utility>

#include "app/room_context.h"
#include "canvas/view/doc_view.h"
#include "page_dialogs/page_actions.h"
#include "page_dialogs/page_drafts.h"
#include "page_dialogs/plug_in.h"

namespace tavrel::desktop::page_dialogs {

void replace_pages_dialog(RoomContext cx) {
  if (!cx.active_doc()) {
    cx.notify_tr("Open a document first");
    return;
  }
  // Nothing is drafted yet: start_replace makes the draft once a file's name and bytes are there.
  cx.host.pick_files(FileUse::Replace, false);
}

void start_replace(RoomContext cx, std::string name, cos::SharedBuffer bytes) {
  if (!cx.active_doc()) return;
  // Counted before the name and bytes are moved into the draft; a file that fails here leaves any
  // earlier draft and the dialog untouched.
  auto pages = cx.session.page_count_of(name, bytes);
  if (!pages) {
    cx.notify_fmt("Couldn't use {name}: {e}", {{"name", name}, {"e", pages.error().display()}});
    return;
  }
  const DocView& view = cx.tabs[*cx.active];
  ReplaceDraft draft;
  draft.target.doc = view.doc_id;
  // Document and revision together identify the target that still_target checks on confirmation.
  if (const engine::Document* doc = cx.session.get(view.doc_id)) draft.target.revision = doc->revision;
  draft.name = std::move(name);
  draft.source = std::move(bytes);
  draft.source_pages = *pages;
  // The first and last selected pages become one unbroken range: zero-based 2 and 5 give 3 to 6,
  // with the pages between included. Without a selection both ends are the current page.
  draft.first = (view.selected_pages.empty() ? view.page : *view.selected_pages.begin()) + 1;
  draft.last = (view.selected_pages.empty() ? view.page : *view.selected_pages.rbegin()) + 1;
  cx.state<Drafts>().replace = std::move(draft);
  cx.dialog = Dialog{Dialog::Kind::ReplacePages};
}

void replace_with_draft(RoomContext cx) {
  // Takes the draft out of the state, so a second confirmation finds none and stops.
  std::optional<ReplaceDraft> draft = std::exchange(cx.state<Drafts>().replace, std::nullopt);
  // A zero would wrap around in the unsigned subtractions below, as would a last page before the
  // first.
  if (!draft || draft->first == 0 || draft->last < draft->first || draft->source_first == 0) return;
  if (!cx.host.still_target(draft->target)) return;
  const std::size_t length = draft->last - draft->first + 1;
  engine::Pages pages;
  engine::Pages source_pages;
  // Both lists become zero-based and equally long: first 3, last 5 and source_first 2 give pages
  // 2, 3, 4 and source pages 1, 2, 3.
  for (std::size_t i = 0; i < length; ++i) {
    pages.push_back(draft->first - 1 + i);
    source_pages.push_back(draft->source_first - 1 + i);
  }
  cx.host.apply_edit(engine::Edit::ReplacePages{std::move(pages), std::move(draft->name), std::move(source_pages),
                                                std::move(draft->source)});
}

}  // namespace tavrel::desktop::page_dialogs
