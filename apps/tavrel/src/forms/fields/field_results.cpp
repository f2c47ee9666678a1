#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

#include "app/room_context.h"
#include "canvas/view/doc_view.h"
#include "dialogs/dialog_kinds.h"
#include "dialogs/dialogs.h"
#include "engine/edit_job.h"
#include "forms/fields/field_drafts.h"
#include "forms/listing.h"
#include "forms/prepare/prepare.h"
#include "platform/text.h"
#include "ui/context.h"
#include "ui/i18n.h"
#include "ui/theme.h"

namespace tavrel::desktop {
namespace {

namespace i18n = ui::i18n;
using engine::Edit;

// What the dialog and the progress notice say while a change runs.
std::string running_text(std::size_t fields) {
  return i18n::fmt(i18n::t("Changing the properties of {n} fields…"), {{"n", std::to_string(fields)}});
}

// The refusal an edit left in the status.
std::string refusal(RoomContext cx) {
  if (cx.status.status) return *cx.status.status;
  return std::string(i18n::t("The field properties could not be changed."));
}

// The change of many fields started on a worker of its own; false when it
// must run here (the engine keeps it on its thread, or no thread starts).
bool start_on_worker(RoomContext cx, engine::DocId doc, const Edit& batch, std::size_t count) {
  auto job = cx.session.edit_job(doc, batch);
  if (!job) return false;
  auto shared = std::make_shared<engine::EditJob>(std::move(*job));
  auto done = std::make_shared<std::atomic<bool>>(false);
  ui::Context* window = cx.host.window();
  std::shared_ptr<ui::RepaintSignal> wake = window != nullptr ? window->repaint_signal() : nullptr;
  auto worker = platform::Thread::spawn("tavrel-fields", [shared, done, wake] {
    shared->run();
    done->store(true);
    if (wake) wake->request_repaint();
  });
  if (!worker) return false;
  cx.state<forms_ui::FieldDrafts>().running = forms_ui::BulkRun{shared, done, std::move(*worker), count};
  forms_ui::poll_bulk_run(cx);
  return true;
}

// Several fields' properties: none on success or once started on a worker
// (`started`), else the error text.
std::optional<std::string> bulk_error(RoomContext cx, const bulk_fields::Draft& draft, bool& started) {
  if (cx.active_doc() != draft.document) {
    return std::string(i18n::t("The document changed while you were editing field properties."));
  }
  const engine::Document* doc = cx.session.get(draft.document);
  if (doc == nullptr) return std::string(i18n::t("The document is no longer open."));
  auto edits = draft.edits(*doc);
  if (!edits) return std::move(edits.error());
  if (edits->empty()) return std::nullopt;
  const std::size_t count = edits->size();
  Edit batch = Edit::Batch{"Change field properties", std::move(*edits)};
  if (count >= forms_ui::kFieldsOnAWorker && start_on_worker(cx, draft.document, batch, count)) {
    started = true;
    return std::nullopt;
  }
  if (cx.host.apply_edit(std::move(batch))) return std::nullopt;
  return refusal(cx);
}

void apply_bulk_fields(RoomContext cx, DialogOutcome& outcome) {
  forms_ui::FieldDrafts& drafts = cx.state<forms_ui::FieldDrafts>();
  std::optional<bulk_fields::Draft>& draft = drafts.bulk;
  if (!draft || drafts.running) {
    // The dialog is gone (nothing to show the error in), or its change runs.
    outcome.close = false;
    return;
  }
  bool started = false;
  if (auto error = bulk_error(cx, *draft, started)) {
    // The draft may have gone with its document's tab.
    if (draft) draft->message = std::move(*error);
    outcome.close = false;
  } else {
    // A change on its worker closes the dialog once it is taken in.
    outcome.close = !started;
  }
}

void apply_field_props(RoomContext cx) {
  std::optional<prepare::FieldDraft> draft = std::exchange(cx.state<forms_ui::FieldDrafts>().one, std::nullopt);
  if (!draft) return;
  std::optional<forms::author::FieldProps> props = draft->props();
  if (!props) return;
  // The edit goes to the active document: after a switch of tabs it would
  // change a same-named field of another one.
  if (cx.active_doc() != draft->doc) {
    cx.notify_tr("The document changed while you were editing field properties.");
    return;
  }
  if (!cx.host.apply_edit(Edit::SetFieldProps{draft->full_name, std::move(*props)})) return;
  if (cx.active && *cx.active < cx.tabs.size()) {
    cx.tabs[*cx.active].prepare->primary = FieldPick{draft->renamed(), draft->widget};
  }
}

// One frame of a field dialog on its draft: "OK" confirms and closes,
// "Cancel" closes, and without a draft it closes at once.
template <class D, class Body>
bool draft_body(std::optional<D>& draft, DialogOutcome& outcome, bool& confirmed, Body&& body) {
  if (!draft) {
    outcome.close = true;
    return true;
  }
  const prepare::BodyResult result = body(*draft);
  if (result.ok) confirmed = true;
  if (result.ok || result.cancel) outcome.close = true;
  return true;
}

}  // namespace

forms_ui::FieldDrafts::~FieldDrafts() {
  if (running && running->worker) running->worker->join();
}

void forms_ui::poll_bulk_run(RoomContext cx) {
  FieldDrafts& drafts = cx.state<FieldDrafts>();
  if (!drafts.running) return;
  ui::Context* window = cx.host.window();
  if (!drafts.running->done->load()) {
    cx.status.progress = ui::widgets::Progress{running_text(drafts.running->fields), 0, false};
    // The worker wakes the window when it is done; the notice moves meanwhile.
    if (window != nullptr) window->request_repaint_after(0.05);
    return;
  }
  BulkRun run = std::move(*drafts.running);
  drafts.running.reset();
  cx.status.progress.reset();
  const bool ours = cx.dialog && cx.dialog->kind == Dialog::Kind::BulkFieldProps;
  if (cx.host.finish_edit_job(*run.job)) {
    if (ours) cx.dialog.reset();
    drafts.bulk.reset();
  } else if (ours && drafts.bulk) {
    drafts.bulk->message = refusal(cx);
  }
}

void forms_ui::plug_in_field_dialogs(RoomContext cx) {
  cx.dialog_kinds.confirm_with(Dialog::Kind::BulkFieldProps,
                               [cx](DialogOutcome& outcome, Dialog) { apply_bulk_fields(cx, outcome); });
  cx.dialog_kinds.confirm_with(Dialog::Kind::FieldProps, [cx](DialogOutcome&, Dialog) { apply_field_props(cx); });
}

void forms_ui::open_field_props(RoomContext cx, const std::string& name, std::size_t widget) {
  const std::optional<engine::DocId> id = cx.active_doc();
  if (!id) return;
  const engine::Document* doc = cx.session.get(*id);
  if (doc == nullptr || !doc->editor) return;
  const std::vector<forms::Field> listed = forms::fields_with_adopted(doc->editor->graph).fields;
  const auto field = std::ranges::find(listed, name, &forms::Field::name);
  if (field == listed.end()) return;
  prepare::FieldDraft draft = prepare::FieldDraft::of(*field, widget);
  draft.doc = *id;
  draft.look = doc->field_look(name);
  if (field->kind == forms::FieldKind::CheckBox || field->kind == forms::FieldKind::Radio) {
    draft.check_style = doc->field_check_style(name);
  }
  for (const forms::Field& other : listed) {
    if (other.name != name) draft.other_fields.push_back(other.name);
  }
  draft.actions = doc->field_actions(name);
  // What the opener added belongs to the field as it stood.
  draft.rebase();
  FieldDrafts& drafts = cx.state<FieldDrafts>();
  drafts.bulk.reset();
  drafts.one = std::move(draft);
  cx.dialog = Dialog{Dialog::Kind::FieldProps};
}

void forms_ui::open_bulk_field_props(RoomContext cx, std::vector<std::string> names) {
  const std::optional<engine::DocId> id = cx.active_doc();
  const engine::Document* doc = id ? cx.session.get(*id) : nullptr;
  if (doc == nullptr) return;
  auto draft = bulk_fields::Draft::make(*doc, std::move(names));
  if (!draft) {
    cx.notify(std::string(i18n::t(draft.error())));
    return;
  }
  FieldDrafts& drafts = cx.state<FieldDrafts>();
  drafts.one.reset();
  drafts.bulk = std::move(*draft);
  cx.dialog = Dialog{Dialog::Kind::BulkFieldProps};
}

bool forms_ui::bulk_props_body(RoomContext cx, ui::Ui& ui, const ui::Tokens& tokens, DialogOutcome& outcome) {
  FieldDrafts& drafts = cx.state<FieldDrafts>();
  if (drafts.running) {
    const std::string text = running_text(drafts.running->fields);
    if (!drafts.bulk) {
      ui.label_in(i18n::t("Shared Field Properties"), ui::theme::semibold(18), tokens.text);
      ui.label(text);
      return true;
    }
    // The change at work: the dialog as it was, held, saying so.
    drafts.bulk->message = text;
    ui.add_enabled(false, [&](ui::Ui& held) { (void)bulk_fields::body(held, *drafts.bulk, tokens); });
    return true;
  }
  return draft_body(cx.state<FieldDrafts>().bulk, outcome, outcome.bulk_fields,
                    [&](bulk_fields::Draft& d) { return bulk_fields::body(ui, d, tokens); });
}

bool forms_ui::field_props_body(RoomContext cx, ui::Ui& ui, const ui::Tokens& tokens, DialogOutcome& outcome) {
  return draft_body(cx.state<FieldDrafts>().one, outcome, outcome.field_props,
                    [&](prepare::FieldDraft& d) { return prepare::body(ui, d, tokens); });
}

}  // namespace tavrel::desktop
