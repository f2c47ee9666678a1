// The edits that the page-organisation library performs, as rows of the
// engine's dispatch table.
#pragma once

#include "engine/features.h"

namespace tavrel::engine {

// Fills the rows of the page edits (rotate, move, delete, duplicate,
// replace, insert a blank page or the pages of another file), page boxes,
// the initial view, SetInfo, the bookmark edits (add, rename, delete, move,
// set page) and NumberPages.
void plug_organize_rows(Features& features);

}  // namespace tavrel::engine
