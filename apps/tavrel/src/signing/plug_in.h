// The signing room as the application puts it together: the list of digital
// IDs it offers is the application's, and what it shows after signing is
// the application's inspector page.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace tavrel::desktop {

struct RoomContext;
struct DigitalIdEntry;

namespace sign_ui {

struct Hooks {
  // The folder "Digital IDs" beside the crash-recovery folder; none when that
  // is not known.
  std::function<std::optional<std::filesystem::path>()> id_dir;
  // Shows the Signatures page of the inspector (a hidden inspector stays so).
  std::function<void()> show_signatures;
};

// Answers asks::SignAt with the signing dialog and fills its dialog kind.
void plug_in(RoomContext cx, std::vector<DigitalIdEntry>& ids, Hooks hooks);

}  // namespace sign_ui
}  // namespace tavrel::desktop
