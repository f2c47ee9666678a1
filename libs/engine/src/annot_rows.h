// The comment library as the engine uses it: the edits that add a comment,
// change its text, style and details, reply to it, set its review state,
// checkmark and lock, delete it, and replace text, and the link edits, as
// rows of the dispatch table.
#pragma once

#include "engine/features.h"

namespace tavrel::engine {

// Fills the rows of AddAnnotation, EditAnnotationText, ReplaceText, Reply,
// SetReviewState, SetMarked, SetLocked, DeleteAnnotation,
// SetAnnotationStyle, SetAnnotationFill and SetAnnotationInfo; the link rows
// AddLink, SetLinkProps, DeleteLink, RemoveAllLinks and CreateLinksFromText
// (each web address checked by links::document_url first); and the link
// listing and address finder of the annotations feature.
void plug_annot_rows(Features& features);

}  // namespace tavrel::engine
