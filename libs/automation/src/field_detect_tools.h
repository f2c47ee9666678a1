#pragma once

#include "automation/automation.h"

namespace tavrel::automation {

// Serves form_detect_fields through Automation::install: the blanks of flat
// pages listed, and added as fields in one undo step unless asked not to.
void install_field_detect_tools(Automation& automation);

}  // namespace tavrel::automation
