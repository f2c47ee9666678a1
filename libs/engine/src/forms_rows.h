// The forms library as the engine uses it: the field list of every document,
// and the edits the library performs, as rows of the dispatch table.
#pragma once

#include <optional>

#include "engine/edit.h"
#include "engine/features.h"

namespace tavrel::engine {

// Fills the field list, the look and check-style queries and the field redraw
// of the forms seam, and the rows of FillField, ResetForm, AddField,
// DuplicateField, SetButtonImage, DeleteField, SetTabOrder, MoveInTabOrder,
// SetFieldScript, ApplyScriptChanges and SetDocumentScript.
void plug_forms(Features& features);

// A batch made only of field property changes (the shared field properties'
// OK), run with the form listed once; none for any other batch.
std::optional<EditResult<>> run_field_props_group(cos::Document& doc, const Edit::Batch& batch);
// A batch made only of field deletions, each name once (deleting a
// selection), run with the form listed once; none for any other batch.
std::optional<EditResult<>> run_delete_group(cos::Document& doc, const Edit::Batch& batch);

}  // namespace tavrel::engine
