// The redaction library as the engine uses it: its edits as rows of the
// dispatch table.
#pragma once

#include "engine/features.h"

namespace tavrel::engine {

// Fills the rows of ApplyRedactions, ClearRedactionMarks, RemoveHiddenInfo and Sanitize, and
// the hidden-information scan.
void plug_redact_rows(Features& features);

}  // namespace tavrel::engine
