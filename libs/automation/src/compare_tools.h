#pragma once

#include "automation/automation.h"

namespace tavrel::automation {

// Serves doc_compare, doc_compare_mark and doc_compare_report through
// Automation::install: "other" is the older document, "doc" the newer.
void install_compare_tools(Automation& automation);

}  // namespace tavrel::automation
