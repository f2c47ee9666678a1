#pragma once

#include "automation/automation.h"

namespace tavrel::automation {

// Serves doc_print (the print-ready PDF saved to a file or printed through
// CUPS), printers and printer_options through Automation::install.
void install_print_tools(Automation& automation);

}  // namespace tavrel::automation
