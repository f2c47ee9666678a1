// The object layer's copy of a file whose page tree the interpreter cannot
// read: kept apart from the interpreter so that it can be fuzzed alone.
#pragma once

#include <string>

#include "cos/bytes.h"

namespace tavrel::render {

// The pages of `source` as the object layer finds them, under one flat
// page-tree node, each page with the attributes it inherits; encryption
// removed, since the copy never leaves memory. Null when the object layer
// cannot open the file or finds no page.
cos::SharedBuffer rebuilt_copy(const cos::SharedBuffer& source, const std::string& password);

}  // namespace tavrel::render
