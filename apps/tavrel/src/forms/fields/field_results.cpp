#include <algorithm>
#include <utility>

#include "app/room_context.h"
#include "canvas/view/doc_view.h"
#include "dialogs/dialog_kinds.h"
#include "dialogs/dialogs.h"
#include "forms/fields/field_drafts.h"
#include "forms/listing.h"
#include "forms/prepare/prepare.h"
#include "platform/text.h"
#include "ui/i18n.h"

namespace tavrel::desktop {
namespace {

namespace i18n = ui::i18n;
using engine::Edit;

// Several fields' properties: none on success, else the error text.
std::optional<std::string> bulk_error(RoomContext cx, const bulk_fields::Draft& draft) {
  if (cx.active_doc() != draft.document) {
    return std::string(i18n::t("The document changed while you were editing field properties."));
  }
  const engine::Document* doc = cx.session.get(draft.document);
  if (doc == nullptr) return std::string(i18n::t("The document is no longer open."));
  auto edits = draft.edits(*doc);
  if (!edits) return std::move(edits.error());
  if (edits->empty()) return std::nullopt;
  if (cx.host.apply_edit(Edit::Batch{"Change field properties", std::move(*edits)})) return std::nullopt;
  if (cx.status.status) return *cx.status.status;
  return std::string(i18n::t("The field properties could not be changed."));
}

void apply_bulk_fields(RoomContext cx, DialogOutcome& outcome) {
  std::optional<bulk_fields::Draft>& draft = cx.state<forms_ui::FieldDrafts>().bulk;
  if (!draft) {
    // The dialog is gone: nothing to show the error in.
    outcome.close = false;
    return;
  }
  if (auto error = bulk_error(cx, *draft)) {
    // The draft may have gone with its document's tab.
    if (draft) draft->message = std::move(*error);
    outcome.close = false;
  } else {
    outcome.close = true;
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
  return draft_body(cx.state<FieldDrafts>().bulk, outcome, outcome.bulk_fields,
                    [&](bulk_fields::Draft& d) { return bulk_fields::body(ui, d, tokens); });
}

bool forms_ui::field_props_body(RoomContext cx, ui::Ui& ui, const ui::Tokens& tokens, DialogOutcome& outcome) {
  return draft_body(cx.state<FieldDrafts>().one, outcome, outcome.field_props,
                    [&](prepare::FieldDraft& d) { return prepare::body(ui, d, tokens); });
}

}  // namespace tavrel::desktop
