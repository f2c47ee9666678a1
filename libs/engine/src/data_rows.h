// The data exchange library as the engine uses it: the import of a data file
// as a row of the dispatch table.
#pragma once

#include "engine/features.h"

namespace tavrel::engine {

// Fills the row of ImportData.
void plug_data_rows(Features& features);

}  // namespace tavrel::engine
