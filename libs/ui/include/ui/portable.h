// Portable mode: a marker file beside the executable ("portable.txt" or
// "Tavrel.portable") keeps settings, logs and recovery copies in the folder
// "TavrelData" beside it instead of the user's folders. Decided once per
// process.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tavrel::ui::portable {

// Why a marker was found but portable mode is off.
struct Unwritable {
  std::filesystem::path marker;
  std::filesystem::path folder;
  std::string error;
  // "portable mode is off: {marker} was found, but {folder} can't be written
  // ({error}); settings are kept in the user folder instead"
  std::string display() const;
  bool operator==(const Unwritable&) const = default;
};

struct Portable {
  // The data folder while portable mode is in force.
  std::optional<std::filesystem::path> data_folder;
  // Present when a marker asked for portable mode but the folder is unusable.
  std::optional<Unwritable> refusal;
  bool operator==(const Portable&) const = default;
};

// The first marker that is a regular file in `folder` (links followed), in
// the order "portable.txt", "Tavrel.portable".
std::optional<std::filesystem::path> find_marker(const std::filesystem::path& folder);

// The decision for an executable in `exe_folder` (none: an ordinary
// installation): with a marker, "TavrelData" is created there and a probe
// file ".write-test" written and removed.
Portable resolve(const std::optional<std::filesystem::path>& exe_folder);

// The decision of this process, made and logged on the first call.
const Portable& current();
// current()'s data folder.
std::optional<std::filesystem::path> data_dir();

}  // namespace tavrel::ui::portable
