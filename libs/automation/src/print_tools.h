#pragma once

#include "automation/automation.h"

namespace tavrel::automation {

// Serves doc_print through Automation::install: the print-ready PDF saved to
// a file (printers answer that they are not available in this build).
void install_print_tools(Automation& automation);

}  // namespace tavrel::automation
