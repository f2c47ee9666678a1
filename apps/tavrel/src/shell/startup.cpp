#include "shell/startup.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "shell/desktop.h"
#include "shell/logging.h"
#include "ui/storage.h"

namespace tavrel::desktop {
namespace {

namespace fs = std::filesystem;
using platform::LogLevel;

constexpr std::string_view kEarlierName = "LumVandrel";

}  // namespace

void migrate_folder(const fs::path& old_folder, const fs::path& new_folder) {
  if (old_folder.empty() || new_folder.empty()) return;
  struct stat st {};
  if (::stat(old_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if (::stat(new_folder.c_str(), &st) == 0) return;
  std::error_code ec;
  fs::create_directories(new_folder.parent_path(), ec);
  if (::rename(old_folder.c_str(), new_folder.c_str()) == 0) {
    logging::logf(LogLevel::Info, "tavrel", "moved {} to {}", old_folder.string(), new_folder.string());
  } else {
    logging::logf(LogLevel::Warn, "tavrel", "moving {} to {}: {}", old_folder.string(), new_folder.string(),
                  std::strerror(errno));
  }
}

void migrate_data_folders() {
  const fs::path old_settings = ui::settings_dir(kEarlierName);
  const fs::path new_settings = ui::settings_dir(kAppName);
  migrate_folder(old_settings, new_settings);
  const char* local = std::getenv("LOCALAPPDATA");
  if (local == nullptr || local[0] == 0) return;
  const fs::path old_local = fs::path(local) / kEarlierName;
  if (old_local != old_settings) migrate_folder(old_local, fs::path(local) / kAppName);
}

fs::path data_folder(const ui::portable::Portable& portable) {
  if (portable.data_folder) return *portable.data_folder;
  return ui::settings_dir(kAppName);
}

std::optional<fs::path> settings_path(const ui::portable::Portable& portable) {
  if (portable.data_folder) return *portable.data_folder / ui::kSettingsFileName;
  return std::nullopt;
}

}  // namespace tavrel::desktop
