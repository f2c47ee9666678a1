// The pieces of the data exchange dialogs that do not need the window: the
// default names, the format a chosen name stands for and the filters.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ui/file_dialog.h"
#include "xfdf/data.h"

namespace tavrel::desktop::data_files {

// The document's file name without its trailing ".pdf"s, then ".PDF"s
// ("Scan.Pdf" keeps its suffix).
std::string stem(std::string_view file_name);
// The text after the last dot of the path's last component; empty when it
// has no dot, only a leading one, or is "..".
std::string extension(const std::filesystem::path& path);
// The data format the chosen name asks for; XFDF when it names none.
xfdf::Format format_of(const std::filesystem::path& path);
// The save dialog's filters: XFDF and FDF for comments, and XML, CSV and
// Text as well for form data.
std::vector<ui::file_dialog::Filter> export_filters(bool comments);

}  // namespace tavrel::desktop::data_files
