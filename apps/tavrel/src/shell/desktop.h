// The desktop program's window: its options and its first screen.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "shell/single_instance.h"
#include "ui/app.h"
#include "ui/portable.h"

namespace tavrel::desktop {

// The program's name, which also names its settings folder.
inline constexpr std::string_view kAppName = "Tavrel";
// Where settings text that could not be read is kept.
inline constexpr std::string_view kUnreadableSettingsKey = "tavrel-unreadable";

// Title "Tavrel", 1440 × 920 points (at least 820 × 520), file drops on,
// the program's icon, and the settings file given or the framework's own.
// The window draws with OpenGL.
ui::WindowOptions window_options(std::optional<std::filesystem::path> settings_path = {});

// Creates the application object of the window: its defaults, then the
// settings stored under "tavrel" (else under the earlier "lumvandrel"); a
// serving launch's server is connected to it, so that hand-overs wake the
// window. Stored settings that are not JSON are kept under
// "tavrel-unreadable" before the next save replaces them. With a control
// file the control channel starts and the file gets its connection details;
// when that fails the window does not start, and the error says why.
// Replaces the control file at `path` with `text`: written under a fresh
// temporary name beside it (created exclusively, mode 0600, so the result is
// 0600 whatever the file it replaces allowed), synced, then renamed.
std::expected<void, std::string> write_control_file(std::string_view path, std::string_view text);

std::expected<std::unique_ptr<ui::App>, std::string> create_app(
    ui::CreationContext& cc, Launch launch = {}, std::optional<single_instance::Server> server = std::nullopt);

class TavrelApp;

// The end of the window's creation: crash recovery in the data folder, the
// renderer logged, the notice that portable mode is off, the launch's files
// opened after the last session (or given to the image import), and then
// the launch's options, each refused one logged as a warning.
void finish_creation(TavrelApp& app, const Launch& launch, const ui::portable::Portable& portable);

}  // namespace tavrel::desktop
