// Wiring of the document creation tools into every automation session.
#pragma once

#include "automation/automation.h"

namespace tavrel::automation {

// Serves doc_create and doc_create_multiple through Automation::install.
void install_create_tools(Automation& automation);

}  // namespace tavrel::automation
