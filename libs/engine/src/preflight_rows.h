// The PDF/A preflight library as the engine uses it: the conversion as a
// row of the dispatch table.
#pragma once

#include "engine/features.h"

namespace tavrel::engine {

// Fills the row of ConvertToPdfA.
void plug_preflight_rows(Features& features);

}  // namespace tavrel::engine
