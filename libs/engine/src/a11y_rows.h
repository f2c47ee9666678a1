// The accessibility library as the engine uses it: bookmarks from tagged
// headings and the figure edits as rows of the dispatch table.
#pragma once

#include "engine/features.h"

namespace tavrel::engine {

// Fills the rows of BookmarksFromStructure (a new first bookmark holding
// the headings nested by level), SetAltText and MarkDecorative (the figure
// found by its number at its current generation).
void plug_a11y_rows(Features& features);

}  // namespace tavrel::engine
