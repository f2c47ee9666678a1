#pragma once

#include "automation/automation.h"

namespace tavrel::automation {

// Serves action_list and action_run through Automation::install.
void install_action_tools(Automation& automation);

}  // namespace tavrel::automation
