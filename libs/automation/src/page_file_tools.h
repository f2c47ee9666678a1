// Wiring of the tools that combine files, insert pages and take pages out
// into new files.
#pragma once

#include "automation/automation.h"

namespace tavrel::automation {

// Serves doc_combine, page_insert_file, page_insert_blank, page_extract and
// doc_split through Automation::install.
void install_page_file_tools(Automation& automation);

}  // namespace tavrel::automation
