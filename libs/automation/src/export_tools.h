// Wiring of the export tools into every automation session.
#pragma once

#include <string>
#include <string_view>

#include "automation/automation.h"

namespace tavrel::automation {

// The document's file name without its trailing ".pdf", then ".PDF", endings
// (each as often as it occurs): the stem of every exported file's name.
std::string export_stem(std::string_view name);

// One of doc_export_text, doc_export_all_images and (any other name)
// doc_export_images.
ToolResult<json::Value> export_tool(Automation& a, const Args& args, std::string_view tool);

// Serves the three export tools and doc_export_office through
// Automation::install.
void install_export_tools(Automation& automation);

}  // namespace tavrel::automation
