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

// Fills the comment listing and properties queries, the copy with missing
// appearances drawn, and the rows of
// MoveAnnotation, ResizeAnnotation, EraseInk, AddAnnotation, AddImageStamp, EditAnnotationText, ReplaceText, Reply,
// SetReviewState, SetMarked, SetLocked, DeleteAnnotation,
// SetAnnotationStyle, SetAnnotationFill and SetAnnotationInfo; the link rows
// AddLink, SetLinkProps, DeleteLink, RemoveAllLinks and CreateLinksFromText
// (each web address checked by links::document_url first); and the link
// listing and address finder of the annotations feature.
void plug_annot_rows(Features& features);

// A group of erasings alone (the eraser's "Erase" on several drawings).
bool is_erase_group(const Edit::Batch& batch);
// Runs such a group: every drawing is found by its object before the first
// erasing, so that one erased whole with its pop-up and replies does not
// shift the others; a drawing the path misses is left alone, and only a
// group that touched no ink fails.
EditResult<> run_erase_group(cos::Document& doc, const Edit::Batch& batch, EditCtx& ctx);

}  // namespace tavrel::engine
