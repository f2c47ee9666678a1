// Wiring of the stamp and Fill & Sign tools into every automation session.
#pragma once

#include "automation/automation.h"

namespace tavrel::automation {

// Serves stamp_custom, fill_sign_add, fill_sign_date_format and
// comment_image_preview through Automation::install.
void install_fill_sign_tools(Automation& automation);

}  // namespace tavrel::automation
