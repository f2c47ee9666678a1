// The edits that the page-organisation library performs, as rows of the
// engine's dispatch table.
#pragma once

#include "engine/features.h"

namespace tavrel::engine {

// Fills the rows of RotatePages, MovePages, InsertBlankPage, SetInfo, the
// bookmark edits (add, rename, delete, move, set page) and NumberPages.
void plug_organize_rows(Features& features);

}  // namespace tavrel::engine
