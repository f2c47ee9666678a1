// The forms library as the engine uses it: the field list of every document,
// and the edits the library performs, as rows of the dispatch table.
#pragma once

#include "engine/features.h"

namespace tavrel::engine {

// Fills the field list and the look and check-style queries of the forms seam
// and the rows of DeleteField, SetTabOrder and MoveInTabOrder.
void plug_forms(Features& features);

}  // namespace tavrel::engine
