#pragma once

#include "automation/automation.h"

namespace tavrel::automation {

// Serves command_list, command_run, command_batch, doc_inspect and
// render_preview through Automation::install.
void install_command_tools(Automation& automation);
// One command through its headless tool, params the tool does not take
// dropped with warnings (also what each step of a batch runs).
ToolResult<std::vector<Content>> command_run(Automation& a, const Args& args);

}  // namespace tavrel::automation
