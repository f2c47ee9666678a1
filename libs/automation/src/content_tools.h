// Wiring of the tools of added content and page objects.
#pragma once

#include "automation/automation.h"

namespace tavrel::automation {

// Serves content_list, page_add_text, page_add_image, content_update,
// content_delete, object_list and object_move through Automation::install.
void install_content_tools(Automation& automation);

}  // namespace tavrel::automation
