// The edits that the page-organisation library performs, as rows of the
// engine's dispatch table.
#pragma once

#include "engine/features.h"

namespace tavrel::engine {

// Fills the rows of RotatePages, MovePages, InsertBlankPage and SetInfo.
void plug_organize_rows(Features& features);

}  // namespace tavrel::engine
