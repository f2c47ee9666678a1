// Flattening as the engine uses it: the rows of Flatten and FlattenFillSign
// and the Fill & Sign seam of the annotations feature.
#pragma once

#include "engine/features.h"

namespace tavrel::engine {

// Fills the rows of Flatten and FlattenFillSign (every page, comment
// appearances from the comment library, widgets redrawn by the forms
// library first where only a viewer would draw them) and
// AnnotationsFeature::has_visible_fill_sign.
void plug_flatten_rows(Features& features);

// Draws the comments and form fields of one page into its content as they
// are shown, with the same helpers (a page taken as a stamp); the number of
// appearances drawn.
EditResult<std::size_t> flatten_page(cos::Document& doc, std::size_t page);

}  // namespace tavrel::engine
