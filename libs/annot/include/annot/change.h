// Changing an existing comment: its text (a text box refitted to it), a text
// box's new box with a callout's leader re-attached, the rebuilt normal
// appearance and the modification date that every change stamps.
#pragma once

#include <cstdint>
#include <string_view>

#include "annot/error.h"
#include "annot/kinds.h"
#include "annot/model.h"
#include "cos/document.h"

namespace tavrel::annot {

// Sets /M to the meta's date (a byte string); nothing without a date.
void touch(cos::Dict& dict, const Meta& meta);

// Draws the comment's normal appearance anew and stores it as /AP /N (the
// other /AP entries kept, /D and /R dropped, /AS removed); a Fill & Sign
// picture keeps the /Matrix of its old appearance. NotRestylable when the
// kind or its entries cannot be drawn. The old streams stay in the file.
AnnotResult<> set_appearance(cos::Document& doc, cos::ObjRef annot_ref);

// Gives a text box, rectangle or oval the box (two opposite corners): a
// callout's leader line is re-attached to the nearest edge and /Rect grown
// around it; "invalid rectangle (too small)" for a box under 1 by 1 or with
// a coordinate not finite or beyond 10,000,000.
AnnotResult<> apply_text_box(cos::Document& doc, cos::ObjRef annot_ref, const Rect& box, const Meta& meta);

// Replaces a comment's text (also of a locked comment). A text box gets new
// rich text and is refitted to its text, keeping its left and top edges;
// other kinds lose /RC and keep their appearance.
AnnotResult<> set_contents(cos::Document& doc, std::uint64_t page, std::uint64_t index, std::string_view text,
                           const Meta& meta);

}  // namespace tavrel::annot
