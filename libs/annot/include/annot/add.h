// Adding a new comment to a page: the request checked, the annotation
// written with every entry its kind needs, its appearance drawn, and the
// comment appended to the page's /Annots.
#pragma once

#include <cstddef>

#include "annot/error.h"
#include "annot/model.h"
#include "cos/document.h"

namespace tavrel::annot {

// Adds the comment and gives its position in the page's /Annots (a sticky
// note's pop-up follows it). Fails with PageMissing, "invalid style",
// "invalid …" naming the shape's problem, "the attached file needs a name"
// or the appearance's NotRestylable. On failure the page is left as it was;
// objects already added stay unreferenced, so the caller works on a copy it
// can drop.
AnnotResult<std::size_t> add_annotation(cos::Document& doc, const NewAnnotation& request, const Meta& meta);

}  // namespace tavrel::annot
