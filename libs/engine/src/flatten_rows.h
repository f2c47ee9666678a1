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

}  // namespace tavrel::engine
