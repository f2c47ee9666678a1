// Wiring of the accessibility tools into every automation session.
#pragma once

#include "automation/automation.h"

namespace tavrel::automation {

// Serves accessibility_check, accessibility_report, accessibility_figures,
// accessibility_set_alt and accessibility_fix through Automation::install.
void install_a11y_tools(Automation& automation);

}  // namespace tavrel::automation
