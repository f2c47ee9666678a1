#pragma once

#include "automation/automation.h"
#include "optimize/optimize.h"

namespace tavrel::automation {

// Serves doc_optimize, doc_reduce, doc_audit_space, doc_protect,
// doc_revisions, sign_windows_ids and sign_keychain_ids through
// Automation::install.
void install_optimize_tools(Automation& automation);

// One image class of doc_optimize from its argument (absent, null or not an
// object: the defaults); keys of the wrong type are passed over.
ToolResult<optimize::ImageSettings> image_settings(const json::Value* given);

}  // namespace tavrel::automation
