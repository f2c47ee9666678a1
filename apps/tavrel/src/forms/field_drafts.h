// The working copies of Field Properties, for one field or for several of
// one document, left for the dialog host to apply once confirmed. The
// dialogs that fill them come with their features.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "engine/edit.h"
#include "engine/session.h"
#include "forms/author.h"

namespace tavrel::desktop {

struct RoomContext;

namespace prepare {
// Field Properties of one field.
struct FieldDraft {
  // The full name as opened, and the widget the dialog was opened on.
  std::string full_name;
  std::size_t widget = 0;
  // The partial name as typed.
  std::string name;
  // The other properties the dialog changed.
  forms::author::FieldProps changes;

  // What the dialog changes: `changes`, with the trimmed name when it is
  // not the field's own last part; none when nothing changes.
  std::optional<forms::author::FieldProps> props() const;
  // The full name after the change: the opened name up to its last "."
  // and the trimmed typed name.
  std::string renamed() const;
};
}  // namespace prepare

namespace bulk_fields {
// Field Properties of several fields of one document.
struct Draft {
  engine::DocId doc;
  std::vector<std::string> names;
  forms::author::FieldProps changes;
  // Why the last confirmation changed nothing, shown in the dialog.
  std::optional<std::string> error;

  // One field-properties edit per field; an error text when a field is gone.
  std::expected<std::vector<engine::Edit>, std::string> edits(const engine::Document& doc) const;
};
}  // namespace bulk_fields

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

}  // namespace forms_ui
}  // namespace tavrel::desktop
