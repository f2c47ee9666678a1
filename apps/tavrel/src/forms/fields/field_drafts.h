// The working copies of Field Properties, for one field (field_props.h) or
// for several of one document (bulk_fields.h), left for the dialog host to
// apply once confirmed.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "engine/edit.h"
#include "engine/session.h"
#include "forms/fields/bulk_fields.h"
#include "forms/fields/field_props.h"

namespace tavrel::desktop {

struct RoomContext;
struct DialogOutcome;

namespace forms_ui {

// The drafts the form rooms keep for the whole run.
struct FieldDrafts {
  std::optional<bulk_fields::Draft> bulk;
  std::optional<prepare::FieldDraft> one;
};

// The two dialogs' confirmations: several fields' properties as one undo
// step (the dialog stays open with the reason when they are refused), and
// one field's, whose renamed field becomes the one picked.
void plug_in_field_dialogs(RoomContext cx);

// Opens one field's properties on a widget of the active tab's document;
// nothing happens when the tab, its document or the field is missing.
void open_field_props(RoomContext cx, const std::string& name, std::size_t widget);
// The shared dialog on several fields of the active tab's document, or the
// reason they cannot share one as the status.
void open_bulk_field_props(RoomContext cx, std::vector<std::string> names);
// One frame of the dialog: its draft edited, "OK" and "Cancel" put in the
// outcome; the dialog closes at once without a draft.
bool field_props_body(RoomContext cx, ui::Ui& ui, const ui::Tokens& tokens, DialogOutcome& outcome);
bool bulk_props_body(RoomContext cx, ui::Ui& ui, const ui::Tokens& tokens, DialogOutcome& outcome);

}  // namespace forms_ui
}  // namespace tavrel::desktop
