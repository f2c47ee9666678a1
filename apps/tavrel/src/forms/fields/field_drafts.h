// The working copies of Field Properties, for one field (field_props.h) or
// for several of one document (bulk_fields.h), left for the dialog host to
// apply once confirmed.
#pragma once

#include <atomic>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/edit.h"
#include "engine/session.h"
#include "forms/fields/bulk_fields.h"
#include "forms/fields/field_props.h"
#include "platform/thread.h"

namespace tavrel::desktop {

struct RoomContext;
struct DialogOutcome;

namespace forms_ui {

// The shared dialog's change while it runs on its worker "tavrel-fields":
// the dialog says so and holds its buttons, and the window goes on drawing.
struct BulkRun {
  std::shared_ptr<engine::EditJob> job;
  std::shared_ptr<std::atomic<bool>> done;
  std::optional<platform::Thread> worker;
  std::size_t fields = 0;
};

// A shared change of at least this many fields runs on a worker.
inline constexpr std::size_t kFieldsOnAWorker = 200;

// The drafts the form rooms keep for the whole run.
struct FieldDrafts {
  std::optional<bulk_fields::Draft> bulk;
  std::optional<prepare::FieldDraft> one;
  std::optional<BulkRun> running;

  FieldDrafts() = default;
  FieldDrafts(const FieldDrafts&) = delete;
  FieldDrafts& operator=(const FieldDrafts&) = delete;
  // Waits for a running change: its worker reads the session.
  ~FieldDrafts();
};

// The two dialogs' confirmations: several fields' properties as one undo
// step (the dialog stays open with the reason when they are refused), and
// one field's, whose renamed field becomes the one picked.
void plug_in_field_dialogs(RoomContext cx);
// Once a frame: the progress notice of a running shared change, or, once
// its worker is done, the change taken in as one undo step and the dialog
// closed (a refusal stays in the dialog, or in the status when it is gone).
void poll_bulk_run(RoomContext cx);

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
