// Wiring of the link tools into every automation session.
#pragma once

#include "automation/automation.h"

namespace tavrel::automation {

// Serves link_list, link_add, link_edit, link_delete, links_remove and
// links_from_urls through Automation::install.
void install_link_tools(Automation& automation);

}  // namespace tavrel::automation
