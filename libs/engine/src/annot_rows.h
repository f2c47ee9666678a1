// The comment library as the engine uses it: the edits that add a comment
// and change a comment's text, as rows of the dispatch table.
#pragma once

#include "engine/features.h"

namespace tavrel::engine {

// Fills the rows of AddAnnotation and EditAnnotationText.
void plug_annot_rows(Features& features);

}  // namespace tavrel::engine
