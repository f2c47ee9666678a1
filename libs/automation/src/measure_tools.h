// Wiring of the measurement tools into every automation session.
#pragma once

#include "automation/automation.h"

namespace tavrel::automation {

// Serves measure_distance, measure_perimeter, measure_area, measure_info,
// measure_list, measure_snap, measure_scale and measure_export through
// Automation::install.
void install_measure_tools(Automation& automation);

}  // namespace tavrel::automation
