// Whether a composite font writes vertically, as the group move must know
// before it shifts text sideways with TJ.
#pragma once

#include "cos/document.h"
#include "edit/error.h"

namespace tavrel::edit::text::detail {

// True for a Type0 font whose encoding (a name, or an embedded CMap through
// its /UseCMap chain) writes top to bottom.
EditResult<bool> vertical_writing(const cos::Document& doc, const cos::Dict& font);

}  // namespace tavrel::edit::text::detail
