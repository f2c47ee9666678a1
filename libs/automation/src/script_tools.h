// Wiring of the JavaScript, field-script and field-action tools into every
// automation session.
#pragma once

#include "automation/automation.h"

namespace tavrel::automation {

// Serves js_enabled, js_run, js_document_scripts, js_set_document_script,
// form_set_script, form_actions and form_set_actions through
// Automation::install.
void install_script_tools(Automation& automation);

}  // namespace tavrel::automation
