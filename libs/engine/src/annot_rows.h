// The comment library as the engine uses it: the edits that add a comment,
// change its text, style and details, reply to it, set its review state,
// checkmark and lock, delete it, and replace text, and the link edits, as
// rows of the dispatch table.
#pragma once

#include "engine/features.h"

namespace tavrel::engine {

// Every comment of the document as the overview's records, listed by the
// comment library (dates as written).
std::vector<Annotation> comment_records(const cos::Document& doc);

// Fills the comment listing and properties queries and the rows of
// MoveAnnotation, ResizeAnnotation, EraseInk, AddAnnotation, EditAnnotationText, ReplaceText, Reply,
// SetReviewState, SetMarked, SetLocked, DeleteAnnotation,
// SetAnnotationStyle, SetAnnotationFill and SetAnnotationInfo; the link rows
// AddLink, SetLinkProps, DeleteLink, RemoveAllLinks and CreateLinksFromText
// (each web address checked by links::document_url first); and the link
// listing and address finder of the annotations feature.
void plug_annot_rows(Features& features);

}  // namespace tavrel::engine
