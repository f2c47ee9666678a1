/*
 * Connects the page dialogs to the application by registering page steps, dialog kinds and request
 * handlers. A dialog kind joins a title, a body that draws it and a confirmation that carries out
 * its result. Request handlers prepare a draft in the shared Drafts state before they set the
 * dialog, so the body finds its values ready. Confirmations then work from that same state or from
 * a finished edit or plan left in the outcome.
 */
#include "page_dialogs/plug_in.h"

#include <functional>
#include <utility>

#include "app/room_context.h"
#include "canvas/area/page_steps.h"
#include "canvas/area/requests.h"
#include "canvas/view/doc_view.h"
#include "dialogs/dialog_kinds.h"
#include "page_dialogs/crop_steps.h"
#include "page_dialogs/page_actions.h"
#include "page_dialogs/page_bodies.h"
#include "page_dialogs/page_drafts.h"

namespace tavrel::desktop::page_dialogs {
namespace {

using Kind = Dialog::Kind;

// Each kind's confirmation, run at its place among the dialog host's
// results.
std::function<void(DialogOutcome&, Dialog)> confirmation(RoomContext cx, Kind kind) {
  switch (kind) {
    case Kind::ReplacePages: return [cx](DialogOutcome&, Dialog) { replace_with_draft(cx); };
    case Kind::SummarizeComments: return [cx](DialogOutcome&, Dialog) { summarize_comments(cx); };
    case Kind::Extract: return [cx](DialogOutcome&, Dialog) { extract_selection(cx); };
    case Kind::RotatePages: return [cx](DialogOutcome&, Dialog) { rotate_with_draft(cx); };
    case Kind::PageBoxes:
      // A refused edit keeps the dialog open with what was typed.
      return [cx](DialogOutcome& outcome, Dialog) {
        if (!apply_page_boxes(cx)) outcome.close = false;
      };
    // Number pages and Duplicate Field hand over a finished edit.
    case Kind::NumberPages:
      return [cx](DialogOutcome& outcome, Dialog) {
        // The edit is optional: a confirmation that left none changes nothing. Moving it out hands
        // it over to the host.
        if (outcome.page_labels_edit) cx.host.apply_edit(std::move(*outcome.page_labels_edit));
      };
    case Kind::DuplicateField:
      return [cx](DialogOutcome& outcome, Dialog) {
        if (outcome.duplicate_edit) cx.host.apply_edit(std::move(*outcome.duplicate_edit));
      };
    case Kind::Split:
      return [cx](DialogOutcome& outcome, Dialog) {
        if (outcome.split_plan) split_active(cx, std::move(*outcome.split_plan));
      };
    // An empty function stands for a kind without a confirmation here; the kinds listed in plug_in
    // all have a case above.
    default: return {};
  }
}

}  // namespace

void plug_in(RoomContext cx) {
  canvas::plug_page_step("crop", canvas::crop_step);
  canvas::plug_page_step("area marks", canvas::area_mark_step);
  // Each body ends with buttons of its own.
  const std::pair<Kind, std::string_view> kinds[] = {
      {Kind::Split, "Split document"},
      {Kind::NumberPages, "Number pages"},
      {Kind::PageBoxes, "Set Page Boxes"},
      {Kind::ReplacePages, "Replace Pages"},
      {Kind::Extract, "Extract pages"},
      {Kind::RotatePages, "Rotate Pages"},
      {Kind::SummarizeComments, "Summarize Options"},
      {Kind::DuplicateField, "Duplicate Field"},
  };
  for (const auto& [kind, title] : kinds) {
    dialogs::DialogKind entry;
    entry.title = title;
    entry.body = [cx](ui::Ui& ui, Dialog dialog, const ui::Tokens& colours, DialogOutcome& outcome) {
      return body(ui, dialog, colours, cx, outcome);
    };
    entry.confirm = confirmation(cx, kind);
    cx.dialog_kinds.fill(kind, std::move(entry));
  }
  cx.requests.handle<asks::ReplaceSource>(
      [cx](asks::ReplaceSource& r) { start_replace(cx, std::move(r.name), std::move(r.bytes)); });
  // The handlers below keep this reference, so the Drafts object must stay in place for as long as
  // they are registered.
  Drafts& drafts = cx.state<Drafts>();
  cx.requests.handle<asks::DuplicateField>([cx, &drafts](asks::DuplicateField& r) {
    // Replaces the whole draft, so nothing typed at an earlier opening remains. The request's
    // pages fill the range, but all pages is the starting choice.
    drafts.duplicate = DuplicateDraft{std::move(r.name), r.first_page, r.last_page, true};
    cx.dialog = Dialog{Kind::DuplicateField};
  });
  cx.requests.handle<asks::PageBoxes>([cx, &drafts](asks::PageBoxes& r) {
    // Choice::Current holds no page number of its own, so the view goes to the requested page
    // before the dialog is set.
    if (cx.active_doc()) cx.tabs[*cx.active].page = r.page;
    drafts.boxes.choice = BoxesDraft::Choice::Current;
    // Marks the margins as unfilled, so numbers left from another page are not taken for this
    // one's.
    drafts.boxes.loaded_kind = BoxesDraft::kNotLoaded;
    cx.dialog = Dialog{Kind::PageBoxes};
  });
}

}  // namespace tavrel::desktop::page_dialogs
