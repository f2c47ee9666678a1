// The comment library as the engine uses it: the edits that add a comment,
// change its text, style and details, reply to it, set its review state,
// checkmark and lock, delete it, and replace text, as rows of the dispatch
// table.
#pragma once

#include "engine/features.h"

namespace tavrel::engine {

// Fills the rows of AddAnnotation, EditAnnotationText, ReplaceText, Reply,
// SetReviewState, SetMarked, SetLocked, DeleteAnnotation,
// SetAnnotationStyle, SetAnnotationFill and SetAnnotationInfo.
void plug_annot_rows(Features& features);

}  // namespace tavrel::engine
