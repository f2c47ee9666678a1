// Wiring of the signing tools into every automation session.
#pragma once

#include "automation/automation.h"

namespace tavrel::automation {

// Serves the signing tools of this build through Automation::install.
void install_sign_tools(Automation& automation);

}  // namespace tavrel::automation
