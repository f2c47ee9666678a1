// A file's age as the combine page and Home show it, in a header of its own
// so that Home needs nothing else of the combine page.
#pragma once

#include <filesystem>
#include <string>

namespace tavrel::desktop::combine_ui {

// A file's age against `now`: "just now", "{n} min ago", "{n} h ago",
// "yesterday", "{n} days ago", else its UTC date as YYYY-MM-DD.
std::string ago(std::filesystem::file_time_type time, std::filesystem::file_time_type now);

}  // namespace tavrel::desktop::combine_ui
