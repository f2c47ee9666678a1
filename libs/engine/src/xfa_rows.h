// The XFA forms library as the engine uses it at opening and saving.
#pragma once

#include "engine/features.h"

namespace tavrel::engine {

// Fills the layout of dynamic forms and its record, the reading and writing
// of the datasets, the template and the test for its scripts, the script
// runner, the marking of script buttons and the edit that runs one field's
// event.
void plug_xfa(Features& features);

}  // namespace tavrel::engine
