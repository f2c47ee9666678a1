// Wiring of the form and comment data tools into every automation session.
#pragma once

#include <optional>
#include <string>

#include "automation/automation.h"

namespace tavrel::automation {

// The text after the last "." of the path's final component; none when
// there is no final component, it is "..", or its only "." comes first.
std::optional<std::string> data_extension(const std::filesystem::path& path);

// Serves doc_export_data, doc_import_data and form_merge_data through Automation::install.
void install_data_tools(Automation& automation);

}  // namespace tavrel::automation
