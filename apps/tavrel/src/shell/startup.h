// The steps of the desktop program's start before its window: the data
// folders of the earlier name, and where settings and logs are kept.
#pragma once

#include <filesystem>
#include <optional>

#include "ui/portable.h"

namespace tavrel::desktop {

// Moves `old_folder` to `new_folder` when the old one is a folder and the new
// one does not exist yet; nothing is merged. Logs what it did.
void migrate_folder(const std::filesystem::path& old_folder, const std::filesystem::path& new_folder);
// The settings folder and the local data folder of the earlier name "LumVandrel".
void migrate_data_folders();

// The folder of the settings file and the logs: the portable data folder,
// else the framework's settings folder; empty when neither is known.
std::filesystem::path data_folder(const ui::portable::Portable& portable);

// The settings file in the portable data folder; none: the framework's own.
std::optional<std::filesystem::path> settings_path(const ui::portable::Portable& portable);

}  // namespace tavrel::desktop
