// What the script side's files share.
#pragma once

#include "cos/error.h"
#include "xfa/script.h"

namespace tavrel::xfa::script {

// Writes the changed AcroForm dictionary back: over its object when it is
// indirect (a stream keeps its data), else into a copy of the catalog.
cos::CosResult<void> store_acroform(cos::Document& doc, const AcroFormEntry& entry);

}  // namespace tavrel::xfa::script
