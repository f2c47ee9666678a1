// The measuring library as the engine uses it: the measurement queries and
// the edits that add a measurement or a drawing scale.
#pragma once

#include "engine/features.h"

namespace tavrel::engine {

// Fills the measurement seam and the rows of Measure and SetScale.
void plug_measure(Features& features);

}  // namespace tavrel::engine
