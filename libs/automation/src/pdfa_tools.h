// Wiring of the PDF/A tools into every automation session.
#pragma once

#include "automation/automation.h"

namespace tavrel::automation {

// Serves pdfa_verify and pdfa_convert through Automation::install.
void install_pdfa_tools(Automation& automation);

}  // namespace tavrel::automation
