// Print jobs as the engine hands them to the print service.
#pragma once

#include "engine/features.h"

namespace tavrel::engine {

// Fills ServicesFeature::impose. The settings record is a print::Settings
// (an empty record prints every page fitted to US Letter).
void plug_printing(Features& features);

}  // namespace tavrel::engine
