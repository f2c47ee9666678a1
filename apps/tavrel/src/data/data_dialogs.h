// The data exchange dialogs: merging data files into a spreadsheet,
// exporting and importing comments and form data, the office exports, and
// the pieces of them that do not need the window (the default names, the
// format a chosen name stands for and the filters).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data_files.h"
#include "engine/session.h"
#include "ui/file_dialog.h"
#include "xfdf/data.h"

namespace tavrel::desktop {
struct RoomContext;
}

namespace tavrel::desktop::data_files {

// What the data room keeps for the whole run: the office export (format 0
// Word, 1 HTML, 2 RTF; none: not available yet).
struct Exports {
  std::function<std::expected<std::string, std::string>(const engine::Document&, std::uint8_t)> office_exporter;
};

// "Merge data files into spreadsheet…": asks for the files, merges them and
// asks where to save the table.
void merge_dialog(RoomContext cx);
void merge_files(RoomContext cx, std::vector<engine::DataFile> files);
// "Export all comments…" and "Export form data…".
void export_dialog(RoomContext cx, bool comments, bool fields);
// "Import comments…" and "Import form data…": one file, applied to the
// document active when the dialog opened while it is unchanged.
void import_dialog(RoomContext cx);
// "Export to Word/HTML/RTF…" (format 0, 1, 2), through the office export.
void export_office(RoomContext cx, std::uint8_t format);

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
