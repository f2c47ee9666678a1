// Added text boxes and pictures as the engine applies them.
#pragma once

#include "engine/features.h"

namespace tavrel::engine {

// The listing of added items (each an `edit::added::Added`) and the rows
// that add, change, delete and re-picture them.
void plug_added(Features& features);

}  // namespace tavrel::engine
