// Change requests for comments made from the comment library's own values.
#pragma once

#include "annot/model.h"
#include "engine/edit.h"

namespace tavrel::engine {

// The request that adds this comment: the comment travels in the edit's
// record, and its kind names the undo step ("Add arrow", "Add cloud", …).
Edit::AddAnnotation add_annotation_edit(annot::NewAnnotation annotation);

}  // namespace tavrel::engine
